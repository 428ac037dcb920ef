#pragma once
#include "common/AtomicFile.h"
#include "common/FileKind.h"
#include "common/Language.h"
#include "params/ParameterSet.h"

#include <string>
#include <string_view>
#include <vector>

namespace kvtt {

inline constexpr unsigned ParameterFileCode = 0x3838;

// The 60 lines of a parameter file for `set`: the file code, the 56 number lines in register
// order and the three texts, each line ending in CR CR LF.
std::string formatParameterFile(const ParameterSet& set);

enum class ParameterFileResult { Ok, CannotOpen, WrongType, NotAFile };

// What a loaded file's keys looked like. A file the tool wrote has one line for each of the
// 59 fields and nothing else; anything else loads, but is not fit to be written to a board
// unseen (a misspelled key leaves its field at 0).
struct ParameterFileReport {
    std::vector<std::string> missingKeys;  // fields without a line (they stay 0 or empty)
    std::vector<std::string> unknownKeys;  // lines whose key is no field (skipped)
    std::vector<std::string> repeatedKeys; // fields with more than one line (the last one counts)
    std::vector<std::string> cutTexts;     // texts longer than 31 bytes (cut)
    FileKind kind = FileKind::Regular;     // what the path named, with NotAFile

    bool keysMatch() const { return missingKeys.empty() && unknownKeys.empty() && repeatedKeys.empty(); }
};

// Reads a parameter file's text into `set` (which the caller has cleared). The first line
// must carry the file code 3838; every other line is taken by its key, so that lines in
// another order still land in their own fields. Unknown keys are skipped, fields without a
// line stay 0, texts longer than 31 bytes are cut. Lines may end in LF, CR LF or CR CR LF.
ParameterFileResult parseParameterFile(std::string_view text, ParameterSet& set, ParameterFileReport* report = nullptr);

// Refuses a path that is not a regular file (a named pipe, a folder, a device) at once.
ParameterFileResult readParameterFile(const std::string& path, ParameterSet& set, ParameterFileReport* report = nullptr);

// Why a save did not happen.
struct ParameterSaveProblem {
    // A text holding a carriage return or line feed cannot be kept in its line: its key.
    std::string textWithLineBreak;
    FileWriteProblem file;
};

// Writes the file through a temporary file beside it and a rename, so that a failed save
// leaves the file that was there untouched. False when it cannot be written.
bool writeParameterFile(const std::string& path, const ParameterSet& set, ParameterSaveProblem* problem = nullptr);

} // namespace kvtt
