// The parameter file (.fig) reader.
//
// Input: the file's text.
//
// Properties: a file without the file code is refused and leaves the set as it was; a file
// that loads, saved again by the tool's own writer and read back, gives the same set, with
// one line for every key (nothing missing, unknown or repeated).
#include "FuzzSupport.h"

#include "params/ParameterFile.h"

#include <string_view>

using namespace kvtt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParameterSet set;
    ParameterFileReport report;
    const ParameterFileResult result = parseParameterFile(text, set, &report);
    if (result != ParameterFileResult::Ok) {
        FUZZ_CHECK(result == ParameterFileResult::WrongType);
        FUZZ_CHECK(set == ParameterSet{});
        return 0;
    }
    for (TextField t : AllTextFields)
        FUZZ_CHECK(parameterText(set, t).size() <= MaxParameterTextBytes);

    const std::string saved = formatParameterFile(set);
    ParameterSet again;
    ParameterFileReport againReport;
    FUZZ_CHECK(parseParameterFile(saved, again, &againReport) == ParameterFileResult::Ok);
    FUZZ_CHECK(againReport.keysMatch() && againReport.cutTexts.empty());
    FUZZ_CHECK(again == set);
    return 0;
}
