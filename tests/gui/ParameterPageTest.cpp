/*
 * Drives the parameter page and its write dialog against a simulated board process and checks what
 * the user sees. The tests cover defaults and entry rules, reading, writing with verification,
 * refusals before a write, saving and opening parameter files, waiting on a busy link, closing the
 * dialog mid-write, relabelling and the main window's fit on a 1024 x 600 screen. Each fixture has
 * a scratch folder, a context on port index 0 at 9600 baud, and a prompter in Record mode whose
 * history holds every message raised. startBoard writes a state file, starts the simulator on it
 * and points the serial port at the simulator's device, and tests read that file back to see what
 * a write stored. Given a fake clock, link-wait timeouts are driven by hand through
 * linkRequest().tick().
 */
#include "app/MainWindow.h"
#include "app/AppContext.h"
#include "params/ParameterFile.h"
#include "params/ParameterPage.h"
#include "params/WriteProgressDialog.h"
#include "widgets/PageTabControl.h"
#include "widgets/LinkRequest.h"
#include "widgets/Prompter.h"
#include "widgets/TextProgressBar.h"

#include "gui/AnsweringPrompter.h"
#include "gui/GuiWait.h"
#include "gui/WindowFixture.h"
#include "gui/MessageText.h"
#include "gui/QtApp.h"
#include "support/FakeClock.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"
#include "support/Platform.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace kvtt {
namespace {

using test::ScratchDir;
using test::SimProcess;
using test::waitUntil;

// Converts UTF-8 literals so that the Chinese texts compare equal to the page's QStrings.
QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

// 31 bytes, the most a board text holds, and a Chinese name in GBK (深圳电池).
const char* const LongName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
// Each byte is two lowercase hex digits, the form the state file's text lines use.
const char* const LongNameHex = "4142434445464748494a4b4c4d4e4f505152535455565758595a3031323334";
const char* const ChineseNameHex = "c9eedbdab5e7b3d8";

class ParameterPageTest : public test::QtTest {
protected:
    // Declared before statePath because members are initialised in declaration order, and
    // statePath is built from the scratch folder.
    ScratchDir scratch;
    AppContext context;
    Prompter prompter{Prompter::Mode::Record};
    // Reaches the page only through openPage(true); otherwise the page is built without it.
    test::FakeClock waitClock;
    std::unique_ptr<ParameterPage> page;
    std::unique_ptr<SimProcess> sim;
    std::string statePath = scratch.file("board.state");

    void SetUp() override
    {
        QtTest::SetUp();
        context.commSettings.portIndex = 0;
        context.commSettings.baudRate = 9600;
    }
    void TearDown() override
    {
        // The page is destroyed first, and only then are the context's workers stopped.
        page.reset();
        context.stopWorkers();
    }

    void openPage(bool fakeWaitClock = false)
    {
        page = fakeWaitClock ? std::make_unique<ParameterPage>(context, prompter, nullptr, waitClock)
                             : std::make_unique<ParameterPage>(context, prompter);
    }
    // A simulated board whose texts are the long manufacturer name and the Chinese device name.
    void startBoard(std::vector<std::string> args = {})
    {
        // The state file is rewritten on every start, so each board begins with the long name at
        // 0xa0 and the Chinese name at 0xa1, whatever an earlier write stored.
        test::writeWholeFile(statePath, std::string("kvtt-sim parameters 1\ntext 0xa0 ") + LongNameHex +
                                            "\ntext 0xa1 " + ChineseNameHex + "\n");
        // --state and its path go in front of any extra flags, such as --wire-speed.
        args.insert(args.begin(), {"--state", statePath});
        sim = std::make_unique<SimProcess>(args);
        // An empty device path means the simulator offered no port, so the test stops before the
        // serial port is pointed at it.
        ASSERT_FALSE(sim->devicePath().empty());
        context.serialPort.setDevicePath(sim->devicePath());
    }

    template <typename T = QLineEdit>
    T* find(const char* name)
    {
        // findChild searches the page's descendants by object name; for a missing control the
        // EXPECT reports the name and the caller gets null.
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* name) { return find(name)->text(); }
    // Typed key by key where a keyboard could type it (the edit's entry rules apply).
    void type(const char* name, const QString& value)
    {
        QLineEdit* e = find(name);
        e->clear();
        // Only all-ASCII text goes through keyClicks; any other text is placed with setText
        // instead of key by key.
        bool ascii = true;
        for (QChar c : value)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(e, value);
        else
            e->setText(value);
    }
    QPushButton* button(const char* name) { return find<QPushButton>(name); }
    bool buttonsEnabled()
    {
        // True only when all four buttons are enabled, which is how the tests see that a running
        // request has locked them.
        for (const char* b : {"read", "write", "saveFile", "openFile"})
            if (!button(b)->isEnabled())
                return false;
        return true;
    }
    bool readAndWait()
    {
        QSignalSpy done(page.get(), &ParameterPage::readFinished);
        button("read")->click();
        // Fails if waitUntil gives up before readFinished, or if the signal's boolean argument is
        // false.
        return waitUntil([&] { return !done.isEmpty(); }) && done.first().first().toBool();
    }
    std::string boardState() { return test::readWholeFile(statePath); }
};

TEST_F(ParameterPageTest, StartsWithItsDefaultsAndRestrictsEntries)
{
    openPage();
    // The date defaults to today and is shown without leading zeros, so each part is compared with
    // QString::number.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(text("year"), QString::number(today.year()));
    EXPECT_EQ(text("month"), QString::number(today.month()));
    EXPECT_EQ(text("day"), QString::number(today.day()));
    EXPECT_EQ(text("CellOverVoltage"), "4250");
    EXPECT_EQ(text("DisLowTemp"), "-10");
    EXPECT_EQ(text("DischargingRate"), "0.1");
    EXPECT_EQ(text("SenseResistor"), "2.5");
    EXPECT_EQ(text("ManufacturerName"), "ABCDEF");
    EXPECT_EQ(text("DeviceName"), "");
    EXPECT_EQ(text("fet_ctrl_time_set"), "30");
    const std::pair<const char*, const char*> lists[] = {
        {"packNumber", "15"},       {"shortCircuit", "78"},     {"shortCircuitDelay", "400"},
        {"scRelease", "5"},         {"underVoltageDelay", "8"}, {"overVoltageDelay", "8"},
        {"overCurrent2", "31"},     {"overCurrent2Delay", "640"},
    };
    for (const auto& [name, shown] : lists)
        EXPECT_EQ(find<QComboBox>(name)->currentText(), shown) << name;
    // scRelease lists 200 entries ending at 199, while packNumber starts at 3.
    EXPECT_EQ(find<QComboBox>("scRelease")->count(), 200);
    EXPECT_EQ(find<QComboBox>("scRelease")->itemText(199), "199");
    EXPECT_EQ(find<QComboBox>("packNumber")->itemText(0), "3");
    // Of these boxes only LOAD_DET starts checked.
    for (const char* box : {"SWITCH_EN", "LOAD_DET", "BAL_EN", "CHG_BAL", "LED_EN", "LED_NUM", "RTC", "NO_LIMIT",
                            "CHG_EN", "NTC1", "NTC8", "doubling"})
        EXPECT_EQ(find<QCheckBox>(box)->isChecked(), std::string_view(box) == "LOAD_DET") << box;
    // The read bar's maximum is 50; a complete read leaves it there.
    EXPECT_EQ(find<QProgressBar>("readProgress")->maximum(), 50);

    // Digits only where the page takes digits only; any text where a sign, a point or a
    // word may stand; the counters cannot be edited; every edit centres its text.
    const std::tuple<const char*, const char*, const char*> entries[] = {
        {"CellOverVoltage", "4a2-5", "425"}, {"year", "20x24", "2024"}, {"CellOVDelay", "1.5", "15"},
        {"ChgLowTemp", "-5", "-5"},          {"DischargingRate", "2.3", "2.3"}, {"CycleCount", "x1", "x1"},
        {"day", "3a", "3a"},                 {"DeviceName", "KVT-13S", "KVT-13S"},
    };
    // Each triple is the field, the typed keys and the text kept. Digit-only fields drop letters,
    // signs and points, so 4a2-5 keeps 425 and 1.5 keeps 15, while free fields keep the text as
    // typed.
    for (const auto& [name, typed, kept] : entries) {
        type(name, tr(typed));
        EXPECT_EQ(text(name), tr(kept)) << name;
    }
    // The board keeps 31 bytes of each text: the fields show them whole, nothing scrolled away.
    for (const char* name : {"ManufacturerName", "DeviceName", "BarCode"}) {
        QLineEdit* edit = find(name);
        // Both texts have 31 characters. After end(false), a point near the left edge must still
        // map to position 0, which holds only if nothing has scrolled out of view.
        edit->setText(name == std::string_view("DeviceName") ? "BMS-16S-2026-0315-00012345-V31" : "2026031500000000000000000012345");
        edit->end(false);
        EXPECT_EQ(edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 4, edit->height() / 2)), 0) << name;
    }
    EXPECT_TRUE(find("count0")->isReadOnly());
    // Every QLineEdit counts here, the read-only counters included.
    for (QLineEdit* e : page->findChildren<QLineEdit*>())
        EXPECT_EQ(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << e->objectName().toStdString();
}

TEST_F(ParameterPageTest, ReadFillsThePageFromTheBoard)
{
    startBoard();
    openPage();
    QSignalSpy done(page.get(), &ParameterPage::readFinished);
    button("read")->click();
    // Checked straight after the click, before the simulator answers, so it sees the buttons
    // locked while the request runs.
    EXPECT_FALSE(buttonsEnabled()) << "no second request while one runs";
    ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }));
    EXPECT_TRUE(done.first().first().toBool());
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(prompter.history().empty());
    // The link must be handed back once the read ends.
    EXPECT_TRUE(context.linkBusy.isLinkFree());

    EXPECT_EQ(text("ManufacturerName"), LongName);
    EXPECT_EQ(page->pageValues().ManufacturerName, LongName);
    EXPECT_EQ(text("DeviceName"), tr("深圳电池"));
    // pageValues keeps the board's raw bytes, the same ones startBoard wrote as ChineseNameHex,
    // while the edit shows the decoded text.
    EXPECT_EQ(page->pageValues().DeviceName, "\xC9\xEE\xDB\xDA\xB5\xE7\xB3\xD8");
    EXPECT_EQ(text("BarCode"), "KVT2403180001");
    EXPECT_EQ(text("year") + "-" + text("month") + "-" + text("day"), "2024-3-18");
    EXPECT_EQ(text("ChgLowTemp"), "-1");
    EXPECT_EQ(text("OverDisCurrent"), "10000");
    // Eleven counters, count0 to count10, filled from the board.
    const char* counts[] = {"3", "5", "2", "1", "4", "0", "1", "0", "2", "0", "1"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(text(("count" + std::to_string(i)).c_str()), counts[i]) << i;
    EXPECT_EQ(find<QProgressBar>("readProgress")->value(), 50);
    // What a screen reader finds: the edits by their row labels, the bar and the counters by value.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(find<QProgressBar>("readProgress"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->valueInterface(), nullptr);
    // The bar's accessible value matches its displayed value of 50.
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 50);
    QAccessibleInterface* counter = QAccessible::queryAccessibleInterface(find("count0"));
    // The counter is named by its row label, and its accessible value is its text.
    EXPECT_EQ(counter->text(QAccessible::Name), tr("短路次数"));
    EXPECT_EQ(counter->text(QAccessible::Value), "3");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find("DeviceName"))->text(QAccessible::Name), tr("设备型号"));

    // A board that stops answering part-way: the read error, and the page keeps its values.
    type("CellOverVoltage", "4321");
    // The new simulator gets no state file and refuses at register 0x25, where the expected
    // message says the read stopped. The typed 4321 and the earlier values must stay on the page.
    sim = std::make_unique<SimProcess>(std::vector<std::string>{"--refuse", "0x25"});
    context.serialPort.setDevicePath(sim->devicePath());
    EXPECT_FALSE(readAndWait());
    ASSERT_EQ(prompter.history().size(), 1u);
    // A failed read raises exactly one message, captioned Prompt, with the question icon.
    EXPECT_EQ(prompter.history()[0].caption, "Prompt");
    // Below the system's message: where the read stopped, what it left the board in, why and
    // what to do.
    EXPECT_EQ(prompter.history()[0].text,
              tr("读取参数错误！请重试\n\n读取参数在寄存器0x25处中止，已要求板子退出设置模式。\n"
                 "读取参数：保护板拒绝了请求。保护板不接受这个请求：请检查输入的数值或密码，以及保护板的状态，然后重试。"));
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Question);
    EXPECT_EQ(text("CellOverVoltage"), "4321");
    EXPECT_EQ(text("ManufacturerName"), LongName);

    // A port that cannot be opened: its own message first.
    prompter.clearHistory();
    // The port message names COM1 for port index 0 and the device path in brackets. The generic
    // read error follows without an added paragraph.
    context.serialPort.setDevicePath(scratch.file("no-such-device"));
    EXPECT_FALSE(readAndWait());
    ASSERT_EQ(prompter.history().size(), 2u);
    EXPECT_EQ(prompter.history()[0].text,
              tr("打开串口失败，请重试！\n\nCOM1 (%1) 不存在：USB转串口适配器没有插上，或已被拔出。"
                 "请插上适配器后重试，或在“通讯口设置”中选择另一个串口。")
                  .arg(QString::fromStdString(scratch.file("no-such-device"))));
    EXPECT_EQ(prompter.history()[1].text, tr("读取参数错误！请重试"));
    // A failed open still re-enables all four buttons.
    EXPECT_TRUE(buttonsEnabled());
}

TEST_F(ParameterPageTest, WriteSendsWhatWasTypedAndReadsItBack)
{
    startBoard();
    openPage();
    ASSERT_TRUE(readAndWait());
    type("DischargingRate", "2.3");
    type("CellOverVoltage", "4300");
    bool ran = false;
    // The page passes its write dialog to this runner, and the test shows it, waits for
    // writeFinished and ends it with OK, all before click() returns. OK is hidden until the
    // verified write succeeds, and the error button stays hidden.
    page->setWriteDialogRunner([&](WriteProgressDialog& dialog) {
        ran = true;
        EXPECT_EQ(dialog.windowTitle(), tr("参数写入"));
        EXPECT_TRUE(dialog.verifyBox()->isChecked());
        QSignalSpy finished(&dialog, &WriteProgressDialog::writeFinished);
        dialog.show();
        EXPECT_TRUE(dialog.okButton()->isHidden());
        EXPECT_TRUE(dialog.errorButton()->isHidden());
        ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
        EXPECT_TRUE(finished.first().first().toBool());
        EXPECT_FALSE(dialog.okButton()->isHidden());
        EXPECT_TRUE(dialog.errorButton()->isHidden());
        // The write bar also ends at 50.
        EXPECT_EQ(dialog.progressBar()->value(), 50);
        EXPECT_EQ(dialog.resultText(), tr("校验：板子上的参数与写入的一致。"));
        dialog.okButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    });
    button("write")->click();
    // click() returns only after the runner has run, so ran is already set here.
    EXPECT_TRUE(ran);
    const std::string state = boardState();
    // 2.3 is stored as 23 at 0x14 and 4300 at 0x24, and the device name read from the board goes
    // back unchanged at 0xa1.
    EXPECT_NE(state.find("word 0x14 23\n"), std::string::npos) << state;
    EXPECT_NE(state.find("word 0x24 4300\n"), std::string::npos) << state;
    EXPECT_NE(state.find(std::string("text 0xa1 ") + ChineseNameHex + "\n"), std::string::npos) << state;
    EXPECT_EQ(page->parameterSet().DischargingRate, 23u);
}

TEST_F(ParameterPageTest, RefusedEntriesShowTheirMessageAndSendNothing)
{
    openPage();
    bool ran = false;
    page->setWriteDialogRunner([&](WriteProgressDialog&) { ran = true; });
    struct Case {
        const char* field;
        const char* value;
        const char* caption;
        const char* message;
    };
    // Each case gives the field, its value, and the caption and message expected. Some rules give
    // an empty caption and a closing confirmation, others the Error caption and a one-line reason.
    const Case cases[] = {
        // The default page has no device name: the first rule.
        {"DeviceName", "", "", "设备名称的内容不能为空\n请确认！"},
        {"day", "32", "Error", "生产日期（日）：请输入1到31之间的整数。"},
        {"month", "0", "Error", "生产日期（月）：请输入1到12之间的整数。"},
        {"CycleCount", "abc", "Error", "循环次数：请输入一个整数。"},
        {"ChgLowTemp", "", "Error", "充电低温：请输入一个整数。"},
        {"CellOverVoltage", "4501", "", "单体过压保护值超出正常范围3000~4500mV！\n请确认！"},
        {"DeviceName", "KVT😀", "Error", "设备型号含有板子无法保存的字符（不能用GBK编码）。\n请确认！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A new page per case, so one case's typed values never reach the next.
        openPage();
        page->setWriteDialogRunner([&](WriteProgressDialog&) { ran = true; });
        // Every case except the empty name gets a valid device name first; the empty name is the
        // first rule checked and would hide the message under test.
        if (std::string_view(c.field) != "DeviceName" || *c.value)
            type("DeviceName", "KVT-13S");
        type(c.field, tr(c.value));
        prompter.clearHistory();
        button("write")->click();
        ASSERT_EQ(prompter.history().size(), 1u);
        EXPECT_EQ(prompter.history()[0].caption, c.caption);
        EXPECT_EQ(prompter.history()[0].text, tr(c.message));
        // Every refusal uses the error icon, whatever its caption.
        EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
    }
    // No case reached the write dialog, so nothing was sent.
    EXPECT_FALSE(ran) << "no write dialog after a refusal";

    // In English the rule speaks English.
    context.language = Language::English;
    // A new page again has no device name, so the same first rule refuses the write, now in
    // English.
    openPage();
    prompter.clearHistory();
    button("write")->click();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, "The Deceive name of the device cannot be empty. \n, please confirm!");
}

TEST_F(ParameterPageTest, SavedFileOpensToTheSamePageWithCountersAtZero)
{
    openPage();
    ParameterSet board;
    // The page values are converted to a board set and shown as if read, giving the page a known
    // state with counters and non-default fields.
    ASSERT_TRUE(collectParameters(
        [] {
            PageValues p = defaultPageValues();
            p.DeviceName = "\xC9\xEE\xDB\xDA"; // 深圳
            p.CellOverVoltage = 4300;
            p.ChgLowTemp = -3;
            p.DischargingRate = "2.3";
            p.ntc[2] = true;
            p.doubling = true;
            p.scReleaseIndex = 199;
            return p;
        }(),
        Language::English, board)
                    .ok);
    // These counters appear on the page but are not expected back once the file is opened.
    board.ProtectionCounts = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    page->showParameters(board);
    EXPECT_EQ(text("count3"), "7");
    const PageValues shown = page->pageValues();

    const std::string path = scratch.file("Viz-test.fig");
    // The proposed name is Viz- plus today's date as yyyyMMdd and .fig, in the current folder,
    // because no folder has been used yet.
    page->setSaveFileChooser([&](QWidget*, const QString& proposed) {
        // At first in the working folder.
        EXPECT_EQ(proposed, QDir::current().filePath(QDate::currentDate().toString("'Viz-'yyyyMMdd'.fig'")));
        return QString::fromStdString(path);
    });
    button("saveFile")->click();
    EXPECT_TRUE(prompter.history().empty());
    // The file must begin with its FileCode line, 3838, ending in CR CR LF.
    ASSERT_EQ(test::readWholeFile(path).rfind("  FileCode               3838\r\r\n", 0), 0u);

    // Changes made after saving, which opening the file is expected to undo.
    type("CellOverVoltage", "3900");
    find<QCheckBox>("NTC3")->setChecked(false);
    // Opening starts in the folder the file was saved in (and the settings keep it).
    QString openedIn;
    page->setOpenFileChooser([&](QWidget*, const QString& folder) {
        openedIn = folder;
        return QString::fromStdString(path);
    });
    button("openFile")->click();
    // The chooser is offered the saved file's folder, and the context records it for parameter
    // files.
    EXPECT_EQ(openedIn, QString::fromStdString(scratch.path().string()));
    EXPECT_EQ(context.recentFolders.folder(FolderKind::ParameterFiles), scratch.path().string());
    EXPECT_TRUE(prompter.history().empty());
    PageValues expected = shown;
    expected.counts = {};
    // The opened page equals the page as shown before saving, except that all counters are zero.
    EXPECT_EQ(page->pageValues(), expected);
    EXPECT_EQ(text("DeviceName"), tr("深圳"));
    EXPECT_EQ(text("count3"), "0");
    EXPECT_EQ(text("CellOverVoltage"), "4300");
    EXPECT_TRUE(find<QCheckBox>("NTC3")->isChecked());
    EXPECT_EQ(find<QComboBox>("scRelease")->currentText(), "199");

    // A misspelled key: loaded, and said which keys were missing or unknown.
    std::string misspelled = test::readWholeFile(path);
    // Cutting the last letter from the first CellOverVoltage key, 15 characters long, leaves one
    // unknown key and one missing key.
    misspelled.replace(misspelled.find("CellOverVoltage"), 15, "CellOverVoltag");
    test::writeWholeFile(path, misspelled);
    button("openFile")->click();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Prompt");
    // The fields by the names the page shows, in the page's language, with the file's keys.
    EXPECT_EQ(prompter.history()[0].text, tr("文件已导入，但请注意：\n"
                                             "文件中缺少这些键（其值按0或空处理）：\n  单体过压 (CellOverVoltage)\n"
                                             "文件中有未知的键（已忽略）：\n  CellOverVoltag"));
    // The missing key loads as 0.
    EXPECT_EQ(text("CellOverVoltage"), "0");
    context.language = Language::English;
    prompter.clearHistory();
    // The same file opened in English gives the same report, with the English field name.
    button("openFile")->click();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, "The file was loaded, but note:\n"
                                          "Keys missing from the file (taken as 0 or empty): \n  CellOvp (CellOverVoltage)\n"
                                          "Unknown keys in the file (skipped): \n  CellOverVoltag");
    context.language = Language::SimplifiedChinese;

    // What cannot be opened, saved or replaced, with the message that says so.
    const test::NamedPipe namedPipe(scratch.path().string(), "pipe.fig");
    const std::string pipe = namedPipe.path();
    ASSERT_FALSE(pipe.empty());
    const std::string wrongType = scratch.file("wrong.fig");
    // The same header as a saved file, but with code 3839, one off the expected code, to reach the
    // wrong-type message.
    test::writeWholeFile(wrongType, "  FileCode               3839\r\r\n");
    struct Case {
        std::string path;
        QString message;
    };
    const Case opens[] = {
        {scratch.file("missing.fig"), tr("打开文件错误")},
        {wrongType, tr("文件类型不对，请重试!")},
        {pipe, QString::fromStdString(pipe) + tr(" 是命名管道，不是普通文件，无法使用。")},
    };
    for (const auto& c : opens) {
        prompter.clearHistory();
        page->setOpenFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(c.path); });
        button("openFile")->click();
        ASSERT_EQ(prompter.history().size(), 1u) << c.path;
        EXPECT_EQ(prompter.history()[0].caption, "Error");
        EXPECT_EQ(prompter.history()[0].text, c.message);
    }
    prompter.clearHistory();
    page->setSaveFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(pipe); });
    // The save to the pipe is expected to fail with the English Open File Error line followed by
    // the pipe message.
    type("CellOverVoltage", "4250");
    button("saveFile")->click();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text,
              "Open File Error\n" + QString::fromStdString(pipe) + tr(" 是命名管道，不是普通文件，无法使用。"));
}

TEST_F(ParameterPageTest, ABoardTextWithALineBreakCannotBeSaved)
{
    openPage();
    ParameterSet board;
    PageValues p = defaultPageValues();
    p.DeviceName = "KVT";
    ASSERT_TRUE(collectParameters(p, Language::English, board).ok);
    // setParameterText puts an LF into the bar code, so the page shows a text that the save must
    // refuse.
    setParameterText(board, TextField::BarCode, "AB\nCD");
    page->showParameters(board);
    const std::string path = scratch.file("a.fig");
    page->setSaveFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(path); });
    button("saveFile")->click();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, tr("条形码含有换行符（CR或LF），无法保存到参数文件。\n请确认！"));
    struct stat st {};
    // stat failing shows that no file was created: the refusal comes before anything is written.
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "nothing written";
}

TEST_F(ParameterPageTest, ReadWaitsForABusyLinkAndGivesUpAfter3000Ms)
{
    openPage(true);
    context.linkBusy.setLinkBusy();
    QSignalSpy done(page.get(), &ParameterPage::readFinished);
    button("read")->click();
    EXPECT_FALSE(buttonsEnabled());
    // At exactly 3000 ms the read still waits, and one millisecond later it gives up. Each check
    // needs a tick, because only tick() makes the page look at the clock.
    waitClock.advance(3000);
    page->linkRequest().tick();
    EXPECT_TRUE(prompter.history().empty());
    EXPECT_FALSE(buttonsEnabled());
    waitClock.advance(1);
    page->linkRequest().tick();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Prompt");
    // systemText compares only the first paragraph, so the check holds whatever the page adds
    // below it.
    EXPECT_EQ(test::systemText(prompter.history()[0].text), tr("通讯口被暂用，稍后在重试！"));
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Question);
    EXPECT_TRUE(buttonsEnabled());
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(done.first().first().toBool());
    // Giving up does not clear the busy flag that the test set.
    EXPECT_FALSE(context.linkBusy.isLinkFree()) << "the link belongs to whoever holds it";
}

TEST_F(ParameterPageTest, ReadStartsOnTheFirstTickAfterTheLinkIsFreed)
{
    startBoard();
    openPage(true);
    context.linkBusy.setLinkBusy();
    QSignalSpy done(page.get(), &ParameterPage::readFinished);
    button("read")->click();
    // 2900 ms is inside the 3000 ms limit, so the request is still waiting when the link is freed,
    // and the next tick starts the read.
    waitClock.advance(2900);
    page->linkRequest().tick();
    context.linkBusy.clearLinkBusy();
    page->linkRequest().tick();
    ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }));
    EXPECT_TRUE(done.first().first().toBool());
    EXPECT_EQ(text("DeviceName"), tr("深圳电池"));
}

TEST_F(ParameterPageTest, ClosingTheWriteDialogMidWriteAsksOnceWhatStoppingWouldLeave)
{
    // The board runs with --wire-speed, and the wait below allows the write up to 30000 ms to
    // finish.
    startBoard({"--wire-speed"});
    ParameterSet set;
    PageValues p = defaultPageValues();
    p.DeviceName = "KVT";
    ASSERT_TRUE(collectParameters(p, Language::English, set).ok);
    context.language = Language::English;
    {
        // Answered "No": the write goes on. A second close while the question is up is the
        // same close: one question.
        test::AnsweringPrompter asking;
        WriteProgressDialog dialog(context, asking, set);
        QSignalSpy finished(&dialog, &WriteProgressDialog::writeFinished);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return dialog.workerRunning(); }));
        // whileShown closes the dialog again while the question is up; one entry in asking.shown
        // proves that the second close raised no second question.
        asking.whileShown = [&] { dialog.close(); };
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(asking.shown.size(), 1u);
        const Prompter::Message& question = asking.shown[0];
        EXPECT_TRUE(question.question);
        // Depending on when the close lands, the question says either that nothing is written yet
        // or how many of 51 frames are written.
        EXPECT_TRUE(QRegularExpression("^The parameters are being written. If the write stops now, (nothing is written "
                                       "yet|the board is in setup mode with \\d+ of 51 parameter frames written).*"
                                       "\n\nStop the write and close\\?$",
                                       QRegularExpression::DotMatchesEverythingOption)
                        .match(question.text)
                        .hasMatch())
            << question.text.toStdString();
        ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30000));
        EXPECT_TRUE(finished.first().first().toBool()) << "the write went on to its end";
        EXPECT_FALSE(dialog.okButton()->isHidden());
        // Enter and Esc do nothing here; only the button or the close box ends the dialog.
        QTest::keyClick(dialog.okButton(), Qt::Key_Return);
        QTest::keyClick(dialog.okButton(), Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(asking.shown.size(), 1u) << "no question once the write has ended";
    }
    EXPECT_TRUE(context.linkBusy.isLinkFree());
    {
        // Answered "Yes": the write stops before its next frame and the dialog closes.
        test::AnsweringPrompter asking;
        asking.answer = true;
        WriteProgressDialog dialog(context, asking, set);
        dialog.show();
        // Waiting for progress 5 makes sure some frames are written, so the question must carry
        // the frames-written wording.
        ASSERT_TRUE(waitUntil([&] { return dialog.progressBar()->value() >= 5; }));
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.workerRunning());
        EXPECT_FALSE(context.lastWorker.running());
        EXPECT_TRUE(context.linkBusy.isLinkFree());
        EXPECT_FALSE(context.stopping.requested()) << "the program's other work is not stopped";
        ASSERT_EQ(asking.shown.size(), 1u);
        EXPECT_NE(asking.shown[0].text.indexOf("parameter frames written"), -1) << asking.shown[0].text.toStdString();
        // Events run for 200 ms more, long enough for a late report from the stopped worker to
        // raise a second message if it were not dropped.
        test::runEventsFor(200); // the stopped worker's report is dropped with the dialog
        EXPECT_EQ(asking.shown.size(), 1u);
    }

    // A write that stops: "Error", the register named, and the board left as it says.
    context.language = Language::SimplifiedChinese;
    sim = std::make_unique<SimProcess>(std::vector<std::string>{"--refuse", "0x25"});
    context.serialPort.setDevicePath(sim->devicePath());
    // This failure shows in the dialog's result text rather than as a message: the error button
    // appears, OK stays hidden, and the error button rejects the dialog.
    WriteProgressDialog failing(context, prompter, set);
    QSignalSpy failed(&failing, &WriteProgressDialog::writeFinished);
    failing.show();
    ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }));
    EXPECT_FALSE(failed.first().first().toBool());
    EXPECT_TRUE(failing.okButton()->isHidden());
    EXPECT_FALSE(failing.errorButton()->isHidden());
    EXPECT_EQ(failing.resultText(),
              tr("写入参数在寄存器0x25处中止：之前的寄存器已写入，其余保持原值，板子可能仍在设置模式。\n"
                 "写入参数：保护板拒绝了请求。保护板不接受这个请求：请检查输入的数值或密码，以及保护板的状态，然后重试。"));
    failing.errorButton()->click();
    EXPECT_EQ(failing.result(), QDialog::Rejected);
}

TEST_F(ParameterPageTest, TheWriteDialogGivesUpOnABusyLinkAfter5000Ms)
{
    context.linkBusy.setLinkBusy();
    context.language = Language::English;
    // With an empty set and the fake clock the link stays busy, so nothing is written; the
    // dialog's limit is 5000 ms, against the page's 3000.
    WriteProgressDialog dialog(context, prompter, ParameterSet{}, nullptr, waitClock);
    dialog.show();
    waitClock.advance(5000);
    dialog.linkRequest().tick();
    EXPECT_TRUE(prompter.history().empty());
    waitClock.advance(1);
    dialog.linkRequest().tick();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Prompt");
    EXPECT_EQ(test::systemText(prompter.history()[0].text),
              "communication port is being occupied now, Please try again later.");
    // After giving up, neither the OK nor the error button is shown, and close() still hides the
    // dialog.
    EXPECT_TRUE(dialog.okButton()->isHidden());
    EXPECT_TRUE(dialog.errorButton()->isHidden());
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ParameterPageTest, LanguageSwitchRelabelsTheFieldsButNotTheBoxesUnitsOrLists)
{
    openPage();
    // Returns the text of the label whose buddy is the named edit, or an empty string if no label
    // is.
    auto labelOf = [&](const char* edit) {
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->buddy() == find(edit))
                return l->text();
        return QString();
    };
    struct Expect {
        Language language;
        const char* read;
        const char* cellOvp;
        const char* release;
        const char* basicGroup;
        const char* counter;
    };
    // Each language's expected read button, row label, accessible names, group title and counter
    // label.
    const Expect expects[] = {
        {Language::English, "&Read", "CellOvp", "CellOvp Release", "&Basic protected parameter configuration",
         "SC Count"},
        {Language::TraditionalChinese, "讀取參數(&R)", "單體過壓", "單體過壓釋放電壓", "基本保護參數配置(&B)", "短路次數"},
        {Language::SimplifiedChinese, "读取参数(&R)", "单体过压", "单体过压释放电压", "基本保护参数配置(&B)", "短路次数"},
    };
    for (const auto& e : expects) {
        page->applyLanguageTexts(e.language);
        EXPECT_EQ(button("read")->text(), tr(e.read));
        EXPECT_EQ(labelOf("CellOverVoltage"), tr(e.cellOvp));
        EXPECT_EQ(find("CellOverVoltage")->accessibleName(), tr(e.cellOvp));
        EXPECT_EQ(find("CellOVRelease")->accessibleName(), tr(e.release));
        EXPECT_EQ(labelOf("count0"), tr(e.counter));
        bool groupFound = false;
        for (QGroupBox* g : page->findChildren<QGroupBox*>())
            groupFound = groupFound || g->title() == tr(e.basicGroup);
        EXPECT_TRUE(groupFound) << e.basicGroup;
        // Never relabelled.
        EXPECT_EQ(find<QCheckBox>("SWITCH_EN")->text(), tr("开关功能"));
        EXPECT_EQ(find<QCheckBox>("doubling")->text(), tr("过流及短路保护值翻倍(&G)"));
        EXPECT_EQ(labelOf("fet_ctrl_time_set"), tr("开关控制时间"));
        // Lists are never relabelled; item 3 of shortCircuitDelay is the default 400.
        EXPECT_EQ(find<QComboBox>("shortCircuitDelay")->itemText(3), "400");
    }
    page->applyLanguageTexts(Language::English);
    // packNumber's accessible name and the ChgOCRDelay row label are checked only in English.
    EXPECT_EQ(find<QComboBox>("packNumber")->accessibleName(), "PackNumber");
    EXPECT_EQ(labelOf("ChgOCRDelay"), "ReleaseTime");
}

// Every control and group of the page, in page coordinates (not the inner parts of a control).
std::vector<std::pair<QWidget*, QRect>> leaves(QWidget* page)
{
    std::vector<std::pair<QWidget*, QRect>> out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        // A widget counts only if it would be shown when the page is, and only if it sits directly
        // on the page or in a group box; anything nested deeper is skipped.
        if (!w->isVisibleTo(page) || (parent != page && !qobject_cast<QGroupBox*>(parent)))
            continue;
        out.emplace_back(w, QRect(w->mapTo(page, QPoint(0, 0)), w->size()));
    }
    return out;
}

class ParameterPageWindowTest : public test::WindowTest {};

TEST_F(ParameterPageWindowTest, TheWindowFitsA1024x600ScreenInEveryLanguageWithNothingCutOrOverlapping)
{
    MainWindow& main = openWindow();
    for (Language language : {Language::English, Language::TraditionalChinese, Language::SimplifiedChinese}) {
        SCOPED_TRACE(static_cast<int>(language));
        main.setLanguage(language);
        // The window is resized to its minimum size hint in each language, so the checks measure
        // the smallest layout it asks for.
        main.resize(main.minimumSizeHint());
        main.show();
        main.tabControl()->setCurrentIndex(MainWindow::ParameterTab);
        QApplication::processEvents();
        // Room for a title bar and a task bar on a 1024 x 600 screen; the page scrolls in it.
        EXPECT_LE(main.width(), 1024);
        // frameGeometry includes the window frame, so with 60 pixels added the frame may be at
        // most 540 high.
        EXPECT_LE(main.frameGeometry().height() + 60, 600) << main.height();
        QWidget* shownPage = main.parameterPage();
        const auto parts = leaves(shownPage);
        for (const auto& [w, r] : parts) {
            // A label or button narrower than its size hint would cut its text.
            if (auto* label = qobject_cast<QLabel*>(w)) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
            // Each part must lie wholly inside the page's own rectangle.
            EXPECT_TRUE(shownPage->rect().contains(r)) << w->objectName().toStdString();
        }
        // Each pair is compared once, with i < j. A group box and the controls inside it overlap
        // by design, so pairs where one is the other's ancestor are skipped.
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                if (!parts[i].first->isAncestorOf(parts[j].first) && !parts[j].first->isAncestorOf(parts[i].first)) {
                    EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
                    << parts[i].first->metaObject()->className() << " "
                    << parts[i].first->objectName().toStdString() << " / "
                    << parts[j].first->metaObject()->className() << " " << parts[j].first->objectName().toStdString();
                }
    }
}

} // namespace
} // namespace kvtt
