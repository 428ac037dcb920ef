#include "app/MainWindow.h"
#include "app/SettingsFile.h"
#include "calibration/CalibrationPage.h"
#include "app/AppContext.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"
#include "protocol/SerialPort.h"
#include "widgets/LinkRequest.h"
#include "widgets/PageTabControl.h"
#include "widgets/Prompter.h"

#include "gui/GuiWait.h"
#include "gui/QtApp.h"
#include "support/FakeClock.h"
#include "gui/MessageText.h"
#include "gui/WindowFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace kvtt {
namespace {

using test::runEventsFor;
using test::waitUntil;

QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

class CalibrationPageTest : public test::QtTest {
protected:
    AppContext context;
    Prompter prompter{Prompter::Mode::Record};
    test::FakeClock clock;
    std::unique_ptr<CalibrationPage> page;

    void SetUp() override
    {
        QtTest::SetUp();
        context.language = Language::English;
        context.commSettings.portIndex = 0;
        context.serialPort.setDevicePath("/nonexistent/kvtt-calibration-test");
        page = std::make_unique<CalibrationPage>(context, prompter, nullptr, clock);
        page->applyLanguageTexts(Language::English);
    }
    void TearDown() override { page.reset(); }

    bool buttonsEnabled() const
    {
        return page->calibrateButton()->isEnabled() && page->idleButton()->isEnabled() &&
               page->chargeButton()->isEnabled() && page->dischargeButton()->isEnabled();
    }
    void showCurrent(std::int32_t tenMilliamps)
    {
        PackStatus s;
        s.current = static_cast<std::uint16_t>(tenMilliamps);
        markAllRead(s);
        page->showLiveValues(s);
    }
    std::string lastMessage() const
    {
        return prompter.history().empty() ? std::string() : prompter.history().back().text.toStdString();
    }
};

TEST_F(CalibrationPageTest, LiveValuesFillTheReportedRowsAndEmptyTheRest)
{
    PackStatus s;
    s.cellCount = 40; // more than the page has rows for
    s.temperatureCount = 10;
    for (std::size_t i = 0; i < MaxCells; ++i)
        s.cellVoltages[i] = static_cast<std::uint16_t>(3000 + i);
    for (std::size_t i = 0; i < MaxTemperatures; ++i)
        s.temperatures[i] = static_cast<std::uint16_t>(2981 + i);
    s.temperatures[1] = 2631;
    s.current = 0xFF38;
    markAllRead(s);
    page->showLiveValues(s);
    EXPECT_EQ(page->cellLiveField(1)->text(), "3000mV");
    EXPECT_EQ(page->cellLiveField(32)->text(), "3031mV");
    EXPECT_EQ(page->sensorLiveField(1)->text(), "25.0C");
    EXPECT_EQ(page->sensorLiveField(2)->text(), "-10.0C");
    EXPECT_EQ(page->sensorLiveField(8)->text(), "25.7C");
    EXPECT_EQ(page->actualCurrentField()->text(), "-2000");

    s.cellCount = 5;
    s.temperatureCount = 2;
    page->showLiveValues(s);
    EXPECT_EQ(page->cellLiveField(5)->text(), "3004mV");
    EXPECT_EQ(page->cellLiveField(6)->text(), "");
    EXPECT_EQ(page->cellLiveField(32)->text(), "");
    EXPECT_EQ(page->sensorLiveField(2)->text(), "-10.0C");
    EXPECT_EQ(page->sensorLiveField(3)->text(), "");
    // The entries are the technician's: a refresh leaves them.
    EXPECT_EQ(page->cellTargetField(5)->text(), "0");
    EXPECT_TRUE(prompter.history().empty());
}

TEST_F(CalibrationPageTest, RefusedEntriesQueueNothing)
{
    const struct {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> press;
        const char* caption;
        const char* message;
    } cases[] = {
        {"charge reference 99", [&] { page->chargeReferenceField()->setText("99"); },
         [&] { page->calibrateChargeCurrent(); }, "ERROR", "0 current calibration must not be used"},
        {"discharge reference 0", [] {}, [&] { page->calibrateDischargeCurrent(); }, "ERROR",
         "0 current calibration must not be used"},
        {"charging while discharging",
         [&] {
             page->chargeReferenceField()->setText("5000");
             showCurrent(-1); // -10 mA
         },
         [&] { page->calibrateChargeCurrent(); }, "ERROR", "The charging current cannot be calibrated in the discharge!"},
        {"discharging while charging at 110 mA",
         [&] {
             page->dischargeReferenceField()->setText("5000");
             showCurrent(11);
         },
         [&] { page->calibrateDischargeCurrent(); }, "ERROR",
         "The discharge current cannot be calibrated while charging!"},
        {"a cell field that is not a number", [&] { page->cellTargetField(9)->setText("33o0"); },
         [&] { page->calibrateVoltageTemperature(); }, "Error", "Cell 9: please enter a whole number from 0 to 65535."},
        {"a cell field beyond 16 bits", [&] { page->cellTargetField(12)->setText("70000"); },
         [&] { page->calibrateVoltageTemperature(); }, "Error", "Cell12: please enter a whole number from 0 to 65535."},
        // Every button takes all the bound fields: a bad charge field stops "DSG current" too.
        {"a bad current field stops another button",
         [&] {
             page->chargeReferenceField()->setText("-5");
             page->dischargeReferenceField()->setText("5000");
         },
         [&] { page->calibrateDischargeCurrent(); }, "Error",
         "CHG current: please enter a whole number from 0 to 655359."},
        {"a temperature below absolute zero", [&] { page->sensorTargetField(2)->setText("-300"); },
         [&] { page->calibrateVoltageTemperature(); }, "Error",
         "NTC2: please enter a temperature from -273.1 to 6280.4."},
    };
    for (const auto& c : cases) {
        page = std::make_unique<CalibrationPage>(context, prompter, nullptr, clock);
        page->applyLanguageTexts(Language::English);
        prompter.clearHistory();
        c.setUp();
        c.press();
        ASSERT_EQ(prompter.history().size(), 1u) << c.name;
        EXPECT_EQ(prompter.history()[0].caption.toStdString(), c.caption) << c.name;
        EXPECT_EQ(prompter.history()[0].text.toStdString(), c.message) << c.name;
        EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error) << c.name;
        EXPECT_FALSE(page->linkRequest()->busy()) << c.name;
        EXPECT_TRUE(buttonsEnabled()) << c.name;
    }
}

TEST_F(CalibrationPageTest, DirectionChecksPassAtTheLimitAndWithoutLiveValues)
{
    // +100 mA counts as not charging; with no live value shown yet the check is skipped.
    page->dischargeReferenceField()->setText("5000");
    showCurrent(10);
    page->calibrateDischargeCurrent();
    EXPECT_TRUE(page->linkRequest()->busy());
    EXPECT_FALSE(buttonsEnabled());
    EXPECT_TRUE(prompter.history().empty());

    page = std::make_unique<CalibrationPage>(context, prompter, nullptr, clock);
    page->chargeReferenceField()->setText("100");
    page->calibrateChargeCurrent();
    EXPECT_TRUE(page->linkRequest()->busy());
    EXPECT_TRUE(prompter.history().empty());
}

TEST_F(CalibrationPageTest, ABusyLinkGivesUpAfterFiveSecondsWithoutSendingAnything)
{
    context.linkBusy.setLinkBusy(); // the monitoring cycle holds it for six seconds
    page->idleButton()->click();
    EXPECT_FALSE(buttonsEnabled());
    clock.advance(5000);
    page->linkRequest()->tick();
    EXPECT_TRUE(prompter.history().empty());
    clock.advance(1);
    page->linkRequest()->tick();
    ASSERT_EQ(prompter.history().size(), 1u);
    // The system's message, then what holds the line and what to do.
    const QString message = QString::fromStdString(lastMessage());
    EXPECT_EQ(test::systemText(message), "The serial port is already occupied. Please try again!");
    EXPECT_TRUE(test::addedText(message).startsWith("Another request of this program is using the serial line"))
        << lastMessage();
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    EXPECT_TRUE(buttonsEnabled());
    // The link frees a second later: nothing was left queued to run (an exchange would have
    // tried the port and said so).
    clock.advance(1000);
    context.linkBusy.clearLinkBusy();
    page->linkRequest()->tick();
    runEventsFor(100);
    EXPECT_EQ(prompter.history().size(), 1u);
    EXPECT_FALSE(page->linkRequest()->busy());
}

TEST_F(CalibrationPageTest, APortThatCannotBeOpenedIsSaidSo)
{
    page->calibrateIdleCurrent();
    page->linkRequest()->tick();
    ASSERT_TRUE(waitUntil([&] { return !page->linkRequest()->busy(); }));
    // The system's message, then which port, what went wrong and what to do.
    EXPECT_EQ(lastMessage(), "Failed to open serial port. Please try again!\n\nCOM1 (/nonexistent/kvtt-calibration-test) "
                             "is not there: the USB-to-UART adapter is not plugged in, or was pulled out. Plug it in "
                             "and try again, or choose another port with CommPort.");
    EXPECT_TRUE(buttonsEnabled());
}

TEST_F(CalibrationPageTest, ABoardThatDoesNotAnswerSetupModeIsReported)
{
    test::SimProcess sim({"--refuse", "0x00"});
    ASSERT_FALSE(sim.devicePath().empty());
    context.serialPort.setDevicePath(sim.devicePath());
    page->calibrateIdleCurrent();
    page->linkRequest()->tick();
    ASSERT_TRUE(waitUntil([&] { return !page->linkRequest()->busy(); }));
    ASSERT_EQ(prompter.history().size(), 1u);
    // Which request, why it failed, what to do.
    EXPECT_EQ(lastMessage(), "Failed to communicate with BMS, unable to enter setup mode!\n\nIDLE current: the board "
                             "refused the request. The board does not accept this request: check the values or "
                             "password entered and the board's state, then try again.");
    EXPECT_EQ(prompter.history()[0].caption, "Error");
}

// The whole path as a technician takes it: monitoring shows the board's readings on the
// calibration tab, the references go to the board while monitoring goes on, and the next
// refreshes show the board reading them.
class CalibrationPageWindowTest : public test::WindowTest {};

TEST_F(CalibrationPageWindowTest, CalibratesWhileMonitoringAndTheBoardReadsTheReferences)
{
    ASSERT_TRUE(startBoard({"--cells", "13", "--sensors", "4"}, 7));
    openWindow();
    window->setLanguage(Language::TraditionalChinese);
    CalibrationPage* page = window->calibrationPage();

    window->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !page->cellLiveField(13)->text().isEmpty(); }));
    EXPECT_TRUE(page->cellLiveField(1)->text().endsWith("mV"));
    EXPECT_EQ(page->cellLiveField(14)->text(), "");
    EXPECT_TRUE(page->sensorLiveField(4)->text().endsWith("C"));
    EXPECT_EQ(page->sensorLiveField(5)->text(), "");
    EXPECT_FALSE(page->actualCurrentField()->text().isEmpty());

    page->cellTargetField(3)->setText("3312");
    page->cellTargetField(11)->setText("3401");
    page->sensorTargetField(2)->setText("-10.5");
    page->calibrateButton()->click();
    EXPECT_FALSE(page->calibrateButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty(); }));
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Prompt");
    EXPECT_EQ(prompter.history()[0].text, tr("校準成功！"));
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Information);
    ASSERT_TRUE(waitUntil([&] { return page->calibrateButton()->isEnabled(); }));

    // The pack keeps moving a little after the calibration.
    auto number = [](QLineEdit* field, const char* unit) {
        QString t = field->text();
        t.chop(static_cast<int>(std::strlen(unit)));
        return t.toDouble();
    };
    // (Uncalibrated, the simulated cells read above 3600 mV and the sensors above 20 C.)
    int seen = 0;
    QObject::connect(window.get(), &MainWindow::packRefreshed, [&] { ++seen; });
    ASSERT_TRUE(waitUntil([&] { return seen >= 1; }));
    EXPECT_NEAR(number(page->cellLiveField(3), "mV"), 3312, 30);
    EXPECT_NEAR(number(page->cellLiveField(11), "mV"), 3401, 30);
    EXPECT_NEAR(number(page->sensorLiveField(2), "C"), -10.5, 2.0);
    EXPECT_TRUE(window->scanning());
}

// The calibration tab is the widest page; the window holding it must fit a 1366 x 768
// screen (with room for a title bar and a task bar) in every language.
// The calibration tab is the widest page: with the window at its minimum size every label,
// button and group title of the page still gets the room its text needs (the page scrolls).
TEST_F(CalibrationPageWindowTest, TheMainWindowAtItsMinimumLeavesThePageItsRoomInEveryLanguage)
{
    MainWindow& main = openWindow();
    for (Language language : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English}) {
        main.setLanguage(language);
        const QSize needed = main.minimumSizeHint().expandedTo(main.minimumSize());
        EXPECT_LE(needed.width(), 1024) << static_cast<int>(language);
        EXPECT_LE(needed.height(), 600 - 40 - 32) << static_cast<int>(language);
        // Every label, button and group title of the page gets the room its text needs.
        main.resize(needed);
        main.show();
        main.tabControl()->setCurrentIndex(MainWindow::CalibrationTab);
        runEventsFor(50);
        for (QPushButton* b : main.calibrationPage()->findChildren<QPushButton*>())
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        for (QLabel* l : main.calibrationPage()->findChildren<QLabel*>())
            EXPECT_GE(l->width(), l->minimumSizeHint().width()) << l->text().toStdString();
        main.hide();
    }
    main.setLanguage(Language::English);
    EXPECT_EQ(main.calibrationPage()->calibrateButton()->text(), "Ca&libration");
    EXPECT_EQ(main.calibrationPage()->findChildren<QGroupBox*>().at(0)->title(), "&Voltage temperature calibration");
    EXPECT_EQ(main.calibrationPage()->cellTargetField(3)->accessibleName(), "Cell3 target");
}

} // namespace
} // namespace kvtt
