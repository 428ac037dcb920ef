#pragma once
#include "monitor/PackStatus.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace kvtt {

// The data log: a tab-separated text file (.xls, GBK, CR LF) with one row for every
// monitoring cycle that produced data. The chosen file is created empty by open(); every
// row then opens the file, appends and closes it again. After 14400 data rows the log goes
// on in "<folder><n>#-<name>" (n = 1, 2, ...), each file starting with a header line.
class DataLog {
public:
    // Data rows a file receives before the next one starts.
    static constexpr std::int32_t RowsPerFile = 14400;
    // The save dialog's filter (Qt's form) and the message when the chosen file cannot be
    // created (shown in English whatever the language, caption "Error", error icon).
    static constexpr const char* SaveDialogFilter = "Data files(*.xls);;All files(*.*)";
    static constexpr const char* OpenErrorText = "Open file error!";

    // What the save dialog proposes: "记录数据YYYYMMDD.xls" (UTF-8, as file names are here).
    static std::string proposedFileName(const std::tm& now);

    // Creates (or empties) the file and switches logging on, at file number 0. False when the
    // file cannot be created: logging is then off and the caller shows "Open file error!".
    bool open(const std::string& path);
    // Appends one data row (the header first when the file is new to this log) and rolls over
    // to the next file when due. False when the row could not be written (the file cannot be
    // opened, the disk is full, ...): nothing of the row stays in the file and logging stops,
    // so that no later row goes missing unnoticed; failedPath() and lastError() say why.
    bool appendRow(const PackStatus& status, const std::tm& now);
    // Switches logging off (no file is held open between rows).
    void close();
    bool isOpen() const { return on_; }
    // The file the next row goes to.
    const std::string& currentPath() const { return currentPath_; }

    // Data rows in the current file (the header not counted).
    std::int32_t dataRowsInFile() const { return rowCounter_ > 0 ? rowCounter_ - 1 : 0; }
    // The file and the system's error number (errno) of the last failed open or row; 0 when
    // nothing failed.
    const std::string& failedPath() const { return failedPath_; }
    int lastError() const { return lastError_; }

    std::int32_t rowCounter() const { return rowCounter_; }
    std::uint16_t fileNumber() const { return fileNumber_; }

    // The header and data lines for `status` (GBK bytes, CR LF included).
    static std::string headerLine(const PackStatus& status);
    static std::string dataLine(const PackStatus& status, const std::tm& now);

private:
    std::string pathFor(std::uint16_t fileNumber) const;
    // Logging stops after a row that could not be written.
    bool fail(int error);

    bool on_ = false;
    std::string folder_;   // with its trailing separator, or empty
    std::string fileName_;
    std::string currentPath_;
    std::int32_t rowCounter_ = 0;   // lines in the current file, header included
    std::uint16_t fileNumber_ = 0;
    std::string failedPath_;
    int lastError_ = 0;
};

} // namespace kvtt
