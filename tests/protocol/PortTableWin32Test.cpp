// The ports the Windows program lists are the ones the system reports, with the names the
// system gives them. scripts/test-windows.sh maps a simulated board to COM n of the Wine prefix
// (KVTT_TEST_COM); the friendly name comes from a device of the Ports class that this test
// registers and removes again.
#include "protocol/PortCheck.h"
#include "protocol/PortTable.h"

#include <windows.h>
#include <devguid.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace kvtt;

namespace {

bool contains(const std::vector<int>& list, int n)
{
    return std::find(list.begin(), list.end(), n) != list.end();
}

// A device of the Ports class as Device Manager lists one: its port name in the device's key,
// its friendly name. Removed again when the object goes.
class PortsClassDevice {
public:
    PortsClassDevice(const wchar_t* portName, const wchar_t* friendlyName)
    {
        devices_ = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
        if (devices_ == INVALID_HANDLE_VALUE)
            return;
        device_.cbSize = sizeof device_;
        if (!SetupDiCreateDeviceInfoW(devices_, L"KVTTTEST", &GUID_DEVCLASS_PORTS, nullptr, nullptr,
                                      DICD_GENERATE_ID, &device_) ||
            !SetupDiRegisterDeviceInfo(devices_, &device_, 0, nullptr, nullptr, nullptr))
            return;
        registered_ = true;
        const auto bytes = [](const wchar_t* text) { return static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)); };
        SetupDiSetDeviceRegistryPropertyW(devices_, &device_, SPDRP_FRIENDLYNAME,
                                          reinterpret_cast<const BYTE*>(friendlyName), bytes(friendlyName));
        const HKEY key = SetupDiCreateDevRegKeyW(devices_, &device_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        if (key == INVALID_HANDLE_VALUE)
            return;
        ok_ = RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName), bytes(portName)) ==
              ERROR_SUCCESS;
        RegCloseKey(key);
    }
    ~PortsClassDevice()
    {
        if (registered_)
            SetupDiRemoveDevice(devices_, &device_);
        if (devices_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(devices_);
    }
    bool ok() const { return ok_; }

private:
    HDEVINFO devices_ = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA device_{};
    bool registered_ = false;
    bool ok_ = false;
};

} // namespace

TEST(PortTable, TheSystemsPortsAreListedAndLookedAtWithoutProbingEveryNumber)
{
    const char* com = std::getenv("KVTT_TEST_COM");
    if (!com)
        GTEST_SKIP() << "no simulated board on a COM port (KVTT_TEST_COM; scripts/test-windows.sh sets it)";
    const int board = std::atoi(com);
    // Announced in the system's serial-port map, as the adapter's driver would (a volatile key,
    // as the system keeps it).
    HKEY map = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_SET_VALUE, nullptr, &map, nullptr),
              ERROR_SUCCESS);
    const std::wstring port = L"COM" + std::to_wstring(board);
    RegSetValueExW(map, (L"\\Device\\KvttTest" + std::to_wstring(board)).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(port.c_str()), static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(map);
    const std::vector<int> ports = PortTable::systemPorts();
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    EXPECT_TRUE(contains(ports, board));
    EXPECT_FALSE(contains(ports, 250)); // nothing there: not reported, not looked at
    const PortSurvey survey = surveyPorts();
    EXPECT_TRUE(contains(survey.available, board));
}

TEST(PortTable, APortsFriendlyNameIsShownWithoutItsOwnComName)
{
    PortsClassDevice adapter(L"COM42", L"USB-SERIAL CH340 (COM42)");
    if (!adapter.ok())
        GTEST_SKIP() << "this system cannot register a device of the Ports class for the test";
    EXPECT_EQ(PortTable::description(42), "USB-SERIAL CH340");
    EXPECT_TRUE(contains(PortTable::systemPorts(), 42));
    EXPECT_EQ(PortTable::description(43), "");
}
