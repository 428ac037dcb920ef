#pragma once
#include "common/Language.h"
#include "common/Tri.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kvtt::cli {

// Passwords of a command (the board's time, permission and Bluetooth passwords, the
// provisioning account's password). Each is taken from the first of:
//   1. its option on the command line (for scripts; every local user sees it in the process list);
//   2. the file given with --password-file: one password a line, in the order the command's
//      help names them (a regular file of at most 4 KiB; CR LF or LF);
//   3. its environment variable;
//   4. a prompt on the terminal, without echo, when standard input is a terminal.
// A password found nowhere is an error, unless it may be empty.
struct PasswordSource {
    Tri name;                         // "Time password", for prompts and messages
    std::string* value = nullptr;     // the option's variable; receives the password
    CLI::Option* option = nullptr;    // whether it was given on the command line (none: when the value is not empty)
    const char* environment = "";     // e.g. "KVTT_TIME_PASSWORD"
    bool mayBeEmpty = false;          // an empty password is a value (no prompt without a terminal)
};

// Fills every source's value. False with `error` (in `language`) when a password is missing or
// the file cannot be used; the caller exits with code 2.
bool takePasswords(std::vector<PasswordSource>& sources, const std::string& passwordFile, Language language,
                   std::string& error);

// The help text of a password option: what it is, that the process list shows it, and the
// other ways to give it.
std::string passwordOptionHelp(const std::string& what, const char* environment);

// Adds --password-file FILE to `command` (the lines: `lines`), excluding the password options.
CLI::Option* addPasswordFileOption(CLI::App* command, std::string& file, const std::string& lines,
                                   const std::vector<CLI::Option*>& passwordOptions);

// The platform's side (PasswordPromptPosix.cpp, PasswordPromptWin32.cpp).
// Whether standard input is a terminal (a console on Windows).
bool standardInputIsTerminal();
// Writes `prompt` to standard error and reads one line from the terminal without showing it;
// false when nothing could be read (end of input).
bool readHiddenLine(const std::string& prompt, std::string& line);

} // namespace kvtt::cli
