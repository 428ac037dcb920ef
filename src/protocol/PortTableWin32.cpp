#include "protocol/PortTable.h"

#include "common/WideText.h"

#include <windows.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>
#include <vector>

namespace kvtt {

// On Windows a COM number is the port itself: COM n is the device \\.\COMn, and the
// system's own port names leave nothing to map or publish.

std::string PortTable::overrideFolder()
{
    return {};
}

std::string PortTable::overrideFolder(std::string& problem)
{
    problem.clear();
    return {};
}

std::string PortTable::devicePath(int comNumber)
{
    if (comNumber < 1 || comNumber > MaxCom)
        return {};
    return "\\\\.\\COM" + std::to_string(comNumber);
}

int PortTable::comNumberOf(const std::string& devicePath)
{
    std::string_view name = devicePath;
    if (name.starts_with("\\\\.\\"))
        name.remove_prefix(4);
    if (name.size() < 4 || name.size() > 6)
        return 0;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return 0;
    int n = 0;
    for (const char c : name.substr(3)) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= MaxCom && name[3] != '0' ? n : 0;
}

bool PortTable::publish(int, const std::string&, std::string*)
{
    return false;
}

bool PortTable::unpublish(int, const std::string&)
{
    return false;
}

namespace {

// The number of a port name "COM<n>" (any case), 0 for other names.
int comNumberOfName(std::wstring_view name)
{
    return PortTable::comNumberOf(narrowToUtf8(name));
}

// Each device of the Ports class the system has now (Device Manager's "Ports (COM & LPT)"):
// its port name ("COM3", from the device's own key) and its friendly name.
void forEachPortsClassDevice(const std::function<void(int comNumber, const std::wstring& friendlyName)>& visit)
{
    const HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        int comNumber = 0;
        if (const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            key != INVALID_HANDLE_VALUE) {
            wchar_t name[64] = {};
            DWORD size = sizeof name - sizeof(wchar_t);
            DWORD type = 0;
            if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ)
                comNumber = comNumberOfName(name);
            RegCloseKey(key);
        }
        if (comNumber == 0)
            continue;
        wchar_t friendly[256] = {};
        std::wstring friendlyName;
        if (SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof(wchar_t),
                                              nullptr) ||
            SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_DEVICEDESC, nullptr,
                                              reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof(wchar_t),
                                              nullptr))
            friendlyName = friendly;
        visit(comNumber, friendlyName);
    }
    SetupDiDestroyDeviceInfoList(devices);
}

// The serial-port map of the hardware (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM): every serial
// driver lists its ports there, Device Manager or not.
void forEachSerialCommEntry(const std::function<void(int comNumber)>& visit)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[64] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG status =
            RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS && type == REG_SZ)
            if (const int n = comNumberOfName(data))
                visit(n);
    }
    RegCloseKey(key);
}

// The device names the system knows now: every port has its "COM<n>" among them.
void forEachDosDeviceName(const std::function<void(int comNumber)>& visit)
{
    std::vector<wchar_t> names(1 << 16);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
        if (n > 0) {
            for (const wchar_t* p = names.data(); p < names.data() + n && *p; p += wcslen(p) + 1)
                if (const int com = comNumberOfName(p))
                    visit(com);
            return;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return;
        names.resize(names.size() * 4);
    }
}

} // namespace

std::vector<int> PortTable::systemPorts()
{
    std::vector<int> ports;
    const auto add = [&ports](int n) { ports.push_back(n); };
    forEachDosDeviceName(add);
    forEachSerialCommEntry(add);
    forEachPortsClassDevice([&add](int n, const std::wstring&) { add(n); });
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

std::string PortTable::description(int comNumber)
{
    std::wstring found;
    forEachPortsClassDevice([&](int n, const std::wstring& friendlyName) {
        if (n == comNumber && found.empty())
            found = friendlyName;
    });
    // "USB-SERIAL CH340 (COM3)": the port's name is shown beside it already.
    const std::wstring suffix = L" (COM" + std::to_wstring(comNumber) + L")";
    if (found.size() > suffix.size() && found.compare(found.size() - suffix.size(), suffix.size(), suffix) == 0)
        found.resize(found.size() - suffix.size());
    return narrowToUtf8(found);
}

} // namespace kvtt
