#pragma once
#include "common/Language.h"
#include "common/Tri.h"
#include "trend/DataLogReader.h"
#include "trend/TrendData.h"
#include "trend/TrendViews.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kvtt::cli {

// `kvtt log plot`: kvtt checks the arguments and hands the drawing to kvtt-plot, the small
// program beside it that carries the chart library, so that kvtt itself starts without it.
// kvtt-plot takes the same arguments as the command.
struct PlotOptions {
    std::string file;
    std::string output;
    std::string series;
    std::string size = "1200x800";
    std::string lang = "en";
};

void addPlotOptions(CLI::App* command, PlotOptions& options);

// The picture size and the panels asked for; false after saying what is wrong.
bool checkPlotOptions(const PlotOptions& options, int& width, int& height, std::vector<TrendGroup>& groups);

// The same arguments for kvtt-plot, in the form it parses.
std::vector<std::string> plotterArguments(const PlotOptions& options);

// Runs kvtt-plot (beside this program) with `arguments`; its exit code, or 1 after saying
// (in `language`) why there is no picture. On POSIX this program becomes kvtt-plot and
// returns only when that fails; on Windows it runs kvtt-plot.exe and waits for its end.
int runPlotter(const std::vector<std::string>& arguments, Language language);

namespace PlotText {
inline constexpr Tri PlotterMissing{
    "绘图需要 kvtt 旁边的 kvtt-plot（%1），此安装中没有：它随桌面应用程序的构建一起提供",
    "繪圖需要 kvtt 旁邊的 kvtt-plot（%1），此安裝中沒有：它隨桌面應用程序的構建一起提供",
    "drawing pictures needs kvtt-plot beside kvtt (%1), which this installation does not have: it comes with the "
    "desktop application's build"};
inline constexpr Tri BadSize{"--size 应为以像素计的“宽x高”，从 64x48 到 10000x10000（%1）",
                             "--size 應為以像素計的「寬x高」，從 64x48 到 10000x10000（%1）",
                             "--size takes WIDTHxHEIGHT in pixels, 64x48 to 10000x10000 (%1)"};
inline constexpr Tri UnknownSeries{"未知的系列“%1”；可选：voltage、current、cells、cellstats、spread、temps、soc",
                                   "未知的系列「%1」；可選：voltage、current、cells、cellstats、spread、temps、soc",
                                   "unknown series '%1'; choose from voltage, current, cells, cellstats, spread, temps, "
                                   "soc"};
inline constexpr Tri NoOutput{"-o 需要图片的文件名", "-o 需要圖片的文件名", "-o needs the picture's file name"};
inline constexpr Tri CannotStart{"无法启动 %1：%2", "無法啟動 %1：%2", "cannot start %1: %2"};
} // namespace PlotText

// Shared by the log commands: reads a log with its follow-on files; on failure prints the
// message naming the file and line.
bool readLog(const std::string& path, Language language, TrendData& data, LogReadReport& report);
// The file's name without its folder.
std::string logFileName(const std::string& path);

} // namespace kvtt::cli
