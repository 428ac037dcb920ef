// The trend tab with a day of readings: opening a 24-hour log (86 400 rows at one a second,
// in the data log's own files of 14 400 rows), the memory it takes, scrolling through it,
// and what one live refresh costs with a day of readings kept.
//
// Usage: trend_bench [LOG.xls]   (without a log, one is written in a scratch folder first)
// Runs off screen unless QT_QPA_PLATFORM says otherwise.
#include "app/AppContext.h"
#include "monitor/DataLog.h"
#include "trend/DataLogReader.h"
#include "trend/TrendPage.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this process in ms: what a step costs, whatever else the machine runs.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    return 0;
}

// A 16-cell pack with 4 sensors over a day: charge in the morning, rest, discharge at night,
// with noise, a sagging cell and one current spike.
kvtt::PackStatus packAt(int second)
{
    kvtt::PackStatus s;
    s.cellCount = 16;
    s.temperatureCount = 4;
    const double phase = second / 86400.0;
    const double base = 3300 + 200 * std::sin(phase * 6.283);
    unsigned sum = 0;
    for (int k = 0; k < 16; ++k) {
        const int noise = static_cast<int>((second * 7 + k * 13) % 9) - 4;
        s.cellVoltages[k] = static_cast<std::uint16_t>(base + k + noise - (k == 5 ? 20 * phase : 0));
        sum += s.cellVoltages[k];
    }
    for (int j = 0; j < 4; ++j)
        s.temperatures[j] = static_cast<std::uint16_t>(2981 + 50 * std::sin(phase * 12.0 + j) + j * 10);
    s.totalVoltage = sum / 10;
    int current = static_cast<int>(2000 * std::cos(phase * 6.283));
    if (second == 50000)
        current = -15000;
    s.current = static_cast<std::uint32_t>(current) & 0xFFFF;
    s.stateOfCharge = static_cast<std::uint8_t>(50 + 45 * std::sin(phase * 6.283));
    s.remainingCapacity = 5000;
    s.nominalCapacity = 10000;
    s.cycleCount = 120;
    s.fetFlags = 3;
    kvtt::markAllRead(s);
    return s;
}

std::tm dayAt(int second)
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_sec = second;
    t.tm_isdst = -1;
    std::mktime(&t);
    return t;
}

// One measured step: wall time and processor time, in ms.
struct Sample {
    double wall = 0;
    double cpu = 0;
};

class Stopwatch {
public:
    Stopwatch() : wall_(Clock::now()), cpu_(cpuMs()) {}
    Sample elapsed() const { return {msSince(wall_), cpuMs() - cpu_}; }

private:
    Clock::time_point wall_;
    double cpu_;
};

struct Steps {
    double mean = 0, p95 = 0, worst = 0, cpuMean = 0;
};

Steps measure(const std::vector<Sample>& samples)
{
    Steps s;
    if (samples.empty())
        return s;
    std::vector<double> walls;
    for (const Sample& x : samples) {
        walls.push_back(x.wall);
        s.mean += x.wall;
        s.cpuMean += x.cpu;
    }
    std::sort(walls.begin(), walls.end());
    s.mean /= static_cast<double>(samples.size());
    s.cpuMean /= static_cast<double>(samples.size());
    s.p95 = walls[walls.size() * 95 / 100];
    s.worst = walls.back();
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A log named on the command line is used when it exists and written there (and kept)
    // when it does not; without one, a scratch log is written and removed at the end.
    std::string path;
    std::filesystem::path scratch;
    if (argc > 1) {
        path = argv[1];
    } else {
        scratch = std::filesystem::temp_directory_path() / ("kvtt-trend-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch);
        path = (scratch / "记录数据20260307.xls").string();
    }
    if (!std::filesystem::exists(path)) {
        const Stopwatch watch;
        kvtt::DataLog log;
        if (!log.open(path)) {
            std::fprintf(stderr, "trend_bench: cannot write %s\n", path.c_str());
            return 1;
        }
        for (int second = 0; second < 86400; ++second)
            log.appendRow(packAt(second), dayAt(second));
        std::printf("wrote a 24-hour log (16 cells, 4 sensors) through the data log in %.1f s: %s and %d follow-on "
                    "files\n",
                    watch.elapsed().wall / 1000, path.c_str(), static_cast<int>(log.fileNumber()));
    }
    std::printf("load average at the start: ");
    {
        std::ifstream load("/proc/loadavg");
        std::string one;
        load >> one;
        std::printf("%s (timings below are wall clock; \"cpu\" is this process's processor time)\n", one.c_str());
    }
    const double rssBefore = static_cast<double>(statusKb("VmRSS:"));

    // The reader alone.
    {
        kvtt::TrendData data;
        kvtt::LogReadReport report;
        const Stopwatch watch;
        if (!kvtt::readDataLog(path, data, report)) {
            std::fprintf(stderr, "trend_bench: %s\n", kvtt::logReadMessage(report, kvtt::Language::English).c_str());
            return 1;
        }
        const Sample t = watch.elapsed();
        std::printf("read %zu rows from %zu files in %.0f ms (cpu %.0f ms), %.1f MB held\n", data.size(),
                    report.files.size(), t.wall, t.cpu, static_cast<double>(data.bytesHeld()) / 1048576.0);
    }

    // The tab: open the log and draw it whole.
    kvtt::AppContext context;
    context.language = kvtt::Language::English;
    kvtt::Prompter prompter(kvtt::Prompter::Mode::Record);
    kvtt::TrendPage page(context, prompter);
    page.resize(950, 480);
    page.show();
    QCoreApplication::processEvents();
    {
        const Stopwatch watch;
        if (!page.openLog(QString::fromStdString(path)))
            return 1;
        page.chartView()->viewport()->repaint();
        const Sample t = watch.elapsed();
        std::printf("opened in the trend tab and drawn whole in %.0f ms (cpu %.0f ms; target < 2000 ms)\n", t.wall,
                    t.cpu);
    }
    const double rssOpen = static_cast<double>(statusKb("VmRSS:"));

    // Scrolling: one step of the scroll bar and a repaint, through the day.
    std::printf("scrolling through the day, one scroll-bar step and repaint each (smooth: < 16.7 ms a frame):\n");
    for (int window : {0, 1, 2}) {
        page.windowBox()->setCurrentIndex(window);
        QCoreApplication::processEvents();
        QScrollBar* bar = page.scrollBar();
        std::vector<Sample> samples;
        const int steps = 200;
        for (int k = 0; k <= steps; ++k) {
            const Stopwatch watch;
            bar->setValue(bar->maximum() * k / steps);
            page.chartView()->viewport()->repaint();
            samples.push_back(watch.elapsed());
        }
        const Steps s = measure(samples);
        std::printf("  %-6s window: mean %.1f ms (cpu %.1f ms), 95th percentile %.1f ms, worst %.1f ms\n",
                    page.windowBox()->itemText(window).toUtf8().constData(), s.mean, s.cpuMean, s.p95, s.worst);
    }
    std::printf("changing between the 2 h window and the whole day, with the cursor moved:\n");
    for (int view = 0; view < kvtt::TrendViewCount; ++view) {
        page.viewBox()->setCurrentIndex(view);
        QCoreApplication::processEvents();
        std::vector<Sample> samples;
        for (int k = 0; k < 20; ++k) {
            const Stopwatch watch;
            page.windowBox()->setCurrentIndex(k % 2 ? 3 : 2);
            page.setCursorTime(page.shownData().time(0) + 4000.0 * k);
            page.chartView()->viewport()->repaint();
            samples.push_back(watch.elapsed());
        }
        const Steps s = measure(samples);
        std::printf("  view \"%s\": mean %.1f ms (cpu %.1f ms), worst %.1f ms\n",
                    page.viewBox()->itemText(view).toUtf8().constData(), s.mean, s.cpuMean, s.worst);
    }
    const double rssAfter = static_cast<double>(statusKb("VmRSS:"));
    const double hwm = static_cast<double>(statusKb("VmHWM:"));
    std::printf("memory: %.1f MB resident before the log, %.1f MB with it open, %.1f MB after scrolling, peak %.1f MB "
                "(target < 150 MB)\n",
                rssBefore / 1024, rssOpen / 1024, rssAfter / 1024, hwm / 1024);

    // Live: a day of readings kept, one more arrives each step; the tab is shown.
    page.showLive();
    const double day0 = static_cast<double>(std::time(nullptr)) - 86400;
    for (int second = 0; second < 86400; ++second)
        page.addReading(packAt(second), day0 + second);
    std::printf("one live refresh with 24 h of readings kept, the tab shown (at one refresh a second, cpu ms / 10 = "
                "%% of a core):\n");
    for (int window : {0, 3}) {
        for (int view : {0, 2}) {
            page.windowBox()->setCurrentIndex(window);
            page.viewBox()->setCurrentIndex(view);
            QCoreApplication::processEvents();
            std::vector<Sample> samples;
            for (int k = 0; k < 30; ++k) {
                const Stopwatch watch;
                page.addReading(packAt(k), day0 + 86400 + k);
                QCoreApplication::processEvents(); // draws what changed, as the window would
                samples.push_back(watch.elapsed());
            }
            const Steps s = measure(samples);
            std::printf("  %-6s window, view \"%s\": mean %.1f ms (cpu %.1f ms = %.2f %% of a core), worst %.1f ms\n",
                        page.windowBox()->itemText(window).toUtf8().constData(),
                        page.viewBox()->itemText(view).toUtf8().constData(), s.mean, s.cpuMean, s.cpuMean / 10.0,
                        s.worst);
        }
    }
    // The same refreshes while another tab is shown: the curves wait for the tab.
    page.hide();
    {
        std::vector<Sample> samples;
        for (int k = 0; k < 30; ++k) {
            const Stopwatch watch;
            page.addReading(packAt(k), day0 + 86430 + k);
            samples.push_back(watch.elapsed());
        }
        const Steps s = measure(samples);
        std::printf("  tab not shown: mean %.3f ms (cpu %.3f ms)\n", s.mean, s.cpuMean);
    }

    if (!scratch.empty())
        std::filesystem::remove_all(scratch);
    return 0;
}
