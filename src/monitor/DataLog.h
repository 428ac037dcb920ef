#pragma once
#include "common/FileKind.h"
#include "monitor/PackStatus.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

namespace kvtt {

// The data log: a tab-separated text file (.xls, GBK, CR LF) with one row for every
// monitoring cycle that produced data. The chosen file is created empty by open() (or, on
// request, replaced only once the first row is ready); every row then opens the file,
// appends and closes it again. After 14400 data rows the log goes on in
// "<folder><n>#-<name>" (n = 1, 2, ...), each file starting with a header line; a follow-on
// file that is already there is appended to, never emptied.
//
// A row goes only into the file the log has been writing: when that file has been deleted or
// moved away, the log starts it afresh (header first) under its name and says so
// (restarted()); when another file has taken its name, that file is left alone and logging
// stops (lastError() is ReplacedError).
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

    // How open() treats the chosen file.
    enum class Replace {
        AtOnce,     // created empty (an existing file emptied) at once, as the "Save Data" box does
        AtFirstRow, // left as it is until the first row is ready, then replaced whole by the
                    // header and that row: a log that never gets a row loses nothing
    };
    // The error of a row whose file has been replaced by another file under the log's name.
    static constexpr int ReplacedError = EEXIST;

    // Switches logging on at file number 0 with `path` (a regular file or a new name; a folder,
    // named pipe or device is refused and left as it is). False when the file cannot be
    // used: logging is then off and the caller shows "Open file error!".
    bool open(const std::string& path, Replace replace = Replace::AtOnce);
    // Appends one data row (the header first when the file is new to this log) and rolls over
    // to the next file when due. False when the row could not be written (the file cannot be
    // opened, the disk is full, ...): nothing of the row stays in the file and logging stops,
    // so that no later row goes missing unnoticed; failedPath() and lastError() say why.
    bool appendRow(const PackStatus& status, const std::tm& now);
    // Switches logging off (no file is held open between rows).
    void close();
    bool isOpen() const { return on_; }
    // The last row went into a fresh file because the log's file had been deleted or moved
    // (the rows before it are wherever that file went).
    bool restarted() const { return restarted_; }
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

    // Takes back a row cut short at the end of the file at `path` (everything after its last
    // line feed). The system writes a row page by page; a process killed between two pages
    // leaves the first part of its row, which the next row written would run into. The log
    // does this itself before it appends to a file it did not write (a follow-on file from an
    // earlier recording). False when the file could not be repaired.
    static bool takeBackCutRow(const std::string& path);

    // The header and data lines for `status` (GBK bytes, CR LF included).
    static std::string headerLine(const PackStatus& status);
    static std::string dataLine(const PackStatus& status, const std::tm& now);

private:
    std::string pathFor(std::uint16_t fileNumber) const;
    // Logging stops after a row that could not be written.
    bool fail(int error);
    // Appends `text` to the current file, which must be the one the log knows (or, when the
    // log knows none yet, any regular file, created when missing). The error number, or 0.
    int appendToKnownFile(const std::string& text, bool mayCreate);
    // Writes the header and row as the whole content of a new file under the current name.
    int startFile(const std::string& text, bool replaceExisting);

    bool on_ = false;
    bool replacePending_ = false; // Replace::AtFirstRow: the chosen file is not replaced yet
    bool restarted_ = false;
    bool known_ = false;          // `identity_` is the current file's
    FileIdentity identity_;
    std::string folder_;   // with its trailing separator, or empty
    std::string fileName_;
    std::string currentPath_;
    std::int32_t rowCounter_ = 0;   // lines in the current file, header included
    std::uint16_t fileNumber_ = 0;
    std::string failedPath_;
    int lastError_ = 0;
};

} // namespace kvtt
