#pragma once
#include "common/FileKind.h"
#include "trend/TrendData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvtt {

// Reading back the data logs this tool writes (tab-separated GBK text, CR LF, a header line
// that names the columns, then one row per reading; see DataLog), for the trend views.

// The most a log (its files together) may hold to be read: far more than a year of rows at
// one a second, and a bound on what reading one can take.
inline constexpr std::uintmax_t MaxDataLogBytes = std::uintmax_t{256} << 20;
// No line of a log comes near this (a row of 32 cells and 8 sensors is under 500 bytes).
inline constexpr std::size_t MaxDataLogLineBytes = 16 * 1024;

enum class LogReadResult {
    Ok,
    CannotOpen,
    NoData,
    BadLine,
    NotAFile, // a folder, named pipe, device or socket: not read (see `kind`)
    TooLarge, // more than MaxDataLogBytes: not read
};
enum class LogLineProblem {
    None,
    NotAHeader,  // where a header is due, a line that is not this tool's header (another tool's file)
    CutShort,    // a row that does not end with its field separator: the rest of it is missing
    FieldCount,  // a row with another number of fields than its header names
    BadValue,    // a field whose text is not what its column holds
    TooLong,     // a line longer than MaxDataLogLineBytes: no log's line (not read further)
};

struct LogReadReport {
    LogReadResult result = LogReadResult::Ok;
    std::vector<std::string> files; // the files read, in order
    std::size_t rows = 0;
    // Rows were out of time order (a follow-on file left from an earlier recording) and were
    // put in order.
    bool reordered = false;
    // Where reading stopped when it failed: the file, the line (from 1) and what was wrong.
    std::string file;
    std::size_t line = 0;
    LogLineProblem problem = LogLineProblem::None;
    std::size_t expectedFields = 0;
    std::size_t foundFields = 0;
    std::string column; // the column (its header text, UTF-8) of a value that could not be read
    FileKind kind = FileKind::Regular; // with NotAFile: what the file is
};

// The file and the follow-on files the log continued in, in order: "<folder><n>#-<name>"
// for n = 1, 2, ... up to the first that is missing. When the chosen file is itself a
// follow-on file of a log whose first file is beside it, the list starts at the chosen one.
std::vector<std::string> dataLogFiles(const std::string& path);

// Reads a log and its follow-on files into `data` (replacing what it held). On failure
// `data` is left as it was and the report says where and why.
bool readDataLog(const std::string& path, TrendData& data, LogReadReport& report);

// Reads one file's text, appending its rows to `data`; `fileName` names it in the report.
// The same rules as readDataLog, without the final ordering and the no-data check.
bool readDataLogText(std::string_view text, const std::string& fileName, TrendData& data, LogReadReport& report);

} // namespace kvtt
