#pragma once
#include "params/ParameterSet.h"

#include <string>
#include <string_view>

namespace kvtt {

inline constexpr unsigned ParameterFileCode = 0x3838;

// The 60 lines of a parameter file for `set`: the file code, the 56 number lines in register
// order and the three texts, each line ending in CR CR LF.
std::string formatParameterFile(const ParameterSet& set);

enum class ParameterFileResult { Ok, CannotOpen, WrongType };

// Reads a parameter file's text into `set` (which the caller has cleared). The first line
// must carry the file code 3838; every other line is taken by its key, so that lines in
// another order still land in their own fields. Unknown keys are skipped, fields without a
// line stay 0, texts longer than 31 bytes are cut. Lines may end in LF, CR LF or CR CR LF.
ParameterFileResult parseParameterFile(std::string_view text, ParameterSet& set);

// Writes the file through a temporary file beside it and a rename, so that a failed save
// leaves the file that was there untouched. False when it cannot be written.
bool writeParameterFile(const std::string& path, const ParameterSet& set);
ParameterFileResult readParameterFile(const std::string& path, ParameterSet& set);

} // namespace kvtt
