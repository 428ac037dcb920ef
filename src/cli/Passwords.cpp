/*
 * Gathers the passwords a command needs, taking each from the command line, a password file, an
 * environment variable or a hidden prompt, in that order. takePasswords walks the sources in turn.
 * When a password file is given, it is read once up front and split into lines, and the
 * environment and the prompt are then never consulted. The prompt uses the platform's
 * standardInputIsTerminal and readHiddenLine. The two option helpers build a password option's
 * help text and the --password-file option.
 */
#include "cli/Passwords.h"

#include "cli/OptionChecks.h"
#include "common/FileKind.h"

#include <cstdlib>

namespace kvtt::cli {
namespace {

constexpr std::size_t MaxPasswordFileBytes = 4096;

const Tri Prompt{"请输入%1：", "請輸入%1：", "%1: "};
const Tri Missing{"没有%1：请用 --password-file FILE 或环境变量 %2 给出，或在终端上运行以便输入"
                  "（命令行上的选项对其他用户可见）",
                  "沒有%1：請用 --password-file FILE 或環境變量 %2 給出，或在終端上運行以便輸入"
                  "（命令行上的選項對其他用戶可見）",
                  "%1 not given: give it with --password-file FILE or the environment variable %2, or run kvtt on "
                  "a terminal to be asked for it (an option on the command line is visible to other users)"};
const Tri NoLine{"密码文件 %1 没有第 %2 行（%3）", "密碼文件 %1 沒有第 %2 行（%3）",
                 "the password file %1 has no line %2 (%3)"};

bool readPasswordFile(const std::string& path, Language language, std::vector<std::string>& lines, std::string& error)
{
    std::string text;
    FileReadProblem problem;
    if (!readSmallFile(path, MaxPasswordFileBytes, text, &problem)) {
        error = fileReadProblemText(problem, path, language);
        return false;
    }
    // Splits on LF and drops one CR before it; a final newline adds no empty line, so "a\r\nb\n"
    // gives {"a", "b"}, "a\n\nb" gives {"a", "", "b"} and an empty file gives no lines.
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

} // namespace

bool takePasswords(std::vector<PasswordSource>& sources, const std::string& passwordFile, Language language,
                   std::string& error)
{
    std::vector<std::string> lines;
    const bool fromFile = !passwordFile.empty();
    if (fromFile && !readPasswordFile(passwordFile, language, lines, error))
        return false;
    for (std::size_t k = 0; k < sources.size(); ++k) {
        PasswordSource& s = sources[k];
        // A source with an option counts as given when the option was used; one without counts as
        // given when its variable already holds text.
        if (s.option ? s.option->count() > 0 : !s.value->empty())
            continue; // given on the command line
        if (fromFile) {
            if (k < lines.size()) {
                *s.value = lines[k];
                continue;
            }
            // A missing line is an error only for a password that may not be empty; the message
            // numbers lines from 1.
            if (!s.mayBeEmpty) {
                error = fillText(NoLine, language, passwordFile, std::to_string(k + 1), s.name.text(language));
                return false;
            }
            s.value->clear();
            continue;
        }
        // An empty variable counts only for a password that may be empty; otherwise the search
        // goes on to the terminal.
        if (const char* v = std::getenv(s.environment); v && (*v || s.mayBeEmpty)) {
            *s.value = v;
            continue;
        }
        if (standardInputIsTerminal()) {
            // A failed read, such as end of input, falls through to the Missing error.
            if (readHiddenLine(fillText(Prompt, language, s.name.text(language)), *s.value))
                continue;
        } else if (s.mayBeEmpty) {
            s.value->clear();
            continue;
        }
        error = fillText(Missing, language, s.name.text(language), s.environment);
        return false;
    }
    return true;
}

std::string passwordOptionHelp(const std::string& what, const char* environment)
{
    return what + ". Visible to every local user in the process list: prefer --password-file, the environment "
                  "variable " +
           environment + ", or the prompt on a terminal";
}

CLI::Option* addPasswordFileOption(CLI::App* command, std::string& file, const std::string& lines,
                                   const std::vector<CLI::Option*>& passwordOptions)
{
    CLI::Option* option = command->add_option(
        "--password-file", file, "Read the passwords from FILE, one a line: " + lines + " (not shown anywhere)");
    option->check(fileName());
    // Each password option excludes the file option, so CLI11 refuses them together while parsing.
    for (CLI::Option* o : passwordOptions)
        option->excludes(o);
    return option;
}

} // namespace kvtt::cli
