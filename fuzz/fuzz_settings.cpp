// The settings file "Comfig.ini".
//
// Input: the settings to save (five integers, taken from the end of the input) and the text
// of the file that is there before (the rest).
//
// Properties: saving over any file and loading again gives exactly the settings saved; the
// lines the tool does not own survive the save (the Bluetooth clear code read from the file
// is the same before and after).
#include "FuzzSupport.h"

#include "app/SettingsFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kvtt;

namespace {

std::string scratchFile()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::exists("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    const auto folder = base / ("kvtt-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder, ec);
    static const std::filesystem::path removeAtExit = folder;
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(removeAtExit, e);
    });
    return (folder / "Comfig.ini").string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = scratchFile();
    FuzzedDataProvider in(data, size);
    CommSettings saved;
    saved.portIndex = in.ConsumeIntegral<std::int32_t>();
    saved.baudRate = in.ConsumeIntegral<std::int32_t>();
    saved.parityIndex = in.ConsumeIntegral<std::int32_t>();
    saved.dataBits = in.ConsumeIntegral<std::int32_t>();
    saved.stopBitIndex = in.ConsumeIntegral<std::int32_t>();
    const std::string before = in.ConsumeRemainingBytesAsString();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << before;
    }
    (void)loadCommSettings(path);
    const std::string clearCode = loadBluetoothClearCode(path);

    FUZZ_CHECK(saveCommSettings(path, saved));
    const CommSettings loaded = loadCommSettings(path);
    FUZZ_CHECK(loaded.portIndex == saved.portIndex);
    FUZZ_CHECK(loaded.baudRate == saved.baudRate);
    FUZZ_CHECK(loaded.parityIndex == saved.parityIndex);
    FUZZ_CHECK(loaded.dataBits == saved.dataBits);
    FUZZ_CHECK(loaded.stopBitIndex == saved.stopBitIndex);
    FUZZ_CHECK(loadBluetoothClearCode(path) == clearCode);
    return 0;
}
