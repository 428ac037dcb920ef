/*
 * Converts a ParameterSet to and from the text of a parameter file. formatParameterFile writes a
 * file-code line, then one line for each numeric field, then one line for each text.
 * parseParameterFile reads that text line by line and matches each line to its field by key, not
 * by position. While parsing it fills a ParameterFileReport with keys that are missing, unknown,
 * repeated or too long. writeParameterFile refuses any text that holds a line break, then passes
 * the formatted text to writeFileAtomically; readParameterFile checks what the path names, reads
 * the whole file into memory and parses it.
 */
#include "params/ParameterFile.h"

#include "common/AtomicFile.h"

#include <cstdio>
#include <cstdlib>

namespace kvtt {
namespace {

// Ends every written line; stripLineEnd removes each CR before the LF, so a line ending this way
// reads back the same as one ending in a bare LF.
constexpr const char* LineEnd = "\r\r\n";
// Text values begin at this column: the writer pads the key part out to it and the parser cuts the
// value from it, so both sides depend on this one number.
constexpr std::size_t TextValueColumn = 25;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One line without its line end (any run of CRs before the LF, or at the end of the text).
std::string_view stripLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// Skips blanks, one word and blanks; `key` receives the word.
std::string_view afterKey(std::string_view line, std::string_view& key)
{
    // Example: "  SerialNumber   42" gives the key "SerialNumber" and returns "42"; a line of
    // blanks gives an empty key.
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i]))
        ++i;
    key = line.substr(start, i - start);
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return line.substr(i);
}

// A signed decimal at the start of `text`, as "%d" reads it.
bool readDecimal(std::string_view text, std::uint32_t& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Summed in 64 bits, so a value above 0xFFFFFFFF is caught before it can wrap; any text after
    // the digits is ignored.
    std::int64_t v = 0;
    const std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i] - '0');
        if (v > 0xFFFFFFFFLL)
            return false;
        ++i;
    }
    if (i == digitsStart)
        return false;
    // A minus sign wraps modulo 2^32: "-1" gives 0xFFFFFFFF, which is how formatParameterFile
    // writes that value, so it reads back unchanged.
    value = static_cast<std::uint32_t>(negative ? -v : v);
    return true;
}

bool readFileCode(std::string_view text, unsigned& code)
{
    // Reads at most four hex digits and stops at the first other character, so "3838 extra" gives
    // 0x3838 and "zz" fails.
    code = 0;
    std::size_t n = 0;
    for (; n < text.size() && n < 4; ++n) {
        const char c = text[n];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        code = code * 16 + static_cast<unsigned>(d);
    }
    return n > 0;
}

void appendKeyPart(std::string& out, const char* key, std::size_t width)
{
    std::string part = std::string("  ") + key;
    // A key part that already reaches the width gets no padding.
    part.append(part.size() < width ? width - part.size() : 0, ' ');
    out += part;
}

} // namespace

std::string formatParameterFile(const ParameterSet& set)
{
    std::string out;
    out.reserve(2048);
    appendKeyPart(out, "FileCode", TextValueColumn);
    char code[8];
    // Written in lower-case hex; readFileCode accepts either case.
    std::snprintf(code, sizeof code, "%04x", ParameterFileCode);
    out += code;
    out += LineEnd;
    for (const NumericField& f : numericFields()) {
        out += "  ";
        out += f.key;
        // Number lines use a fixed gap of eight blanks, not the text column, because afterKey
        // skips any run of blanks when reading them back.
        out += "        ";
        out += std::to_string(static_cast<std::int32_t>(f.get(set)));
        out += LineEnd;
    }
    for (TextField t : AllTextFields) {
        appendKeyPart(out, textFieldKey(t), TextValueColumn);
        out += parameterText(set, t);
        out += LineEnd;
    }
    return out;
}

ParameterFileResult parseParameterFile(std::string_view text, ParameterSet& set, ParameterFileReport* report)
{
    ParameterFileReport local;
    // A null report is replaced by a local one, so the code below can always write to r; the reset
    // clears anything left from an earlier call.
    ParameterFileReport& r = report ? *report : local;
    r = {};
    std::size_t pos = 0;
    // Yields each line without its line end. A last line with no LF still counts, and a final LF
    // does not add an empty line.
    auto nextLine = [&](std::string_view& line) {
        if (pos >= text.size())
            return false;
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        line = stripLineEnd(text.substr(pos, end - pos));
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        return true;
    };
    std::string_view line, key;
    unsigned code = 0;
    // Empty text, a first line whose value starts with no hex digit, or any other code all count
    // as the wrong type; the key on the first line is not compared.
    if (!nextLine(line) || !readFileCode(afterKey(line, key), code) || code != ParameterFileCode)
        return ParameterFileResult::WrongType;

    const auto fields = numericFields();
    // Counts the lines seen for each field, indexed by the found field's offset into fields.
    std::vector<int> numericSeen(fields.size(), 0);
    int textSeen[3] = {0, 0, 0};
    auto noteRepeat = [&](int& seen, const char* name) {
        // Only the second sighting records the name, so a key that appears three times is listed
        // once.
        if (++seen == 2)
            r.repeatedKeys.emplace_back(name);
    };
    while (nextLine(line)) {
        const std::string_view value = afterKey(line, key);
        if (key.empty())
            continue; // a blank line
        if (const NumericField* f = findNumericField(key)) {
            noteRepeat(numericSeen[static_cast<std::size_t>(f - fields.data())], f->key);
            std::uint32_t v = 0;
            // A value with no digits stores 0 but still counts as seen; a later line with the same
            // key overwrites the earlier value.
            f->put(set, readDecimal(value, v) ? v : 0);
            continue;
        }
        bool known = false;
        for (std::size_t i = 0; i < AllTextFields.size(); ++i) {
            const TextField t = AllTextFields[i];
            if (key != textFieldKey(t))
                continue;
            known = true;
            noteRepeat(textSeen[i], textFieldKey(t));
            // The text starts at a fixed column and runs to the first carriage return.
            std::string_view v = line.size() > TextValueColumn ? line.substr(TextValueColumn) : std::string_view{};
            v = v.substr(0, v.find('\r'));
            // This step only reports the text; the report lists it among the cut texts.
            if (v.size() > MaxParameterTextBytes)
                r.cutTexts.emplace_back(textFieldKey(t));
            setParameterText(set, t, v);
        }
        if (!known)
            r.unknownKeys.emplace_back(key);
    }
    // Missing numeric fields are listed first, then missing texts, each in table order.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (numericSeen[i] == 0)
            r.missingKeys.emplace_back(fields[i].key);
    for (std::size_t i = 0; i < AllTextFields.size(); ++i)
        if (textSeen[i] == 0)
            r.missingKeys.emplace_back(textFieldKey(AllTextFields[i]));
    return ParameterFileResult::Ok;
}

bool writeParameterFile(const std::string& path, const ParameterSet& set, ParameterSaveProblem* problem)
{
    if (problem)
        *problem = {};
    // A line break inside a text would end its line early and corrupt the file.
    for (TextField t : AllTextFields) {
        // All texts are checked before anything is written, so a refusal leaves any existing file
        // as it was.
        if (parameterText(set, t).find_first_of("\r\n") != std::string::npos) {
            if (problem)
                problem->textWithLineBreak = textFieldKey(t);
            return false;
        }
    }
    return writeFileAtomically(path, formatParameterFile(set), problem ? &problem->file : nullptr);
}

ParameterFileResult readParameterFile(const std::string& path, ParameterSet& set, ParameterFileReport* report)
{
    if (report)
        *report = {};
    FileKind kind = FileKind::Regular;
    const ReadFile file = openRegularFile(path, kind);
    // A missing path gets past this check and ends below as CannotOpen.
    if (kind != FileKind::Regular && kind != FileKind::Missing) {
        if (report)
            report->kind = kind;
        return ParameterFileResult::NotAFile;
    }
    if (!file)
        return ParameterFileResult::CannotOpen;
    std::string text;
    char buffer[4096];
    // fread returns 0 both at end of file and on error; the ferror check below tells the two
    // apart.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get())) {
        text.append(buffer, n);
        // A parameter file is a few kilobytes; anything far larger is not one.
        if (text.size() > (1u << 20))
            return ParameterFileResult::WrongType;
    }
    if (std::ferror(file.get()))
        return ParameterFileResult::CannotOpen;
    return parseParameterFile(text, set, report);
}

} // namespace kvtt
