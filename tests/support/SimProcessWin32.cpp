// The simulated board (and the other programs of the build machine the tests talk to, such as
// the provisioning service) for the test programs that run under Wine. Wine starts a Linux
// program detached: tests/support/run-for-wine.sh hands its output, process id and end back
// through files. The board's pseudo-terminal becomes a COM port of the Wine prefix as a plugged-in
// adapter does: its device (a link in the prefix's dosdevices folder), which the program under
// test opens as any Windows port, announced in the system's serial-port map (SERIALCOMM) as its
// driver would, where the port lists find it.
#include "support/SimProcess.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kvtt::test {
namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The Linux path of a Windows path, as Wine maps it; empty when it has none.
std::string unixPathOf(const std::string& windowsPath)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    static const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, windowsPath.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, windowsPath.c_str(), -1, wide.data(), n);
    char* unixPath = convert(wide.c_str());
    if (!unixPath)
        return {};
    std::string out = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return out;
}

bool isWindowsPath(const std::string& arg)
{
    return arg.size() > 2 && arg[1] == ':' && (arg[2] == '\\' || arg[2] == '/');
}

std::string quoted(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Starts a Linux program; true when Wine took it. Its standard handles are the null device,
// never this program's own: with them handed over, Wine closed this program's standard output
// now and then (a kill sent while a request of the page's web client was left running), and
// the test program went on printing into nothing. What the program prints goes to files anyway.
bool startLinuxProgram(const std::vector<std::string>& argv)
{
    std::string commandLine;
    for (const auto& arg : argv)
        commandLine += (commandLine.empty() ? "" : " ") + quoted(arg);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    if (null != INVALID_HANDLE_VALUE) {
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = start.hStdOutput = start.hStdError = null;
    }
    PROCESS_INFORMATION process{};
    const bool started =
        CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
    if (null != INVALID_HANDLE_VALUE)
        CloseHandle(null);
    if (!started)
        return false;
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    return true;
}

constexpr const wchar_t* SerialPortMap = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

std::wstring mapEntryName(int com)
{
    return L"\\Device\\KvttSim" + std::to_wstring(com);
}

void announcePort(int com)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, SerialPortMap, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring port = L"COM" + std::to_wstring(com);
    RegSetValueExW(key, mapEntryName(com).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                   static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void withdrawPort(int com)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SerialPortMap, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, mapEntryName(com).c_str());
    RegCloseKey(key);
}

// A COM number of the prefix for a board that asks for none: COM230 and up, one each (the
// tests name lower numbers for ports of their own or for ports with nothing there).
int nextFreeCom()
{
    static std::atomic<int> next{0};
    return 230 + next++ % 26;
}

} // namespace

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& simPath)
{
    // The build machine's simulator (KVTT_SIM), the wrapper beside this file, the Wine prefix.
    const std::string sim = simPath.empty() ? environment("KVTT_SIM") : simPath;
    std::string prefix = environment("WINEPREFIX");
    if (prefix.empty())
        prefix = environment("HOME") + "/.wine";
    const std::string wrapper = std::string(KVTT_TEST_DATA_UNIX) + "/support/run-for-wine.sh";
    if (sim.empty())
        return;

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "kvtt-sim-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount64());
    if (!CreateDirectoryA(folder_.c_str(), nullptr))
        return;
    const std::string unixFolder = unixPathOf(folder_);

    // The simulator's board becomes a COM port of the prefix: the one asked for with --com, or
    // a free one. Other programs' arguments that are Windows paths are given as Linux paths.
    std::vector<std::string> argv{"/bin/sh", wrapper, unixFolder, sim};
    int com = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (simPath.empty() && args[i] == "--com" && i + 1 < args.size()) {
            com = std::atoi(args[++i].c_str());
            continue;
        }
        argv.push_back(isWindowsPath(args[i]) ? unixPathOf(args[i]) : args[i]);
    }
    if (simPath.empty()) {
        if (com == 0)
            com = nextFreeCom();
        argv.push_back("--link");
        argv.push_back(prefix + "/dosdevices/com" + std::to_string(com));
    }
    if (unixFolder.empty() || !startLinuxProgram(argv))
        return;

    // The first line it prints: the board's device, or the service's address.
    std::string line;
    for (int waited = 0; waited < 10000; waited += 20) {
        const std::string out = readFile(folder_ + "\\out");
        if (const auto nl = out.find('\n'); nl != std::string::npos) {
            line = out.substr(0, nl);
            break;
        }
        if (fileExists(folder_ + "\\ended"))
            break;
        Sleep(20);
    }
    pid_ = std::atoi(readFile(folder_ + "\\pid").c_str());
    if (line.empty())
        return;
    if (simPath.empty()) {
        com_ = com;
        announcePort(com);
        device_ = "\\\\.\\COM" + std::to_string(com);
    } else {
        device_ = line;
    }
}

SimProcess::~SimProcess()
{
    stop();
    if (!folder_.empty()) {
        for (const char* name : {"out", "err", "pid", "ended"})
            DeleteFileA((folder_ + "\\" + name).c_str());
        RemoveDirectoryA(folder_.c_str());
    }
}

bool SimProcess::running() const
{
    return pid_ > 0 && !fileExists(folder_ + "\\ended");
}

void SimProcess::stop()
{
    if (com_ > 0)
        withdrawPort(com_);
    com_ = 0;
    if (pid_ <= 0)
        return;
    if (running() && startLinuxProgram({"/bin/kill", "-TERM", std::to_string(pid_)}))
        for (int waited = 0; waited < 10000 && running(); waited += 20)
            Sleep(20);
    pid_ = -1;
}

} // namespace kvtt::test
