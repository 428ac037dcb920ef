/*
 * Reads the tab-separated data logs back into TrendData. readDataLog first lists the log's file
 * and its numbered follow-on files with dataLogFiles. It checks that each one is a regular file
 * and that their sizes together stay within MaxDataLogBytes, then feeds each file, line by line
 * through readLines, to its own FileParser. A parser treats a line beginning with the date
 * column's GBK text as a header and turns it into ColumnSpecs; every later line is a row checked
 * against those columns, and LocalClock turns its date and time into epoch seconds. Any refusal
 * fills the shared LogReadReport and stops reading, and rows gathered in a temporary reach the
 * caller's data only after every file has been read and sorted by time.
 */
#include "trend/DataLogReader.h"

#include "common/FileKind.h"
#include "common/Gbk.h"
#include "common/Platform.h"
#include "common/Utf8Path.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <cstdio>

namespace kvtt {
namespace {

using namespace TrendChannel;

// The kind of value a header column holds; Cell and Temperature columns repeat, told apart by
// ColumnSpec::index.
enum class Column {
    Date, Time, PackVoltage, Current, Cell, Average, Highest, Lowest, Rsoc, RemainingCapacity,
    NominalCapacity, Cycles, Temperature, ChargeFet, DischargeFet, Protection, Balance,
};

struct ColumnSpec {
    Column kind;
    int index = 0;   // cell or sensor from 0
    std::string name; // header text, UTF-8
};

// The header's fixed names (UTF-8; the file holds them in GBK), typos included.
constexpr const char* DateName = "日期(date)";
constexpr const char* TimeName = "时间(time))";
constexpr const char* LeadNames[] = {"总电压(voltage)", "电流(current)"};
constexpr const char* CellFiguresNames[] = {"平均电压(avg cell))", "最高电压(max_cell))", "最低电压(min_cell)", "RSOC",
                                            "剩余容量(remaincap))", "标容量称(fcc))", "循环次数(cycle))"};
constexpr const char* TailNames[] = {"充电MOS状态(C_FET))", "放电MOS状态(D_FET))", "ProtectStatus", "BalanceStatus"};

// The GBK bytes a header line starts with: its first field and separator.
const std::string& headerStart()
{
    // Built once on first use. A line counts as a header only when it begins with these bytes, so
    // a row, whose first field is a date, never matches.
    static const std::string start = Gbk::fromUtf8(DateName) + "\t";
    return start;
}

// Splits at tabs into `fields`; a separator after the last field adds no empty field.
// Returns whether the line ended with a separator.
bool splitFields(std::string_view line, std::vector<std::string_view>& fields)
{
    // Traced: "a\tb\t" gives {a, b} and true, "a\tb" gives {a, b} and false, "\t" gives one empty
    // field and true, and "" gives no fields and false.
    fields.clear();
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return false;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    // The loop only runs out when the last character was a tab, so this is true unless the line
    // was empty.
    return !line.empty();
}

// Reads "Cell<n>" / "温度(temp)<n>" style names: `prefix` then the number `expected`.
bool numberedName(std::string_view field, std::string_view prefix, int expected)
{
    // The text after the prefix must equal the number exactly, so "Cell012" does not match 12 and
    // numbering must run 1, 2, 3 with no gap.
    return field.substr(0, prefix.size()) == prefix &&
           field.substr(prefix.size()) == std::to_string(expected);
}

// The columns a header names, or false when the line is not this tool's header.
bool parseHeader(std::string_view line, std::vector<ColumnSpec>& columns)
{
    columns.clear();
    std::vector<std::string_view> raw;
    // A header, like a row, must end with its separator.
    if (!splitFields(line, raw))
        return false;
    std::vector<std::string> fields;
    fields.reserve(raw.size());
    // Each field is turned from GBK into UTF-8 so it can be compared with the UTF-8 constants
    // above.
    for (auto f : raw)
        fields.push_back(Gbk::toUtf8(f));

    std::size_t k = 0;
    // Consumes the next field only when it equals `name` exactly, recording the column with index
    // 0; any other field ends the header as not ours.
    auto take = [&](const char* name, Column kind) {
        if (k >= fields.size() || fields[k] != name)
            return false;
        columns.push_back({kind, 0, name});
        ++k;
        return true;
    };
    if (!take(DateName, Column::Date) || !take(TimeName, Column::Time) ||
        !take(LeadNames[0], Column::PackVoltage) || !take(LeadNames[1], Column::Current))
        return false;
    // Cell columns are read while the next field is the next number, and the first field that is
    // not has to be the average's name. Zero cells are accepted, and a column past MaxCells
    // refuses the whole header.
    for (int n = 1; k < fields.size() && numberedName(fields[k], "Cell", n); ++n, ++k) {
        if (n > static_cast<int>(MaxCells))
            return false;
        columns.push_back({Column::Cell, n - 1, fields[k]});
    }
    const Column figures[] = {Column::Average, Column::Highest, Column::Lowest, Column::Rsoc,
                              Column::RemainingCapacity, Column::NominalCapacity, Column::Cycles};
    for (int i = 0; i < 7; ++i)
        if (!take(CellFiguresNames[i], figures[i]))
            return false;
    // Sensors follow the same rule as cells, bounded by MaxTemperatures.
    for (int n = 1; k < fields.size() && numberedName(fields[k], "温度(temp)", n); ++n, ++k) {
        if (n > static_cast<int>(MaxTemperatures))
            return false;
        columns.push_back({Column::Temperature, n - 1, fields[k]});
    }
    const Column tail[] = {Column::ChargeFet, Column::DischargeFet, Column::Protection, Column::Balance};
    for (int i = 0; i < 4; ++i)
        if (!take(TailNames[i], tail[i]))
            return false;
    // Nothing may follow the balance column.
    return k == fields.size();
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A decimal number making up the whole text.
bool number(std::string_view text, double& value)
{
    if (text.empty() || text.front() == '+')
        return false;
    // The fixed format takes no exponent, so "1e3" stops at 'e' and fails the whole-text check; a
    // leading minus is accepted.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool numberWithSuffix(std::string_view text, std::string_view suffix, double& value)
{
    // The suffix must match exactly: "3.312 V" with " V" gives 3.312, while "3.312V" fails.
    return endsWith(text, suffix) && number(text.substr(0, text.size() - suffix.size()), value);
}

bool whole(std::string_view text, long long& value, int base = 10)
{
    if (text.empty())
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A negative number is refused. With base 16, "1A" gives 26.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= 0;
}

bool twoDigits(std::string_view text, std::size_t at, int& value)
{
    // Both characters must be ASCII digits, which also keeps `at + 1` inside the text.
    if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
        return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// Local date and time to seconds since the epoch. mktime is asked once per hour of the
// log; the minutes and seconds are added.
class LocalClock {
public:
    // Only the "YYYY-MM-DD" shape with a month of 1 to 12 and a day of 1 to 31 is checked. A day
    // past the month's end is not refused here, and mktime carries it into the next month.
    bool date(std::string_view text, int& year, int& month, int& day) const
    {
        int hi = 0, lo = 0;
        if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !twoDigits(text, 0, hi) ||
            !twoDigits(text, 2, lo) || !twoDigits(text, 5, month) || !twoDigits(text, 8, day))
            return false;
        year = hi * 100 + lo;
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    }
    bool time(std::string_view text, int& hour, int& minute, int& second) const
    {
        if (text.size() != 8 || text[2] != ':' || text[5] != ':' || !twoDigits(text, 0, hour) ||
            !twoDigits(text, 3, minute) || !twoDigits(text, 6, second))
            return false;
        // A second of 60 is let through; seconds() adds it after mktime, so it lands on the next
        // minute's first second.
        return hour <= 23 && minute <= 59 && second <= 60;
    }
    double seconds(int year, int month, int day, int hour, int minute, int second)
    {
        // Packs the date and hour as the decimal digits YYYYMMDDHH, so every row within one hour
        // reuses lastHour_. tm_isdst -1 lets mktime decide whether summer time applies at that
        // local hour.
        const long long key = ((static_cast<long long>(year) * 100 + month) * 100 + day) * 100 + hour;
        if (key != lastKey_) {
            std::tm tm{};
            tm.tm_year = year - 1900;
            tm.tm_mon = month - 1;
            tm.tm_mday = day;
            tm.tm_hour = hour;
            tm.tm_isdst = -1;
            lastHour_ = static_cast<double>(std::mktime(&tm));
            lastKey_ = key;
        }
        return lastHour_ + minute * 60 + second;
    }

private:
    // -1 matches no key, because every year built from two digit pairs is at least 0, so the first
    // call always runs mktime.
    long long lastKey_ = -1;
    double lastHour_ = 0;
};

// One parser per file. columns_ and lineNumber_ carry over from line to line, and a header met
// mid-file replaces the columns for the rows after it.
class FileParser {
public:
    FileParser(const std::string& fileName, TrendData& data, LogReadReport& report)
        : fileName_(fileName), data_(data), report_(report)
    {
    }

    // A last line with no line feed is still passed on, and text ending in a line feed adds no
    // empty line.
    bool parse(std::string_view text)
    {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
            if (end == std::string_view::npos)
                end = text.size();
            if (!line(text.substr(start, end - start)))
                return false;
            start = next;
        }
        return true;
    }

    // The next line, without its line feed.
    bool line(std::string_view line)
    {
        ++lineNumber_;
        // The length is checked before the carriage return is removed, so the limit counts it.
        if (line.size() > MaxDataLogLineBytes)
            return fail(lineNumber_, LogLineProblem::TooLong);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines are skipped but still counted, so the line numbers in the report match the
        // file.
        if (line.empty())
            return true;
        if (line.substr(0, headerStart().size()) == headerStart()) {
            if (!parseHeader(line, columns_))
                return fail(lineNumber_, LogLineProblem::NotAHeader);
            return true;
        }
        // A row before any header has no columns to check against and is reported as NotAHeader.
        if (columns_.empty())
            return fail(lineNumber_, LogLineProblem::NotAHeader);
        return row(line, lineNumber_);
    }

    // A line that has gone on past any line of a log: its start, without reading the rest.
    bool tooLong()
    {
        // The long line was never handed to line(), so its number is one past the last counted.
        return fail(lineNumber_ + 1, LogLineProblem::TooLong);
    }

private:
    bool fail(std::size_t line, LogLineProblem problem)
    {
        // Returns false so that callers can end with `return fail(...)`.
        report_.result = LogReadResult::BadLine;
        report_.file = fileName_;
        report_.line = line;
        report_.problem = problem;
        return false;
    }

    bool badValue(std::size_t line, const ColumnSpec& column)
    {
        report_.column = column.name;
        return fail(line, LogLineProblem::BadValue);
    }

    bool row(std::string_view line, std::size_t lineNumber)
    {
        // The field count is compared first. A wrong count whose line ends in a separator is
        // FieldCount; without that separator the line was cut mid-row (CutShort). A matching count
        // with no final separator is also CutShort.
        const bool separatorAtEnd = splitFields(line, fields_);
        if (fields_.size() != columns_.size()) {
            report_.expectedFields = columns_.size();
            report_.foundFields = fields_.size();
            return fail(lineNumber, separatorAtEnd ? LogLineProblem::FieldCount : LogLineProblem::CutShort);
        }
        if (!separatorAtEnd)
            return fail(lineNumber, LogLineProblem::CutShort);

        TrendRow values = emptyTrendRow();
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        // Highest and lowest are held back until both have been read, because the spread needs the
        // two together.
        double highest = NAN, lowest = NAN;
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            const ColumnSpec& column = columns_[k];
            const std::string_view f = fields_[k];
            // An empty value was not read in that cycle (its request failed): no value, no
            // error. Date and time are always there.
            if (f.empty() && column.kind != Column::Date && column.kind != Column::Time)
                continue;
            double v = 0;
            long long n = 0;
            bool ok = true;
            switch (column.kind) {
            case Column::Date: ok = clock_.date(f, year, month, day); break;
            case Column::Time: ok = clock_.time(f, hour, minute, second); break;
            case Column::PackVoltage:
                ok = numberWithSuffix(f, "V", v) && v >= 0;
                // A value is stored even when `ok` is false, but then badValue drops the whole
                // row.
                values[PackVoltage] = static_cast<float>(v);
                break;
            case Column::Current:
                ok = numberWithSuffix(f, "A", v);
                values[Current] = static_cast<float>(v);
                break;
            case Column::Cell:
                ok = numberWithSuffix(f, " V", v);
                values[cell(column.index)] = static_cast<float>(v);
                break;
            case Column::Average:
            case Column::Highest:
            case Column::Lowest:
                ok = numberWithSuffix(f, " V", v);
                if (column.kind == Column::Average)
                    values[AverageCell] = static_cast<float>(v);
                else if (column.kind == Column::Highest)
                    highest = v;
                else
                    lowest = v;
                break;
            case Column::Rsoc:
                // "85%" gives 85.
                ok = endsWith(f, "%") && whole(f.substr(0, f.size() - 1), n);
                values[StateOfCharge] = static_cast<float>(n);
                break;
            case Column::RemainingCapacity:
            // Capacities, cycles, the FET states and the status words are only checked for shape,
            // not stored.
            case Column::NominalCapacity: ok = endsWith(f, "mAH") && whole(f.substr(0, f.size() - 3), n); break;
            case Column::Cycles: ok = whole(f, n); break;
            case Column::Temperature:
                ok = number(f, v);
                values[temperature(column.index)] = static_cast<float>(v);
                break;
            case Column::ChargeFet:
            case Column::DischargeFet: ok = f == "ON" || f == "OFF"; break;
            case Column::Protection:
            // Status words are hexadecimal: "1A" reads as 26.
            case Column::Balance: ok = whole(f, n, 16); break;
            }
            if (!ok)
                return badValue(lineNumber, column);
        }
        if (!std::isnan(highest) && !std::isnan(lowest)) {
            values[HighestCell] = static_cast<float>(highest);
            values[LowestCell] = static_cast<float>(lowest);
            // The spread is in millivolts, rounded: a highest of 3.412 and a lowest of 3.398 give
            // 14.
            values[CellSpread] = static_cast<float>(std::lround((highest - lowest) * 1000.0));
        }
        // Date and time cannot be empty here, because empty values are skipped only for other
        // columns and a bad date fails above. Rows are appended in file order, and sorting is left
        // to readDataLog.
        data_.append(clock_.seconds(year, month, day, hour, minute, second), values);
        ++report_.rows;
        return true;
    }

    const std::string& fileName_;
    TrendData& data_;
    LogReadReport& report_;
    std::vector<ColumnSpec> columns_;
    std::vector<std::string_view> fields_;
    LocalClock clock_;
    std::size_t lineNumber_ = 0;
};

// Reads the file line by line into the parser, never more than `size` bytes (what the file
// held when it was looked at) and never more than one line's worth at a time. False when it
// cannot be read (`report` then says CannotOpen) or the parser refused a line.
bool readLines(const std::string& path, std::uintmax_t size, FileParser& parser, LogReadReport& report)
{
    FileKind kind = FileKind::Regular;
    const ReadFile file = openRegularFile(path, kind);
    if (!file) {
        // The kind is looked at again because the file may have changed since readDataLog checked
        // it: Regular or Missing become CannotOpen, anything else NotAFile.
        report.result = kind == FileKind::Regular || kind == FileKind::Missing ? LogReadResult::CannotOpen
                                                                                : LogReadResult::NotAFile;
        report.kind = kind;
        report.file = path;
        return false;
    }
    std::string pending;
    std::vector<char> chunk(64 * 1024);
    // Reading stops at the size seen earlier, so a log still growing is not read past that point
    // and the total stays within MaxDataLogBytes.
    std::uintmax_t left = size;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(left, chunk.size()));
        const std::size_t got = std::fread(chunk.data(), 1, want, file.get());
        if (got == 0)
            break;
        left -= got;
        std::string_view piece(chunk.data(), got);
        // A line lying wholly in this chunk is passed as a view into the chunk; only a line begun
        // in an earlier chunk is joined through `pending`.
        for (std::size_t feed; (feed = piece.find('\n')) != std::string_view::npos; piece.remove_prefix(feed + 1)) {
            if (pending.empty()) {
                if (!parser.line(piece.substr(0, feed)))
                    return false;
            } else {
                pending.append(piece.substr(0, feed));
                if (!parser.line(pending))
                    return false;
                pending.clear();
            }
        }
        pending.append(piece);
        // `pending` holds only the unfinished line, so it exceeding the limit means a line too
        // long to be any log's. A complete long line inside one 64 KiB chunk is caught by line()
        // instead.
        if (pending.size() > MaxDataLogLineBytes)
            return parser.tooLong();
    }
    // A short read with no error (the file shrank) simply ends reading; only a stream error is
    // reported.
    if (std::ferror(file.get())) {
        report.result = LogReadResult::CannotOpen;
        report.file = path;
        return false;
    }
    // A last line with no line feed is still parsed.
    return pending.empty() || parser.line(pending);
}

// "<n>#-<rest>": the follow-on number and the first file's name, or 0.
int followOnNumber(const std::string& name, std::string& firstName)
{
    // "3#-a.log" gives 3 and "a.log". At most five digits and no leading zero keep stoi within an
    // int, and an empty rest gives 0.
    std::size_t k = 0;
    while (k < name.size() && std::isdigit(static_cast<unsigned char>(name[k])))
        ++k;
    if (k == 0 || k > 5 || name.compare(k, 2, "#-") != 0 || name[0] == '0')
        return 0;
    firstName = name.substr(k + 2);
    return firstName.empty() ? 0 : std::stoi(name.substr(0, k));
}

} // namespace

std::vector<std::string> dataLogFiles(const std::string& path)
{
    // The folder keeps its trailing separator so that names can be appended directly.
    const auto slash = path.find_last_of(PathSeparators);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string firstName = name;
    std::string otherFirst;
    int number = 0;
    // When the chosen name is "n#-first" and "first" lies beside it, the search continues from n+1
    // under the first file's name. Example: choosing "2#-a.log" lists it, then "3#-a.log",
    // "4#-a.log" and so on. Otherwise the chosen file counts as the first and the search starts at
    // 1.
    if (const int n = followOnNumber(name, otherFirst); n > 0) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(pathOf(folder + otherFirst), ec)) {
            firstName = otherFirst;
            number = n;
        }
    }
    std::vector<std::string> files{path};
    // The list ends at the first number with no regular file, or at 65535.
    for (int n = number + 1; n <= 65535; ++n) {
        const std::string next = folder + std::to_string(n) + "#-" + firstName;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(pathOf(next), ec))
            break;
        files.push_back(next);
    }
    return files;
}

// Neither `report` nor `data` is reset here; rows are appended directly.
bool readDataLogText(std::string_view text, const std::string& fileName, TrendData& data, LogReadReport& report)
{
    FileParser parser(fileName, data, report);
    return parser.parse(text);
}

bool readDataLog(const std::string& path, TrendData& data, LogReadReport& report)
{
    report = LogReadReport{};
    // Every file is looked at before any is read: what is no regular file (a named pipe would
    // hold the reader, a device never ends) or more than a log can hold is refused at once.
    const std::vector<std::string> files = dataLogFiles(path);
    std::vector<std::uintmax_t> sizes;
    std::uintmax_t total = 0;
    for (const std::string& file : files) {
        const FileKind kind = fileKind(file);
        if (kind != FileKind::Regular) {
            report.result = kind == FileKind::Missing ? LogReadResult::CannotOpen : LogReadResult::NotAFile;
            report.kind = kind;
            report.file = file;
            return false;
        }
        std::uintmax_t size = 0;
        if (!regularFileSize(file, size)) {
            report.result = LogReadResult::CannotOpen;
            report.file = file;
            return false;
        }
        sizes.push_back(size);
        total += size;
        // The running total is checked after each file, so reading is refused before any file is
        // opened; the report names the chosen path.
        if (total > MaxDataLogBytes) {
            report.result = LogReadResult::TooLarge;
            report.file = path;
            return false;
        }
    }
    // Rows go to a temporary so that `data` stays as it was on failure. Each file gets a new
    // parser, so each must start with its own header, while `report.rows` keeps adding up across
    // files.
    TrendData read;
    for (std::size_t k = 0; k < files.size(); ++k) {
        // Files are recorded before being read, so after a failure the last entry is the failing
        // file.
        report.files.push_back(files[k]);
        FileParser parser(files[k], read, report);
        if (!readLines(files[k], sizes[k], parser, report))
            return false;
    }
    if (read.empty()) {
        report.result = LogReadResult::NoData;
        report.file = path;
        return false;
    }
    report.reordered = !read.sortedByTime();
    read.sortByTime();
    data = std::move(read);
    report.result = LogReadResult::Ok;
    return true;
}

} // namespace kvtt
