#pragma once
#include "Board.h"

#include <string>

namespace kvtt::sim {

// The board's provisioning fields: 0x08 the serial number, 0x09 the device key. Each is written
// as a block (a count byte, then that many bytes of text, 1 to 99) and read back as its text.
// 0x09 is shared with the Bluetooth password clear: the block right after a serial number is
// the key; any other goes to the register's earlier handler (the clear with its code), which
// may refuse it.
class ProvisioningRegisters {
public:
    void install(Board& board);

    const std::string& serialNumber() const { return serialNumber_; }
    const std::string& deviceKey() const { return deviceKey_; }
    int serialNumberWrites() const { return serialNumberWrites_; }
    int deviceKeyWrites() const { return deviceKeyWrites_; }

private:
    std::string serialNumber_;
    std::string deviceKey_;
    int serialNumberWrites_ = 0;
    int deviceKeyWrites_ = 0;
    bool keyExpected_ = false;
};

} // namespace kvtt::sim
