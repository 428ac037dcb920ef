/*
 * Runs the main window through its buttons, ticks and dialogs, against a board the fixture starts
 * or with no port at all. The WindowTest fixture supplies the context, a Prompter in Record mode,
 * a scratch folder, the settings path and statusTexts, which the tests search for the status
 * line's texts. Monitoring cycles run on a worker, so the tests wait on status texts, field values
 * or workerDone() rather than fixed sleeps, and a test that scans ends by stopping and waiting for
 * the worker. Log and firmware file choosers are replaced with lambdas, and modal dialogs are
 * answered from timers that fire inside their event loops.
 */
#include "app/CommSettingsDialog.h"
#include "app/MainWindow.h"
#include "app/SettingsFile.h"
#include "common/FileKind.h"
#include "calibration/CalibrationPage.h"
#include "upgrade/UpgradeDialog.h"
#include "monitor/PackInfoPage.h"
#include "trend/TrendPage.h"
#include "widgets/BatteryGauge.h"
#include "widgets/PageTabControl.h"
#include "widgets/Prompter.h"

#include "gui/GuiWait.h"
#include "gui/QtApp.h"
#include "gui/WindowFixture.h"

#include <QApplication>
#include <QCursor>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>

#include <filesystem>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <atomic>
#include <fstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kvtt {
namespace {

using test::runEventsFor;
using test::waitUntil;

QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

class MainWindowTest : public test::WindowTest {
protected:
    // Reads a pack info field's current text, which a cycle rewrites when it reads the board.
    QString field(MonitorText::Field f) { return window->packInfoPage()->field(f)->text(); }
};

TEST_F(MainWindowTest, OpensTitledWithItsTabsAndNoPortConfigured)
{
    openWindow();
    EXPECT_EQ(window->windowTitle(), "KVTTools V1.A-20180514");
    ASSERT_EQ(window->tabControl()->count(), 5);
    // The calibration label keeps its inner spaces and its trailing space, since the comparison is
    // exact.
    const char* tabs[] = {"电池信息", "参数设置", "校    准 ", "其他功能", "趋势"};
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(window->tabControl()->tabText(t), tr(tabs[t]));
    EXPECT_EQ(window->tabControl()->currentIndex(), 0);

    EXPECT_EQ(context.language, Language::SimplifiedChinese);
    EXPECT_TRUE(window->languageButton(Language::SimplifiedChinese)->isChecked());
    EXPECT_EQ(window->settingsLine()->text(), tr("无有效串口!"));
    EXPECT_EQ(window->statusLine()->text(), tr("未连接!"));
    EXPECT_TRUE(window->stopButton()->isHidden());
    EXPECT_FALSE(window->startButton()->isHidden());
    EXPECT_FALSE(window->saveDataBox()->isChecked());
    // Only the clock's format is checked, as its value changes with time.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$)").match(window->clockLine()->text()).hasMatch());
}

TEST_F(MainWindowTest, StartedSettingsLineCarriesTheSavedPortAndEnterOrEscDoNotClose)
{
    // The port is given by its COM number, and the line carries it with the saved baud rate; no
    // board needs to answer for the line to show it.
    configurePort(3, 19200);
    openWindow();
    EXPECT_EQ(window->settingsLine()->text(), tr("串口号:COM3,波特率:19200,数据位:8,校验位：0"));

    window->show();
    // Each key goes both to the window and to the pack info page; after the events are processed
    // the window must still be visible.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &press);
        QKeyEvent pressOnPage(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window->packInfoPage(), &pressOnPage);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, StartWithoutAPortRefusesInTheCurrentLanguage)
{
    const std::pair<Language, const char*> cases[] = {
        {Language::SimplifiedChinese, "无有效COM口,请检查串口设置"},
        {Language::TraditionalChinese, "無有效COM口，請檢查串口設定"},
        {Language::English, "There is no valid COM port. Please check the serial port settings"},
    };
    openWindow();
    // The language changes between clicks, and each refusal must come in the language just set
    // while leaving Start shown, CommPort enabled and scanning off.
    for (const auto& [language, text] : cases) {
        prompter.clearHistory();
        window->setLanguage(language);
        window->startButton()->click();
        ASSERT_EQ(prompter.history().size(), 1u);
        EXPECT_EQ(prompter.history()[0].caption, "Error");
        EXPECT_EQ(prompter.history()[0].text, tr(text));
        EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
        EXPECT_FALSE(window->startButton()->isHidden());
        EXPECT_TRUE(window->stopButton()->isHidden());
        EXPECT_TRUE(window->commPortButton()->isEnabled());
        EXPECT_FALSE(window->scanning());
    }
}

TEST_F(MainWindowTest, LanguageSwitchRelabelsTabsButtonsStatusAndSettingsLine)
{
    configurePort(3, 9600);
    openWindow();
    struct Case {
        Language language;
        const char* settings;
        const char* status;
        const char* tabs[5];
        const char* buttons[5]; // CommPort, Start, Stop, Upgrade, Help (with their access keys)
        const char* saveData;
        const char* voltageLabel;
    };
    // After a language switch the settings line carries no parity part, unlike the form shown at
    // start in the test above.
    const Case cases[] = {
        {Language::English, "ComPort:COM3,Baudrate:9600,data length:8", "Not connected!",
         {"PackInfo", "Parameter", "Calibration ", "Other functions", "Trend"},
         {"&CommPort", "&Start", "S&top", "&Upgrade", "&Help"}, "Save &Data", "Voltage:"},
        {Language::TraditionalChinese, "串口號:COM3,波特率:9600,數據比特:8", "未連接!",
         {"電池資訊", "參數設置", "校    準 ", "其他功能", "趨勢"},
         {"通訊口設定(&C)", "開始(&S)", "停止(&T)", "陞級(&U)", "幫助(&H)"}, "保存數據(&D)", "總電壓："},
        {Language::SimplifiedChinese, "串口号:COM3,波特率:9600,数据位:8", "未连接!",
         {"电池信息", "参数设置", "校    准 ", "其他功能", "趋势"},
         {"通讯口设置(&C)", "开始(&S)", "停止(&T)", "升级(&U)", "帮助(&H)"}, "保存数据(&D)", "总电压:"},
    };
    for (const Case& c : cases) {
        // The calibration tab is selected before each switch so that the jump back to the pack
        // info tab can be seen.
        window->tabControl()->setCurrentIndex(MainWindow::CalibrationTab);
        window->languageButton(c.language)->click();
        EXPECT_EQ(context.language, c.language);
        EXPECT_EQ(window->settingsLine()->text(), tr(c.settings));
        EXPECT_EQ(window->statusLine()->text(), tr(c.status));
        for (int t = 0; t < 5; ++t)
            EXPECT_EQ(window->tabControl()->tabText(t), tr(c.tabs[t]));
        EXPECT_EQ(window->tabControl()->currentIndex(), MainWindow::PackInfoTab);
        const QPushButton* buttons[] = {window->commPortButton(), window->startButton(), window->stopButton(),
                                        window->upgradeButton(), window->helpButton()};
        for (int b = 0; b < 5; ++b)
            EXPECT_EQ(buttons[b]->text(), tr(c.buttons[b]));
        EXPECT_EQ(window->saveDataBox()->text(), tr(c.saveData));
        EXPECT_EQ(window->packInfoPage()->fieldLabel(MonitorText::TotalVoltageField)->text(), tr(c.voltageLabel));
    }

    // -1 means no port; setLanguage alone rewrites the settings line, with no dialog involved.
    context.commSettings.portIndex = -1;
    const std::pair<Language, const char*> noPort[] = {
        {Language::SimplifiedChinese, "无有效串口!"}, {Language::TraditionalChinese, "無效串口!"},
        {Language::English, "Invalid serial port!"}};
    for (const auto& [language, text] : noPort) {
        window->setLanguage(language);
        EXPECT_EQ(window->settingsLine()->text(), tr(text));
    }
}

TEST_F(MainWindowTest, StartCycleStopAgainstTheSimulatedBoardWithLogging)
{
    ASSERT_TRUE(startBoard());
    openWindow();

    const std::string logPath = scratch.file("log.xls");
    // The chooser gets the proposed path and returns the scratch log path, so no file dialog
    // opens; the proposal's name must carry the expected prefix and end in .xls.
    window->setLogFileChooser([&](QWidget*, const QString& proposed) {
        const QString name = QFileInfo(proposed).fileName();
        EXPECT_TRUE(name.startsWith(tr("记录数据")) && name.endsWith(".xls")) << proposed.toStdString();
        return QString::fromStdString(logPath);
    });
    window->saveDataBox()->click();
    ASSERT_TRUE(window->dataLog().isOpen());
    // Opening the log writes nothing; the header comes with the first row, as the check at the end
    // shows.
    EXPECT_EQ(test::readWholeFile(logPath), "");

    window->startButton()->click();
    EXPECT_TRUE(window->scanning());
    EXPECT_TRUE(window->startButton()->isHidden());
    EXPECT_FALSE(window->stopButton()->isHidden());
    EXPECT_FALSE(window->commPortButton()->isEnabled());

    // The total voltage field shows 0.0 until a cycle has read the board.
    ASSERT_TRUE(waitUntil([&] { return field(MonitorText::TotalVoltageField) != "0.0"; }));
    EXPECT_EQ(statusTexts.mid(0, 2), QStringList({tr("正在读取设备...."), tr("读取设备成功....")}));
    EXPECT_EQ(window->monitorState(), 40);
    EXPECT_EQ(window->packInfoPage()->cellTable()->rowCount(), 13);
    EXPECT_EQ(field(MonitorText::HardwareInfoField), "KVT-BMS-13S-V2.1");
    EXPECT_EQ(context.packStatus.cellCount, 13);

    // A second cycle follows on the next tick.
    ASSERT_TRUE(waitUntil([&] { return statusTexts.size() >= 4; }));
    EXPECT_EQ(statusTexts.mid(2, 2), QStringList({tr("正在读取设备...."), tr("读取设备成功....")}));
    // Every refresh is kept for the trend curves.
    ASSERT_TRUE(waitUntil([&] { return window->trendPage()->liveData().size() >= 2; }));

    window->stopButton()->click();
    EXPECT_EQ(window->statusLine()->text(), tr("扫描停止!"));
    EXPECT_FALSE(window->scanning());
    EXPECT_TRUE(window->scanStopped());
    EXPECT_FALSE(window->startButton()->isHidden());
    EXPECT_TRUE(window->stopButton()->isHidden());
    EXPECT_TRUE(window->commPortButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
    // After the worker ends, 1.5 s of events must leave the stop text in place.
    runEventsFor(1500); // no further cycle starts
    EXPECT_EQ(window->statusLine()->text(), tr("扫描停止!"));
    EXPECT_TRUE(workerDone());

    // Every refreshed cycle wrote a row after the header.
    const std::string log = test::readWholeFile(logPath);
    // Counts newline characters: the header plus at least two rows, one for each cycle seen above.
    const auto lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_GE(lines, 3);
    // rfind with position 0 can only match at the start, so this checks that the file begins with
    // the header.
    EXPECT_EQ(log.rfind("\xC8\xD5\xC6\xDA(date)\t", 0), 0u) << "GBK header first"; // 日期
    window->saveDataBox()->click();
    // Unticking the box closes the log.
    EXPECT_FALSE(window->dataLog().isOpen());
}

TEST_F(MainWindowTest, ASettingsFileThatIsNoFileIsNeitherWaitedOnNorReplaced)
{
    // A named pipe would hold the window at start until someone wrote into it.
    const test::NamedPipe pipe(scratch.path().string(), "Comfig.ini");
    ASSERT_FALSE(pipe.path().empty());
    // The fixture opens the window with this path, so it is set before openWindow.
    settingsPath = pipe.path();
    openWindow();
    // The settings are read as the window opens; 100 ms of events lets the error reach the
    // prompter's history.
    runEventsFor(100);
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, tr("无法使用设置文件，使用默认设置：\n") + QString::fromStdString(settingsPath) +
                                              tr(" 是命名管道，不是普通文件，无法使用。"));
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
    EXPECT_EQ(window->settingsLine()->text(), tr("无有效串口!"));
    // The window neither waited on the pipe nor replaced it with a regular file.
    EXPECT_EQ(fileKind(settingsPath), FileKind::NamedPipe) << "left as it was";
}

TEST_F(MainWindowTest, ALogFileDeletedWhileLoggingStartsAfreshAndSaysSo)
{
    ASSERT_TRUE(startBoard());
    openWindow();
    const std::string logPath = scratch.file("log.xls");
    window->setLogFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(logPath); });
    window->saveDataBox()->click();
    window->startButton()->click();
    // At least one row is written first, so that the window has a file in use to lose.
    ASSERT_TRUE(waitUntil([&] { return window->dataLog().dataRowsInFile() >= 1; }));
    std::filesystem::remove(logPath);

    ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty(); }));
    window->stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
    EXPECT_EQ(prompter.history()[0].text,
              tr("数据记录文件已被删除或移走，记录在同名的新文件中继续：\n") + QString::fromStdString(logPath));
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Information);
    EXPECT_TRUE(window->saveDataBox()->isChecked()) << "logging goes on";
    // The new file is a log of its own: it starts with the header.
    EXPECT_EQ(test::readWholeFile(logPath).rfind("\xC8\xD5\xC6\xDA(date)\t", 0), 0u);
}

TEST_F(MainWindowTest, StopDuringACycleStillRefreshesButKeepsScanStop)
{
    // Each reply comes 400 ms late, so Stop lands inside the cycle.
    ASSERT_TRUE(startBoard({"--late", "400"}));
    openWindow();

    window->startButton()->click();
    // The reading text shows as the cycle starts, and the board's reply is then still 400 ms away,
    // so Stop lands mid-cycle.
    ASSERT_TRUE(waitUntil([&] { return statusTexts.contains(tr("正在读取设备....")); }));
    EXPECT_FALSE(workerDone());
    window->stopButton()->click();
    EXPECT_EQ(window->statusLine()->text(), tr("扫描停止!"));
    // At Stop nothing has been read yet; the cycle already under way fills the display afterwards.
    EXPECT_EQ(field(MonitorText::TotalVoltageField), "0.0");

    ASSERT_TRUE(waitUntil([&] { return field(MonitorText::TotalVoltageField) != "0.0"; }));
    EXPECT_EQ(window->packInfoPage()->cellTable()->rowCount(), 13);
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
    runEventsFor(1500);
    EXPECT_EQ(window->statusLine()->text(), tr("扫描停止!"));
    // The last status text is still the stop text, so the finishing cycle did not replace it.
    EXPECT_EQ(statusTexts.last(), tr("扫描停止!"));
    EXPECT_EQ(window->monitorState(), 40);
    EXPECT_FALSE(window->scanning());
}

TEST_F(MainWindowTest, BoardAnsweringCellVoltagesButNotBasicInformation)
{
    ASSERT_TRUE(startBoard({"--mute", "0x03"}));
    // Basic values from an earlier cycle.
    context.packStatus.cellCount = 13;
    // Shown below as 12.34: the field gives this value with two decimals.
    context.packStatus.totalVoltage = 1234;
    context.packStatus.cycleCount = 7;
    // Marking basic info as read makes these count as values from an earlier cycle, which a cycle
    // with that register muted must keep.
    markRead(context.packStatus, StatusPart::BasicInfo);
    openWindow();

    window->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return statusTexts.contains(tr("读取设备成功....")); }));
    ASSERT_TRUE(waitUntil([&] { return window->packInfoPage()->cellTable()->rowCount() == 13; }));
    window->stopButton()->click();

    EXPECT_EQ(window->monitorState(), 40);
    // The partial-success text names the part not read, with its register number and the reason.
    EXPECT_TRUE(statusTexts.contains(tr("部分读取成功.... 未读取: 基本信息(0x03): 无应答")))
        << statusTexts.join(QStringLiteral(" | ")).toStdString();
    // The old basic values stay, greyed, saying why and since when; the cells are live.
    const QLineEdit* voltage = window->packInfoPage()->field(MonitorText::TotalVoltageField);
    EXPECT_EQ(voltage->text(), "12.34");
    EXPECT_TRUE(voltage->accessibleDescription().contains(tr("本周期未读取(基本信息(0x03): 无应答)")))
        << voltage->accessibleDescription().toStdString();
    EXPECT_TRUE(voltage->toolTip().contains(tr("秒前")));
    // The stale field's text colour must differ from that of a field read this cycle, which is how
    // the greying is checked.
    EXPECT_NE(voltage->palette().color(QPalette::Text), window->packInfoPage()->field(MonitorText::MaxCellField)->palette().color(QPalette::Text));
    EXPECT_TRUE(window->packInfoPage()->field(MonitorText::MaxCellField)->accessibleDescription().isEmpty());
    EXPECT_FALSE(window->packInfoPage()->gauge()->isEnabled()) << "the state of charge is old too";
    EXPECT_EQ(field(MonitorText::CycleCountField), "7");
    const QTableWidgetItem* first = window->packInfoPage()->cellTable()->item(0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->text(), "0.000");
    // Cell values are scaled by 0.001 and shown with three decimals, so 3300 would read 3.300.
    EXPECT_EQ(first->text(), QString::number(context.packStatus.cellVoltages[0] * 0.001, 'f', 3));
    EXPECT_NE(context.packStatus.cellVoltages[0], 0);
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
}

TEST_F(MainWindowTest, ACycleWithoutBasicInformationOrCellVoltagesLeavesTheDisplays)
{
    ASSERT_TRUE(startBoard({"--mute", "0x03", "0x04"}));
    openWindow();
    const std::string logPath = scratch.file("log.xls");
    window->setLogFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(logPath); });
    window->saveDataBox()->click();
    ASSERT_TRUE(window->dataLog().isOpen());

    window->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return statusTexts.count(tr("正在读取设备....")) >= 2; }));
    window->stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
    runEventsFor(200);

    // Differs from the 40 that the cycles which read something end in.
    EXPECT_EQ(window->monitorState(), 10);
    // The status line says the cycle failed and why.
    EXPECT_TRUE(statusTexts.contains(tr("读取设备失败: 基本信息(0x03): 无应答；单体电压(0x04): 无应答")))
        << statusTexts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(field(MonitorText::HardwareInfoField), "");
    // The table keeps 15 rows rather than the 13 a read cycle gives.
    EXPECT_EQ(window->packInfoPage()->cellTable()->rowCount(), 15);
    // The hardware version that did answer is kept in the pack record.
    EXPECT_EQ(hardwareVersionText(context.packStatus), "KVT-BMS-13S-V2.1");
    // A cycle that refreshed nothing logs nothing.
    EXPECT_EQ(test::readWholeFile(logPath), "");
}

TEST_F(MainWindowTest, TicksAreSkippedWhileTheLinkOrTheLastWorkerIsBusy)
{
    ASSERT_TRUE(startBoard());
    openWindow();

    // Another transaction holds the link.
    context.linkBusy.setLinkBusy();
    // With the link held the tick starts no worker.
    window->monitorTick();
    EXPECT_FALSE(context.lastWorker.running());
    context.linkBusy.clearLinkBusy();

    // Another worker (a parameter read, say) is still running.
    std::atomic<bool> release{false};
    // Polls every 5 ms until released, keeping lastWorker running through the second tick.
    context.lastWorker.start([&] {
        while (!release)
            QThread::msleep(5);
    });
    window->monitorTick();
    // This tick did not claim the link, and the empty status list below shows it started no cycle.
    EXPECT_TRUE(context.linkBusy.isLinkFree());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !context.lastWorker.running(); }));
    runEventsFor(100);
    EXPECT_TRUE(statusTexts.isEmpty());

    // Free again: the next tick starts a cycle.
    window->monitorTick();
    // The cycle's claim on the link shows as soon as the tick returns, before the worker reports
    // anything.
    EXPECT_FALSE(context.linkBusy.isLinkFree());
    ASSERT_TRUE(waitUntil([&] { return statusTexts.contains(tr("读取设备成功....")); }));
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
}

TEST_F(MainWindowTest, ClosingTheWindowDuringACycleOnASilentBoardStopsTheCycleAtOnce)
{
    ASSERT_TRUE(startBoard({"--silent"}));
    openWindow();
    // A tick by hand starts one cycle without pressing Start.
    window->monitorTick();
    ASSERT_TRUE(waitUntil([&] { return statusTexts.contains(tr("正在读取设备....")); }));
    runEventsFor(300); // the cycle now waits on the board's first reply
    ASSERT_TRUE(context.lastWorker.running());

    const auto t0 = std::chrono::steady_clock::now();
    // Destroying the window must stop the worker and free the link within 500 ms, though the board
    // never answers.
    window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_FALSE(context.lastWorker.running());
    EXPECT_TRUE(context.linkBusy.isLinkFree());
    // The port is released: another program can have it.
    SerialPort other;
    // Opening the same device from a new port succeeds only after the window has let go of it.
    EXPECT_TRUE(other.openDevice(board->devicePath(), 9600, OneStopBit));
    runEventsFor(100); // reports posted to the closed window are dropped
}

TEST_F(MainWindowTest, AnUnopenablePortShowsOpenCommportErrorAndScanningGoesOn)
{
    configurePort(200); // nothing published as COM200
    openWindow();
    window->setLanguage(Language::English);
    window->startButton()->click();
    // At least two error texts show that each tick tries the port again instead of ending the
    // scan.
    ASSERT_TRUE(waitUntil([&] { return statusTexts.count("Open Commport error") >= 2; }));
    EXPECT_TRUE(window->scanning());
    EXPECT_EQ(window->monitorState(), 1);
    // The failure goes only to the status line; no message interrupts scanning.
    EXPECT_TRUE(prompter.history().empty());
    window->stopButton()->click();
    EXPECT_EQ(window->statusLine()->text(), "Scan stop!");
}

// Presses a button of the settings dialog once it runs modally.
void pressInSettingsDialog(QPushButton* (CommSettingsDialog::*button)() const, QString* portEntry = nullptr)
{
    // Queued before the caller clicks the button that opens the dialog, so with 0 ms it runs
    // inside the dialog's modal loop. Values are captured by copy because this function returns
    // before the timer fires, and the ASSERT returns only from the lambda.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<CommSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (portEntry)
            *portEntry = dialog->portList()->currentText();
        (dialog->*button)()->click();
    });
}

TEST_F(MainWindowTest, CommPortOkSavesTheChosenPortAndRewritesTheSettingsLine)
{
    ASSERT_TRUE(startBoard({}, BoardCom, false));
    openWindow();
    window->setLanguage(Language::English);
    context.linkBusy.setLinkBusy(); // left claimed; OK frees it when no worker runs

    QString entry;
    // entry receives the port list's selected text before OK is pressed.
    pressInSettingsDialog(&CommSettingsDialog::okButton, &entry);
    window->commPortButton()->click();

    // The list starts on the board's port; BoardCom - 1 is its zero-based index, checked both in
    // memory and in the file OK wrote.
    EXPECT_TRUE(entry.startsWith("COM5")) << entry.toStdString();
    EXPECT_EQ(context.commSettings.portIndex, BoardCom - 1);
    EXPECT_EQ(loadCommSettings(settingsPath).portIndex, BoardCom - 1);
    // The form the dialog's OK writes is the Simplified-Chinese one whatever the language.
    EXPECT_EQ(window->settingsLine()->text(), tr("串口号:COM5,波特率:9600,数据位:8,校验位：0"));
    EXPECT_TRUE(context.linkBusy.isLinkFree());

    window->startButton()->click();
    EXPECT_TRUE(window->scanning());
    // No refusal message now that a port is saved.
    EXPECT_TRUE(prompter.history().empty());
    window->stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
}

TEST_F(MainWindowTest, CommPortCancelKeepsTheFirstPortFoundButWritesNoFile)
{
    ASSERT_TRUE(startBoard({}, BoardCom, false));
    openWindow();
    pressInSettingsDialog(&CommSettingsDialog::cancelButton);
    window->commPortButton()->click();

    EXPECT_EQ(context.commSettings.portIndex, BoardCom - 1);
    EXPECT_FALSE(std::filesystem::exists(settingsPath));
    // Cancel keeps the first port found in memory only, and the line drops the parity part that
    // OK's form carries.
    EXPECT_EQ(window->settingsLine()->text(), tr("串口号:COM5,波特率:9600,数据位:8"));
}

TEST_F(MainWindowTest, SaveDataCancelledOrUnwritableLeavesLoggingOff)
{
    openWindow();
    // An empty path from the chooser counts as cancelling: the box unticks, no log opens and no
    // message shows.
    window->setLogFileChooser([](QWidget*, const QString&) { return QString(); });
    window->saveDataBox()->click();
    EXPECT_FALSE(window->saveDataBox()->isChecked());
    EXPECT_FALSE(window->dataLog().isOpen());
    EXPECT_TRUE(prompter.history().empty());

    // The folder does not exist, so opening the log there fails.
    const std::string unwritable = scratch.file("no-such-folder/log.xls");
    window->setLogFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(unwritable); });
    window->setLanguage(Language::SimplifiedChinese);
    window->saveDataBox()->click();
    EXPECT_FALSE(window->saveDataBox()->isChecked());
    EXPECT_FALSE(window->dataLog().isOpen());
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    // The error text is English although the language is Simplified Chinese.
    EXPECT_EQ(prompter.history()[0].text, "Open file error!");
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
}

TEST_F(MainWindowTest, SaveDataNamesItsFileAndRowsAndAsksInTheFolderUsedLast)
{
    ASSERT_TRUE(startBoard());
    openWindow();
    std::filesystem::create_directories(scratch.file("logs"));
    const QString logPath = QString::fromStdString(scratch.file("logs/pack.xls"));
    QStringList proposals;
    window->setLogFileChooser([&](QWidget*, const QString& proposed) {
        proposals << proposed;
        return logPath;
    });

    window->saveDataBox()->click();
    ASSERT_TRUE(window->dataLog().isOpen());
    EXPECT_EQ(QFileInfo(proposals.at(0)).absolutePath(), QDir::currentPath()) << "at first the working folder";
    // Right after opening, the tooltip names the file and zero rows.
    EXPECT_EQ(window->saveDataBox()->toolTip(), tr("记录文件: %1\n本文件已记录行数: 0").arg(logPath));

    window->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window->dataLog().dataRowsInFile() >= 2; }));
    window->stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
    window->setLanguage(Language::English);
    const int rows = window->dataLog().dataRowsInFile();
    // After the switch the tooltip is English and counts the rows written so far.
    EXPECT_EQ(window->saveDataBox()->toolTip(), QString("Log file: %1\nRows written to this file: %2").arg(logPath).arg(rows));

    window->saveDataBox()->click(); // off
    EXPECT_EQ(window->saveDataBox()->toolTip(), "");
    window->saveDataBox()->click(); // on again: the dialog opens where the last log went
    ASSERT_EQ(proposals.size(), 2);
    EXPECT_EQ(QFileInfo(proposals.at(1)).absolutePath(), QFileInfo(logPath).absolutePath());
    EXPECT_TRUE(prompter.history().empty());

    // The next run too: the folder is kept in the settings file, beside the serial settings.
    window.reset();
    // The reopened window reads the last log folder back from the settings file and proposes it to
    // the chooser.
    openWindow();
    window->setLogFileChooser([&](QWidget*, const QString& proposed) {
        proposals << proposed;
        return QString();
    });
    window->saveDataBox()->click();
    ASSERT_EQ(proposals.size(), 3);
    EXPECT_EQ(QFileInfo(proposals.at(2)).absolutePath(), QFileInfo(logPath).absolutePath());
    EXPECT_EQ(loadCommSettings(settingsPath).portIndex, BoardCom - 1);
    const std::string ini = test::readWholeFile(settingsPath);
    // Both sections, the serial settings and the program's own, are kept in one file.
    EXPECT_NE(ini.find("[SerilSet]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[KVTTools]"), std::string::npos) << ini;
}

TEST_F(MainWindowTest, ALogRowThatCannotBeWrittenStopsLoggingWithOneMessage)
{
    ASSERT_TRUE(startBoard());
    openWindow();
    const std::string folder = scratch.file("stick");
    std::filesystem::create_directories(folder);
    const std::string logPath = folder + "/pack.xls";
    window->setLogFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(logPath); });
    window->saveDataBox()->click();
    window->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window->dataLog().dataRowsInFile() >= 1; }));

    // The medium is pulled out between two rows.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty(); }));
    // The failed row write unticks the box, closes the log and clears its tooltip.
    EXPECT_FALSE(window->saveDataBox()->isChecked());
    EXPECT_FALSE(window->dataLog().isOpen());
    EXPECT_EQ(window->saveDataBox()->toolTip(), "");
    const Prompter::Message message = prompter.history()[0];
    EXPECT_EQ(message.caption, "Error");
    EXPECT_EQ(message.icon, Prompter::Icon::Error);
    EXPECT_EQ(message.text, tr("无法写入数据记录文件，数据记录已停止。\n\n%1\n文件或其文件夹已不存在")
                                .arg(QString::fromStdString(logPath)));

    // Monitoring goes on, without further messages and without the folder coming back.
    const auto shown = statusTexts.count(tr("读取设备成功...."));
    ASSERT_TRUE(waitUntil([&] { return statusTexts.count(tr("读取设备成功....")) >= shown + 2; }));
    EXPECT_TRUE(window->scanning());
    EXPECT_EQ(prompter.history().size(), 1u);
    // Monitoring does not recreate the removed folder.
    EXPECT_FALSE(std::filesystem::exists(folder));
    window->stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
}

// A request that takes longer than a moment shows the busy pointer and what the window waits
// for: first the link (another transaction holds it), then the board's answer.
TEST_F(MainWindowTest, ALongRequestShowsTheBusyPointerAndWhatItWaitsFor)
{
    ASSERT_TRUE(startBoard({"--late", "700"}));
    openWindow(true);
    window->setLanguage(Language::English);
    // True when the application's override cursor has the busy shape.
    auto busyPointer = [] {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    };
    context.linkBusy.setLinkBusy(); // a transaction of someone else's
    window->calibrationPage()->idleButton()->click();
    EXPECT_EQ(window->busyLine()->text(), "") << "not at once: only a wait longer than a moment shows";
    EXPECT_FALSE(busyPointer());
    // Shown only after the wait has lasted longer than a moment, while the link is still held.
    ASSERT_TRUE(waitUntil([&] { return window->busyLine()->text() == "Waiting for the serial port to be free …"; }));
    EXPECT_TRUE(busyPointer());

    context.linkBusy.clearLinkBusy();
    // Freeing the link moves the wait on to the board, whose reply comes 700 ms late.
    ASSERT_TRUE(waitUntil([&] { return window->busyLine()->text() == "Waiting for the board …"; }));
    EXPECT_TRUE(busyPointer());
    // When the answer has come, before its message, the window is back as it was.
    ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty(); }, 30000));
    EXPECT_EQ(window->busyLine()->text(), "");
    EXPECT_FALSE(busyPointer());
    EXPECT_EQ(prompter.history().back().text, "Calibration successful!");
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
}

// Closing the window while a dialog of it downloads firmware: the dialog asks its one question;
// "No" keeps both open and the download going, "Yes" stops it and both close.
TEST_F(MainWindowTest, ClosingTheWindowDuringADownloadAsksTheDialogsOneQuestion)
{
    ASSERT_TRUE(startBoard({"--wire-speed"}));
    openWindow(true);
    window->setLanguage(Language::English);
    const std::string hex = scratch.file("firmware.hex");
    {
        // 12 kB from address 0 in Intel HEX: enough blocks to take a few seconds on the line.
        std::ofstream out(hex, std::ios::binary);
        // 768 records of 16 bytes give 12288 bytes; the last address, 0x2FF0, still fits a
        // record's four hex digits, so no extended address record is needed.
        for (unsigned address = 0; address < 12288; address += 16) {
            // The checksum covers every byte after the colon: the count 16, the two address bytes
            // and record type 0, then the data. For address 0 the data 0, 7, … 105 sum to 840, the
            // total is 856, its low byte 88, and 0x100 - 88 = 168 is written A8.
            unsigned sum = 16 + (address >> 8) + (address & 0xFF);
            char line[64];
            std::snprintf(line, sizeof line, ":10%04X00", address);
            out << line;
            for (int i = 0; i < 16; ++i) {
                // Each data byte is its absolute address times 7, cut to its low byte, so the
                // blocks differ from one another.
                const unsigned byte = (address + static_cast<unsigned>(i)) * 7 & 0xFF;
                sum += byte;
                std::snprintf(line, sizeof line, "%02X", byte);
                out << line;
            }
            std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
            out << line;
        }
        // The end-of-file record closes the image.
        out << ":00000001FF\r\n";
    }
    // A child of the window, and deleted when it closes, so nothing is left for the test to free.
    auto* dialog = new UpgradeDialog(context, context.upgradeChoices, prompter, window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(hex); });
    dialog->show();
    // Browse takes the path from the chooser, then Download starts sending the blocks.
    dialog->browseButton()->click();
    dialog->downloadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->downloading(); }, 5000)) << prompter.history().size();

    EXPECT_FALSE(window->close()); // answered No
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->downloading());
    // The single recorded message is the question, so the close asked nothing else.
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_TRUE(prompter.history()[0].question);
    EXPECT_TRUE(prompter.history()[0].text.startsWith("The firmware is being downloaded.")) << prompter.history()[0].text.toStdString();

    // The next question is answered Yes: the download stops, the window closes, and the worker is
    // already done when close returns.
    prompter.answerNext(true);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(prompter.history().size(), 2u);
    EXPECT_TRUE(workerDone());
}

TEST_F(MainWindowTest, QtsOwnButtonsAndDialogsFollowTheLanguage)
{
    openWindow();
    struct Case {
        Language language;
        const char* ok;
    };
    const Case cases[] = {{Language::English, "OK"}, {Language::TraditionalChinese, "確定"},
                          {Language::SimplifiedChinese, "确定"}};
    for (const Case& c : cases) {
        // Each click also switches Qt's own texts, seen on the OK button of a new message box.
        window->languageButton(c.language)->click();
        QMessageBox box(QMessageBox::Critical, "Error", "text", QMessageBox::Ok);
        EXPECT_EQ(box.button(QMessageBox::Ok)->text(), tr(c.ok));
    }
    {
        QFileDialog dialog;
        // A non-native dialog builds its buttons as Qt widgets, so findChildren can read their
        // texts.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QStringList texts;
        for (const QPushButton* b : dialog.findChildren<QPushButton*>())
            texts << b->text();
        EXPECT_TRUE(texts.contains(tr("保存(&S)")) && texts.contains(tr("取消"))) << texts.join('|').toStdString();
    }

    // The window gone, Qt speaks English again.
    window.reset();
    QMessageBox box(QMessageBox::Critical, "Error", "text", QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "OK");
}

} // namespace
} // namespace kvtt
