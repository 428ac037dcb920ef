#pragma once
#include "Board.h"

#include <cstdint>
#include <vector>

namespace kvtt::test {

// A board reply frame, built by the simulator's own frame builder.
inline std::vector<std::uint8_t> replyFrame(std::uint8_t reg, std::uint8_t status, const std::vector<std::uint8_t>& data)
{
    return sim::Board::reply(reg, status, data);
}

} // namespace kvtt::test
