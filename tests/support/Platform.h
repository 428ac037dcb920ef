#pragma once
#include <cstdlib>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace kvtt::test {

// The test programs also run on Windows (under Wine on the build machine), where the build
// machine's own tools (objcopy, the simulator on a pseudo-terminal) cannot be started and
// where a folder's read-only flag does not stop writes into it (access lists do).
#ifdef _WIN32
inline constexpr bool OnWindows = true;
inline bool readOnlyFoldersRefuseWrites() { return false; }
// A device that is no file.
inline constexpr const char* NullDevice = "NUL";
// Sets (replacing) or removes a variable of this program's environment.
inline void setEnvironment(const char* name, const std::string& value) { ::_putenv_s(name, value.c_str()); }
inline void unsetEnvironment(const char* name) { ::_putenv_s(name, ""); }
#else
inline constexpr bool OnWindows = false;
inline bool readOnlyFoldersRefuseWrites() { return ::geteuid() != 0; } // root writes anyway
inline constexpr const char* NullDevice = "/dev/null";
inline void setEnvironment(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
inline void unsetEnvironment(const char* name) { ::unsetenv(name); }
#endif

// The platform's things that are no regular files and its processes, for the tests of what
// the tools refuse (PlatformPosix.cpp, PlatformWin32.cpp).

// Marks a file read-only: no write permission for anyone (POSIX), the read-only attribute
// (Windows).
void markReadOnly(const std::string& path);

// A named pipe with nobody at its other end, while the object lives: a FIFO in `folder`
// (POSIX), a pipe of the pipe namespace (Windows). Empty path() when it could not be made.
class NamedPipe {
public:
    NamedPipe(const std::string& folder, const std::string& name);
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
};

// The id of a process that has ended (and whose id is free again).
unsigned long endedProcessId();

// Another process that runs while the object lives.
class OtherProcess {
public:
    OtherProcess();
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    unsigned long id() const { return id_; }

private:
    unsigned long id_ = 0;
    void* handle_ = nullptr;
};

} // namespace kvtt::test
