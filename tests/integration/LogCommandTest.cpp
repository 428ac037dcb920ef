// kvtt log summary and kvtt log plot on logs written by the data log and by kvtt monitor.
#include "support/ScratchDir.h"
#include "support/SimProcess.h"
#include "trend/TrendFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <sys/stat.h>

using kvtt::test::readWholeFile;
using kvtt::test::runProgram;
using kvtt::test::ScratchDir;
using kvtt::test::SimProcess;
using kvtt::test::writeWholeFile;

namespace {

// Width and height from a PNG file's header; 0 x 0 when it is no PNG.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& path)
{
    const std::string bytes = readWholeFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    return {word(16), word(20)};
}

} // namespace

TEST(LogCommand, SummaryJsonOfASmallLog)
{
    ScratchDir dir;
    const std::string path = dir.file("pack.xls");
    kvtt::test::writeLog(path, 31, 4, 2); // steps 0..30

    const auto r = runProgram({KVTT_CLI_PATH, "log", "summary", path, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["files"], nlohmann::json::array({path}));
    EXPECT_EQ(j["readings"], 31);
    EXPECT_EQ(j["first"], "2026-03-07 12:00:00");
    EXPECT_EQ(j["last"], "2026-03-07 12:00:30");
    // Current -m * 0.01 A for step m; mean of 0 .. -0.30.
    EXPECT_EQ(j["series"]["current"]["min"], -0.3);
    EXPECT_EQ(j["series"]["current"]["minTime"], "2026-03-07 12:00:30");
    EXPECT_EQ(j["series"]["current"]["max"], 0.0);
    EXPECT_EQ(j["series"]["current"]["mean"], -0.15);
    EXPECT_EQ(j["series"]["current"]["unit"], "A");
    // Cell 4 rises from 3.330 V, cell 2 sags from 3.310 V: the spread grows to 110 mV at step 30.
    EXPECT_EQ(j["series"]["cell4"]["max"], 3.36);
    EXPECT_EQ(j["series"]["cell2"]["min"], 3.25);
    EXPECT_EQ(j["series"]["temp2"]["min"], 26.0);
    EXPECT_FALSE(j["series"].contains("temp3"));
    EXPECT_FALSE(j["series"].contains("cell5"));
    EXPECT_EQ(j["largestSpread"]["mV"], 110);
    EXPECT_EQ(j["largestSpread"]["time"], "2026-03-07 12:00:30");
    EXPECT_EQ(j["largestSpread"]["highestCell"], 4);
    EXPECT_EQ(j["largestSpread"]["lowestCell"], 2);

    const auto text = runProgram({KVTT_CLI_PATH, "log", "summary", path, "--lang", "zh-CN"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("最大压差: 110 mV, 时间 2026-03-07 12:00:30 (最高 单体4, 最低 单体2)"), std::string::npos)
        << text.out;
}

TEST(LogCommand, PlotWritesAPictureOfTheAskedSizeWithoutADisplay)
{
    ScratchDir dir;
    const std::string path = dir.file("pack.xls");
    kvtt::test::writeLog(path, 90, 13, 0);
    // kvtt hands the drawing to kvtt-plot: a name with a blank and Chinese arrives whole.
    const std::string png = dir.file("趋势 图.png");
    const auto r = runProgram({KVTT_CLI_PATH, "log", "plot", path, "-o", png, "--size", "640x480", "--series",
                               "cells,current"},
                              {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(pngSize(png), std::make_pair(640u, 480u));

    // Series the log does not hold: left out, and nothing at all to draw is an error.
    const auto noTemps = runProgram({KVTT_CLI_PATH, "log", "plot", path, "-o", dir.file("t.png"), "--series", "temps"});
    EXPECT_EQ(noTemps.exitCode, 2);
    EXPECT_NE(noTemps.err.find("no values for 'temps'"), std::string::npos) << noTemps.err;
    EXPECT_EQ(readWholeFile(dir.file("t.png")), "");

    const auto badSeries = runProgram({KVTT_CLI_PATH, "log", "plot", path, "-o", png, "--series", "cells,volts"});
    EXPECT_EQ(badSeries.exitCode, 2);
    EXPECT_NE(badSeries.err.find("unknown series 'volts'"), std::string::npos) << badSeries.err;

    // The argument errors speak the chosen language too.
    const auto badSize = runProgram({KVTT_CLI_PATH, "log", "plot", path, "-o", png, "--size", "640", "--lang", "zh-TW"});
    EXPECT_EQ(badSize.exitCode, 2);
    EXPECT_NE(badSize.err.find("--size 應為以像素計的「寬x高」，從 64x48 到 10000x10000（640）"), std::string::npos)
        << badSize.err;
    const auto badSeriesZh =
        runProgram({KVTT_CLI_PATH, "log", "plot", path, "-o", png, "--series", "volts", "--lang", "zh-CN"});
    EXPECT_EQ(badSeriesZh.exitCode, 2);
    EXPECT_NE(badSeriesZh.err.find("未知的系列“volts”"), std::string::npos) << badSeriesZh.err;
}

TEST(LogCommand, AFileThatIsNotALogIsRefusedNamingTheLine)
{
    ScratchDir dir;
    const std::string path = dir.file("pack.xls");
    kvtt::test::writeLog(path, 3, 4, 1);
    writeWholeFile(path, readWholeFile(path) + "2026-03-07\t12:00:03\t13.2");
    for (const char* command : {"summary", "plot"}) {
        std::vector<std::string> args{KVTT_CLI_PATH, "log", command, path};
        if (std::string(command) == "plot")
            args.insert(args.end(), {"-o", dir.file("x.png")});
        const auto run = runProgram(args);
        EXPECT_EQ(run.exitCode, 2) << command;
        EXPECT_NE(run.err.find("Line 5 of " + path + " cannot be read: the row is cut short"), std::string::npos)
            << run.err;
    }
    EXPECT_EQ(readWholeFile(dir.file("x.png")), "");
}

TEST(LogCommand, ReadsAndWritesOnlyRegularFiles)
{
    ScratchDir dir;
    const std::string path = dir.file("pack.xls");
    kvtt::test::writeLog(path, 3, 4, 1);
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A named pipe would hold the reader for ever, a device would be read without end.
    for (const std::string& input : {pipe, std::string("/dev/zero")}) {
        const auto r = runProgram({KVTT_CLI_PATH, "log", "summary", input});
        EXPECT_EQ(r.exitCode, 2) << input;
        EXPECT_EQ(r.err, "kvtt: " + input + (input == pipe ? " is a named pipe (FIFO)" : " is a device") +
                             ", not a regular file, and cannot be used.\n");
    }
    // The picture goes only to a regular file or a new name; anything else is told before the
    // log is read, and stays as it was.
    for (const std::string& output : {pipe, dir.path().string(), std::string("/dev/null")}) {
        const auto r = runProgram({KVTT_CLI_PATH, "log", "plot", path, "-o", output});
        EXPECT_EQ(r.exitCode, 2) << output;
        EXPECT_NE(r.err.find(output + " is a"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    const auto unnamed = runProgram({KVTT_CLI_PATH, "log", "plot", path, "-o", ""});
    EXPECT_EQ(unnamed.exitCode, 2);
    EXPECT_NE(unnamed.err.find("an empty file name names no file"), std::string::npos) << unnamed.err;
}

TEST(LogCommand, ReadsTheLogKvttMonitorRecorded)
{
    SimProcess sim({"--cells", "16", "--sensors", "3"});
    ASSERT_FALSE(sim.devicePath().empty());
    ScratchDir dir;
    const std::string log = dir.file("记录数据.xls");
    const auto rec = runProgram({KVTT_CLI_PATH, "monitor", "--device", sim.devicePath(), "--count", "3", "--interval",
                                 "200", "--log", log});
    ASSERT_EQ(rec.exitCode, 0) << rec.err;
    const auto r = runProgram({KVTT_CLI_PATH, "log", "summary", log, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["readings"], 3);
    EXPECT_TRUE(j["series"].contains("cell16"));
    EXPECT_TRUE(j["series"].contains("temp3"));
    EXPECT_FALSE(j["series"].contains("temp4"));
}

// kvtt itself starts without the chart library: it runs kvtt-plot from beside itself only to
// draw, and says so plainly where there is none.
TEST(LogCommand, KvttCarriesNoChartLibraryAndToldWhenTheDrawerIsMissing)
{
    const auto needed = runProgram({"readelf", "--dynamic", KVTT_CLI_PATH});
    ASSERT_EQ(needed.exitCode, 0) << needed.err;
    EXPECT_NE(needed.out.find("NEEDED"), std::string::npos) << needed.out;
    EXPECT_EQ(needed.out.find("libQt"), std::string::npos) << needed.out;

    ScratchDir dir;
    const std::string alone = dir.file("kvtt");
    std::filesystem::copy_file(KVTT_CLI_PATH, alone);
    const std::string log = dir.file("pack.xls");
    kvtt::test::writeLog(log, 5, 4, 1);
    EXPECT_EQ(runProgram({alone, "log", "summary", log}).exitCode, 0);
    const auto plot = runProgram({alone, "log", "plot", log, "-o", dir.file("x.png")});
    EXPECT_EQ(plot.exitCode, 1);
    EXPECT_NE(plot.err.find("drawing pictures needs kvtt-plot beside kvtt (" + dir.file("kvtt-plot") + ")"),
              std::string::npos)
        << plot.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
}
