/*
 * Tests the trend page by feeding it synthetic pack readings, one a second, and then checking what
 * it shows: the chart's channels, point counts and piece counts, the shown time range, the readout
 * and the source label. Each test gets a fresh English page and a prompter in Record mode, so
 * messages and questions go into `history()` instead of appearing on screen. The file chooser is
 * replaced by a lambda that returns a fixed path, so opening a log and exporting run without a
 * dialog. A last fixture opens the whole main window and checks the trend tab's place and the
 * window's minimum size in each language.
 */
#include "trend/TrendPage.h"

#include "app/MainWindow.h"
#include "app/AppContext.h"
#include "widgets/PageTabControl.h"
#include "widgets/Prompter.h"

#include "gui/QtApp.h"
#include "gui/WindowFixture.h"
#include "support/ScratchDir.h"
#include "trend/TrendFixture.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollBar>

#include <cmath>

namespace kvtt {
namespace {

using namespace TrendChannel;
using test::logSeconds;
using test::movingPack;

// Only wraps a UTF-8 literal in a QString so expected Chinese texts compare equal with the
// widgets' texts; it translates nothing.
QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

// `page` is declared last, so it is destroyed before the context and prompter it was built with.
class TrendPageTest : public test::QtTest {
protected:
    test::ScratchDir scratch;
    AppContext context;
    // A recording prompter answers No to a question unless `answerNext(true)` is called first, as
    // the clear test relies on.
    Prompter prompter{Prompter::Mode::Record};
    std::unique_ptr<TrendPage> page;

    void SetUp() override
    {
        QtTest::SetUp();
        // Set before the page is built, so its first texts are already in English.
        context.language = Language::English;
        page = std::make_unique<TrendPage>(context, prompter);
        page->resize(900, 560);
        page->show();
    }

    // One refresh a second from logSeconds(from) on.
    void feed(int from, int count, int cells = 13, int sensors = 4)
    {
        // Reading `i` is stamped `logSeconds(i)`, so `i` counts seconds from `logSeconds(0)` and a
        // jump in `from` leaves a gap in time.
        for (int i = from; i < from + count; ++i)
            page->addReading(movingPack(cells, sensors, i), logSeconds(i));
    }

    void chooseFile(const std::string& path)
    {
        // Every action (open, CSV or PNG export) gets this same path, so set it again before each
        // button that asks for a file.
        page->setFileChooser([path](QWidget*, TrendPage::FileAction, const QString&) { return QString::fromStdString(path); });
    }

    std::vector<std::string> csvLines(const std::string& path)
    {
        std::vector<std::string> lines;
        const std::string text = test::readWholeFile(path);
        std::size_t start = 0;
        // Splits on CRLF only, and text after the last CRLF is not kept. For example, "a\r\nb\r\n"
        // gives {"a", "b"}.
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
};

TEST_F(TrendPageTest, LiveCurvesDrawEveryRefreshAndOnlyWhatThePackReports)
{
    EXPECT_EQ(page->sourceLabel()->text(), "Live: no readings yet; press Start");
    EXPECT_FALSE(page->exportCsvButton()->isEnabled());

    // With zero sensors the default view has only the pack voltage and the current.
    feed(0, 30, 13, 0); // a pack without temperature sensors
    EXPECT_EQ(page->sourceLabel()->text(), "Live: 30 readings");
    EXPECT_EQ(page->chart().panel().channels(), (std::vector<int>{PackVoltage, Current}));
    EXPECT_EQ(page->chart().pointCount(PackVoltage), 30);
    EXPECT_EQ(page->chart().pointCount(Current), 30);
    // The readout shows the newest reading while no cursor is set.
    const TrendRow last = trendRowFrom(movingPack(13, 0, 29));
    EXPECT_TRUE(page->readout()->text().startsWith(QString::fromStdString(formatLocalTime(logSeconds(29)))));
    // Label, value with two decimals and unit are joined by no-break spaces (U+00A0), so a plain
    // space would not match.
    EXPECT_TRUE(page->readout()->text().contains(
        QString("Current") + QChar(0xA0) + QString::number(last[Current], 'f', 2) + QChar(0xA0) + "A"))
        << page->readout()->text().toStdString();

    page->viewBox()->setCurrentIndex(static_cast<int>(TrendView::TemperaturesAndSoc));
    // With no sensors, the temperatures view keeps only the state of charge.
    EXPECT_EQ(page->chart().panel().channels(), (std::vector<int>{StateOfCharge}));
    page->viewBox()->setCurrentIndex(static_cast<int>(TrendView::EachCell));
    // One curve per cell: 13 here, `cell(12)` being the last.
    EXPECT_EQ(page->chart().panel().channels().size(), 13u);
    EXPECT_EQ(page->chart().pointCount(cell(12)), 30);

    // Sensors reported later get their curves at the next refresh.
    page->viewBox()->setCurrentIndex(static_cast<int>(TrendView::TemperaturesAndSoc));
    // Two sensors appear and their curves come before the state of charge, each with just this one
    // point, since earlier readings had no sensors.
    feed(30, 1, 13, 2);
    EXPECT_EQ(page->chart().panel().channels(), (std::vector<int>{temperature(0), temperature(1), StateOfCharge}));
    EXPECT_EQ(page->chart().pointCount(temperature(0)), 1);
}

TEST_F(TrendPageTest, TheWindowFollowsTheNewestReadingUntilPausedOrScrolledBack)
{
    // The time axis covers the window, widened to whole ticks (a minute here).
    auto expectShown = [&](double from, double to) {
        // The axis is widened outward to whole minutes, so its start may lie up to 60 s before
        // `from` and its end up to 60 s after `to`.
        EXPECT_LE(page->chart().shownFrom(), from);
        EXPECT_GT(page->chart().shownFrom(), from - 60);
        EXPECT_GE(page->chart().shownTo(), to);
        EXPECT_LT(page->chart().shownTo(), to + 60);
    };
    feed(0, 600); // ten minutes; the window shows five
    // Readings 0 to 599 with a five-minute window ending at the newest reading give 299..599.
    expectShown(logSeconds(299), logSeconds(599));
    EXPECT_TRUE(page->scrollBar()->isEnabled());
    EXPECT_EQ(page->scrollBar()->value(), page->scrollBar()->maximum());

    page->pauseButton()->click();
    // While paused, readings are still kept (the label counts 660) but the window stays put;
    // un-pausing jumps to 359..659.
    feed(600, 60);
    expectShown(logSeconds(299), logSeconds(599));
    EXPECT_EQ(page->sourceLabel()->text(), "Live: 660 readings");
    page->pauseButton()->click();
    expectShown(logSeconds(359), logSeconds(659));

    // Scrolling back looks at the past and pauses.
    page->scrollBar()->setValue(0);
    expectShown(logSeconds(0), logSeconds(300));
    EXPECT_TRUE(page->pauseButton()->isChecked());
    feed(660, 5);
    expectShown(logSeconds(0), logSeconds(300));

    // "All" shows everything, with nothing to scroll.
    page->windowBox()->setCurrentIndex(3);
    EXPECT_LE(page->chart().shownFrom(), logSeconds(0));
    EXPECT_GE(page->chart().shownTo(), logSeconds(664));
    EXPECT_FALSE(page->scrollBar()->isEnabled());
}

TEST_F(TrendPageTest, CurvesBreakWhereMonitoringStopped)
{
    page->windowBox()->setCurrentIndex(3);
    feed(0, 60);
    // Nothing between seconds 59 and 600 splits each curve into two pieces, while all 120 points
    // remain.
    feed(600, 60); // monitoring stopped for nine minutes
    EXPECT_EQ(page->chart().pieceCount(PackVoltage), 2);
    EXPECT_EQ(page->chart().pointCount(PackVoltage), 120);
}

TEST_F(TrendPageTest, NoLineIsDrawnAcrossACycleThatFailedOrAValueThatWasNotRead)
{
    page->windowBox()->setCurrentIndex(3);
    feed(0, 20);
    // The gap at second 20 breaks every curve. Pack voltage then has 20 + 20 + 1 + 20 = 61 points
    // in two pieces.
    page->addGap(logSeconds(20)); // a cycle that read nothing
    feed(21, 20);
    // A cycle whose cell request failed: the pack voltage goes on, the cells break.
    PackStatus cellsOld = movingPack(13, 4, 41);
    // With stale cell values, the reading at 41 gives no cell figures. HighestCell has 60 points
    // and breaks at 20 and 41, so three pieces.
    cellsOld.part(StatusPart::CellVoltages).fresh = false;
    page->addReading(cellsOld, logSeconds(41));
    feed(42, 20);
    EXPECT_EQ(page->chart().pieceCount(PackVoltage), 2);
    EXPECT_EQ(page->chart().pointCount(PackVoltage), 61);
    page->viewBox()->setCurrentIndex(static_cast<int>(TrendView::CellFigures));
    EXPECT_EQ(page->chart().pieceCount(HighestCell), 3);
    EXPECT_EQ(page->chart().pointCount(HighestCell), 60);
}

TEST_F(TrendPageTest, TheCursorShowsTheValuesOfOneReadingAndMovesWithTheArrowKeys)
{
    feed(0, 100);
    // A cursor 0.3 s past reading 40 selects reading 40, whose time and pack voltage the readout
    // shows.
    page->setCursorTime(logSeconds(40) + 0.3);
    EXPECT_TRUE(page->readout()->text().startsWith(QString::fromStdString(formatLocalTime(logSeconds(40)))));
    const TrendRow at40 = trendRowFrom(movingPack(13, 4, 40));
    EXPECT_TRUE(page->readout()->text().contains(QString::number(at40[PackVoltage], 'f', 2)));

    // The arrow key goes to the chart view, and moves the cursor one reading back, to 39.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(page->chartView(), &left);
    EXPECT_TRUE(page->readout()->text().startsWith(QString::fromStdString(formatLocalTime(logSeconds(39)))));
}

TEST_F(TrendPageTest, ARecordedLogOpensWithTheSameViewsAndABadFileChangesNothing)
{
    const std::string path = scratch.file("pack.xls");
    test::writeLog(path, 120, 13, 4);
    // Live readings exist before the log opens, so the Live button has something to return to.
    feed(0, 10);

    chooseFile(path);
    page->openLogButton()->click();
    ASSERT_TRUE(page->showingLog());
    // An empty history shows that a good log opens without any message.
    EXPECT_TRUE(prompter.history().empty());
    EXPECT_EQ(page->sourceLabel()->text(), "Log: pack.xls (files: 1, rows: 120)");
    EXPECT_EQ(page->windowBox()->currentIndex(), 3) << "a log opens whole";
    EXPECT_EQ(page->chart().pointCount(PackVoltage), 120);
    EXPECT_FALSE(page->pauseButton()->isEnabled());
    EXPECT_TRUE(page->liveButton()->isEnabled());
    page->viewBox()->setCurrentIndex(static_cast<int>(TrendView::TemperaturesAndSoc));
    // Four temperature sensors plus the state of charge make five curves.
    EXPECT_EQ(page->chart().panel().channels().size(), 5u);

    // Refreshes go on being kept while the log is shown.
    feed(10, 5);
    // Live data grows to 15 while the shown data stays the log's 120 rows.
    EXPECT_EQ(page->liveData().size(), 15u);
    EXPECT_EQ(page->shownData().size(), 120u);

    const std::string other = scratch.file("other.csv");
    // A header that is not this tool's log header is refused with one error, and the open log
    // stays shown unchanged.
    test::writeWholeFile(other, "Time,Voltage\r\n12:00:00,52.1\r\n");
    chooseFile(other);
    page->openLogButton()->click();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
    EXPECT_EQ(prompter.history()[0].text,
              QString::fromStdString("Line 1 of " + other + " cannot be read: it is not the header of a data log of this tool"));
    EXPECT_TRUE(page->showingLog());
    EXPECT_EQ(page->shownData().size(), 120u);
    EXPECT_EQ(page->sourceLabel()->text(), "Log: pack.xls (files: 1, rows: 120)");

    // Going back to live shows the 15 readings kept meanwhile.
    page->liveButton()->click();
    EXPECT_FALSE(page->showingLog());
    EXPECT_EQ(page->sourceLabel()->text(), "Live: 15 readings");
    EXPECT_EQ(page->chart().pointCount(StateOfCharge), 15);
}

TEST_F(TrendPageTest, ExportsWhatIsOnScreen)
{
    chooseFile(scratch.file("nothing.csv"));
    // With no readings yet, exporting returns false with one message; the history is cleared so
    // later counts start from zero.
    EXPECT_FALSE(page->exportCsv(QString::fromStdString(scratch.file("nothing.csv"))));
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, "There is nothing to export");
    prompter.clearHistory();

    feed(0, 600);
    const std::string csv = scratch.file("window.csv");
    chooseFile(csv);
    page->exportCsvButton()->click();
    const auto lines = csvLines(csv);
    // The readings between the ends of the time axis on screen, and the view's series.
    const int from = static_cast<int>(page->chart().shownFrom() - logSeconds(0));
    ASSERT_GT(from, 0);
    ASSERT_LE(from, 300);
    ASSERT_EQ(lines.size(), 1u + static_cast<std::size_t>(600 - from));
    // The header names only the current view's series, after a leading byte sequence that is
    // compared as is.
    EXPECT_EQ(lines[0], "\xEF\xBB\xBFTime,Pack voltage (V),Current (A)");
    EXPECT_EQ(lines[1].substr(0, 19), formatLocalTime(logSeconds(from)));
    EXPECT_EQ(lines.back().substr(0, 19), formatLocalTime(logSeconds(599)));

    const std::string png = scratch.file("chart.png");
    chooseFile(png);
    page->exportPngButton()->click();
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    // The PNG is in device pixels: the chart view's size times its device pixel ratio.
    EXPECT_EQ(image.size(), page->chartView()->size() * page->chartView()->devicePixelRatioF());

    // A missing folder makes the CSV export fail. The successful exports above added no message,
    // so this error is the only entry.
    EXPECT_FALSE(page->exportCsv(QString::fromStdString(scratch.file("no-such-folder/x.csv"))));
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    EXPECT_TRUE(prompter.history()[0].text.startsWith("Cannot write the file "));
}

TEST_F(TrendPageTest, ClearAsksBeforeItThrowsTheCurvesAway)
{
    feed(0, 12);
    ASSERT_TRUE(page->clearButton()->isEnabled());
    // The recording prompter's No leaves both the data and the curves as they were; the question
    // gives the reading count.
    page->clearButton()->click(); // answered No
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_TRUE(prompter.history()[0].question);
    EXPECT_EQ(prompter.history()[0].text, "Clear the live curves (12 readings)? They cannot be brought back.");
    EXPECT_EQ(page->liveData().size(), 12u);
    EXPECT_EQ(page->chart().pointCount(PackVoltage), 12);

    // With Yes, the live data is emptied and the label returns to its text from before the first
    // reading.
    prompter.answerNext(true);
    page->clearButton()->click();
    EXPECT_EQ(prompter.history().size(), 2u);
    EXPECT_EQ(page->liveData().size(), 0u);
    EXPECT_EQ(page->sourceLabel()->text(), "Live: no readings yet; press Start");
}

TEST_F(TrendPageTest, LanguageSwitchRelabelsControlsAndCurves)
{
    feed(0, 5);
    // Labels, access keys, accessible names, list items, the source label and series names all
    // follow the language; the data stays, as the point count shows.
    page->applyLanguageTexts(Language::TraditionalChinese);
    EXPECT_EQ(page->viewLabel()->text(), tr("曲線(&R)："));
    EXPECT_EQ(page->viewBox()->accessibleName(), tr("曲線"));
    EXPECT_EQ(page->viewBox()->itemText(0), tr("總電壓和電流"));
    EXPECT_EQ(page->windowBox()->itemText(0), tr("5 分鐘"));
    EXPECT_EQ(page->openLogButton()->text(), tr("打開記錄(&O)…"));
    EXPECT_EQ(page->sourceLabel()->text(), tr("實時數據：5 條"));
    const auto series = page->chartView()->chart()->series();
    ASSERT_FALSE(series.isEmpty());
    EXPECT_EQ(series.first()->name(), tr("總電壓"));
    page->applyLanguageTexts(Language::SimplifiedChinese);
    EXPECT_EQ(page->pauseButton()->text(), tr("暂停(&P)"));
    EXPECT_EQ(page->chartView()->chart()->series().first()->name(), tr("总电压"));
    EXPECT_EQ(page->chart().pointCount(PackVoltage), 5);
}

// Uses the window fixture's `openWindow` to build the whole main window around the trend page.
class TrendTabTest : public test::WindowTest {};

TEST_F(TrendTabTest, IsTheFifthTabAndTheWindowFitsASmallScreenInEveryLanguage)
{
    MainWindow& main = openWindow();
    ASSERT_EQ(main.tabControl()->count(), 5);
    EXPECT_EQ(main.page(MainWindow::TrendTab), main.trendPage());
    const std::pair<Language, const char*> titles[] = {
        {Language::English, "Trend"}, {Language::TraditionalChinese, "趨勢"}, {Language::SimplifiedChinese, "趋势"}};
    for (const auto& [language, title] : titles) {
        main.setLanguage(language);
        EXPECT_EQ(main.tabControl()->tabText(MainWindow::TrendTab), tr(title));
        EXPECT_EQ(main.trendPage()->viewBox()->itemText(0),
                  tr(language == Language::English ? "Pack voltage and current"
                                                   : (language == Language::SimplifiedChinese ? "总电压和电流" : "總電壓和電流")));
        // A 1024 x 600 screen, less a task bar and the window's frame.
        const QSize needed = main.minimumSizeHint().expandedTo(main.minimumSize());
        EXPECT_LE(needed.width(), 1024 - 16);
        EXPECT_LE(needed.height(), 600 - 40 - 32);
    }
}

} // namespace
} // namespace kvtt
