#pragma once

namespace kvtt {

// How much of its colour a painted value keeps while it is old (its request failed in the
// last cycle): enough to read, faded enough not to pass for live.
inline constexpr double StaleOpacity = 0.35;

} // namespace kvtt
