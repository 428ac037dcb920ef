#include "app/SettingsFile.h"


#include "common/AtomicFile.h"
#include "common/FileKind.h"
#include "common/Utf8Path.h"
#include "factory/ClockPasswords.h"
#include "factory/CloudProvisioning.h"

#include <cerrno>
#include <climits>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kvtt {
namespace {

constexpr const char* SerialSection = "SerilSet";
constexpr const char* OwnSection = "KVTTools";
// The keys of the folders, by FolderKind.
constexpr const char* FolderKeys[FolderKindCount] = {"LogFolder", "ParameterFolder", "HexFolder", "ExportFolder"};

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool sameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

// "[name]" gives name; anything else gives nothing.
bool sectionName(std::string_view line, std::string_view& name)
{
    line = trim(line);
    if (line.size() < 2 || line.front() != '[')
        return false;
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = trim(line.substr(1, close - 1));
    return true;
}

// "key = value" gives key and value; comments and other lines give nothing.
bool keyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    line = trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#')
        return false;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    return !key.empty();
}

struct IniText {
    std::vector<std::string> lines; // without their line ends
    std::string lineEnd = "\r\n";
    bool byteOrderMark = false;     // a UTF-8 mark before the first line, kept when saving
};

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// A settings file is a few hundred bytes; this is far beyond any.
constexpr std::size_t MaxSettingsBytes = 256 * 1024;

// The file's lines. A missing file is an empty one; one that cannot be used as a settings
// file (a folder, a named pipe, a device, one far too large, one that cannot be read) is not
// read at all, and `problem` says why.
IniText readIni(const std::string& path, FileReadProblem* problem = nullptr)
{
    IniText ini;
    std::string text;
    FileReadProblem found;
    if (!readSmallFile(path, MaxSettingsBytes, text, &found)) {
        if (problem && found.kind != FileReadProblem::Kind::Missing)
            *problem = found;
        return ini;
    }
    if (text.starts_with(Utf8Bom)) {
        ini.byteOrderMark = true;
        text.erase(0, Utf8Bom.size());
    }
    if (text.find('\n') != std::string::npos && text.find("\r\n") == std::string::npos)
        ini.lineEnd.erase(0, 1); // LF alone
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ini.lines.push_back(std::move(line));
        start = end + 1;
    }
    return ini;
}

// The value of `key` in `section`, or nothing.
bool findValue(const IniText& ini, std::string_view section, std::string_view key, std::string& value)
{
    bool inSection = false;
    for (const auto& line : ini.lines) {
        std::string_view name, k, v;
        if (sectionName(line, name)) {
            inSection = sameNoCase(name, section);
        } else if (inSection && keyValue(line, k, v) && sameNoCase(k, key)) {
            value = std::string(v);
            return true;
        }
    }
    return false;
}

// A value as a profile reader takes it: blanks, an optional sign, then the digits up to the
// first other character ("2abc" is 2, "abc" is 0); an empty value gives the default.
std::int32_t readInt(const IniText& ini, std::string_view key, std::int32_t fallback)
{
    std::string text;
    if (!findValue(ini, SerialSection, key, text) || text.empty())
        return fallback;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint32_t value = 0; // wraps like the profile reader's 32-bit arithmetic
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// Sets `key` in `section`: replaces the key's line, or adds it after the section's last
// entry, or adds the section at the end.
void setValue(IniText& ini, const std::string& section, const std::string& key, const std::string& value)
{
    const std::string entry = key + "=" + value;
    std::size_t sectionLine = ini.lines.size();
    std::size_t lastEntry = 0;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        std::string_view name, k, v;
        if (sectionName(ini.lines[i], name)) {
            if (sectionLine != ini.lines.size())
                break; // the section ended
            if (sameNoCase(name, section))
                sectionLine = lastEntry = i;
        } else if (sectionLine != ini.lines.size()) {
            if (keyValue(ini.lines[i], k, v) && sameNoCase(k, key)) {
                ini.lines[i] = entry;
                return;
            }
            if (!trim(ini.lines[i]).empty())
                lastEntry = i;
        }
    }
    if (sectionLine == ini.lines.size()) {
        ini.lines.push_back("[" + section + "]");
        ini.lines.push_back(entry);
        return;
    }
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), entry);
}

bool writeAtomically(const std::string& path, const std::string& content, std::string* problem, Language language)
{
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::weakly_canonical(pathOf(path), ec);
    if (!ec && target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    FileWriteProblem failed;
    if (writeFileAtomically(path, content, &failed))
        return true;
    if (problem)
        *problem = fileWriteProblemText(failed, path, language);
    return false;
}

} // namespace

std::string settingsFileProblem(const std::string& path, Language language)
{
    if (path.empty())
        return settingsPathProblem(language);
    FileReadProblem problem;
    readIni(path, &problem);
    return fileReadProblemText(problem, path, language);
}

std::string loadCloudService(const std::string& path)
{
    std::string url;
    if (findValue(readIni(path), "KVTTools", "CloudService", url) && !url.empty())
        return url;
    return DefaultCloudService;
}

CommSettings loadCommSettings(const std::string& path)
{
    const IniText ini = readIni(path);
    const CommSettings defaults;
    CommSettings s;
    s.portIndex = readInt(ini, "CommPortNum", defaults.portIndex);
    s.baudRate = readInt(ini, "BaudRate", defaults.baudRate);
    s.parityIndex = readInt(ini, "ParityBit", defaults.parityIndex);
    s.dataBits = readInt(ini, "DataBit", defaults.dataBits);
    s.stopBitIndex = readInt(ini, "StopBit", defaults.stopBitIndex);
    return s;
}

bool saveCommSettings(const std::string& path, const CommSettings& settings, std::string* problem, Language language)
{
    if (path.empty()) {
        if (problem)
            *problem = settingsPathProblem(language);
        return false;
    }
    // A file that cannot be read would lose its other lines: it is not replaced.
    FileReadProblem unread;
    IniText ini = readIni(path, &unread);
    if (unread.kind != FileReadProblem::Kind::None) {
        if (problem)
            *problem = fileReadProblemText(unread, path, language);
        return false;
    }
    setValue(ini, "Communication", "CommPort", "");
    setValue(ini, SerialSection, "CommPortNum", std::to_string(settings.portIndex));
    setValue(ini, SerialSection, "BaudRate", std::to_string(settings.baudRate));
    setValue(ini, SerialSection, "ParityBit", std::to_string(settings.parityIndex));
    setValue(ini, SerialSection, "DataBit", std::to_string(settings.dataBits));
    setValue(ini, SerialSection, "StopBit", std::to_string(settings.stopBitIndex));
    std::string content = ini.byteOrderMark ? std::string(Utf8Bom) : std::string();
    for (const auto& line : ini.lines)
        content += line + ini.lineEnd;
    return writeAtomically(path, content, problem, language);
}

void loadRecentFolders(const std::string& path, RecentFolders& folders)
{
    const IniText ini = readIni(path);
    for (std::size_t k = 0; k < FolderKindCount; ++k) {
        std::string folder;
        if (findValue(ini, OwnSection, FolderKeys[k], folder))
            folders.set(static_cast<FolderKind>(k), folder);
    }
}

bool saveRecentFolder(const std::string& path, FolderKind kind, const std::string& folder)
{
    // A line break would end the value early (and start another line): such a folder is not kept.
    if (folder.find_first_of("\r\n") != std::string::npos)
        return false;
    IniText ini = readIni(path);
    setValue(ini, OwnSection, FolderKeys[static_cast<std::size_t>(kind)], folder);
    std::string content = ini.byteOrderMark ? std::string(Utf8Bom) : std::string();
    for (const auto& line : ini.lines)
        content += line + ini.lineEnd;
    return writeAtomically(path, content, nullptr, Language::English);
}

std::string loadBluetoothClearCode(const std::string& path)
{
    std::string code;
    if (findValue(readIni(path), "KVTTools", "BluetoothClearCode", code) && isValidClearCode(code))
        return code;
    return DefaultBluetoothClearCode;
}

std::string commSettingsLine(const CommSettings& s)
{
    if (s.portIndex == -1)
        return "无有效串口!";
    char text[160];
    std::snprintf(text, sizeof text, "串口号:COM%d,波特率:%ld,数据位:%d,校验位：%ld", s.portIndex + 1, long(s.baudRate),
                  int(s.dataBits), long(s.parityIndex));
    return text;
}

std::string commSettingsLine(const CommSettings& s, Language language)
{
    static const char* const invalid[] = {"无有效串口!", "無效串口!", "Invalid serial port!"};
    static const char* const forms[] = {"串口号:COM%d,波特率:%ld,数据位:%d", "串口號:COM%d,波特率:%ld,數據比特:%d",
                                        "ComPort:COM%d,Baudrate:%ld,data length:%d"};
    const auto i = static_cast<std::size_t>(language) < 3 ? static_cast<std::size_t>(language) : 2;
    if (s.portIndex == -1)
        return invalid[i];
    char text[160];
    std::snprintf(text, sizeof text, forms[i], s.portIndex + 1, long(s.baudRate), int(s.dataBits));
    return text;
}

} // namespace kvtt
