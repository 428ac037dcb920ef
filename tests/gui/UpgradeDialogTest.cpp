/*
 * Tests the firmware upgrade dialog, mostly against a simulated board process whose serial device
 * path is put into the context. The dialog is built from the context, its remembered upgrade
 * choices (last HEX path, boot baud index, chip), a prompter and a fake clock. The fake clock only
 * drives the wait for a busy link, so its five-second limit is tested without real waiting. A
 * download runs click, checks, wait until the link is free, worker; it ends with one message in
 * the prompter, after which lists and buttons are enabled again. `finished()` treats any first
 * message as that end, so tests clear the history before waiting on it.
 */
#include "app/AppContext.h"
#include "upgrade/UpgradeDialog.h"
#include "widgets/Prompter.h"
#include "widgets/TextProgressBar.h"

#include "gui/AnsweringPrompter.h"
#include "gui/GuiWait.h"
#include "gui/MessageText.h"
#include "gui/QtApp.h"
#include "support/FakeClock.h"
#include "upgrade/HexFixture.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <memory>

namespace kvtt {
namespace {

using test::runEventsFor;
using test::waitUntil;

// Wraps a UTF-8 literal in a QString so expected Chinese texts compare equal; it translates
// nothing.
QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

class UpgradeDialogTest : public test::QtTest {
protected:
    test::TempDir scratch;
    AppContext context;
    Prompter prompter{Prompter::Mode::Record};
    test::FakeClock waitClock;
    std::unique_ptr<UpgradeDialog> dialog;
    QString chosenFile;

    void SetUp() override
    {
        QtTest::SetUp();
        // Port index 0 and 9600 baud are the serial settings every test starts from.
        context.commSettings.portIndex = 0;
        context.commSettings.baudRate = 9600;
    }
    // Destroys the dialog at the end of each test, before the rest of the fixture is torn down.
    void TearDown() override { dialog.reset(); }

    void openDialog()
    {
        // The dialog gets `context.upgradeChoices` itself, so what it remembers is visible there
        // and the next `openDialog` starts from it.
        dialog = std::make_unique<UpgradeDialog>(context, context.upgradeChoices, prompter, nullptr, waitClock);
        // Browsing returns whatever `chosenFile` holds, ignoring the folder the dialog offers.
        dialog->setFileChooser([this](QWidget*, const QString&) { return chosenFile; });
        dialog->show();
    }

    // A HEX file of `size` random bytes from address 0.
    std::string firmwareFile(std::size_t size, test::HexBytes* data = nullptr)
    {
        // Seed 7 gives the same bytes on every call, and each call overwrites the same
        // `firmware.hex`.
        const auto bytes = test::randomBytes(size, 7);
        const std::string path = scratch.file("firmware.hex");
        test::writeFile(path, test::hexImage(bytes, 0));
        if (data)
            *data = bytes;
        return path;
    }

    void chooseFile(const std::string& path)
    {
        chosenFile = QString::fromStdString(path);
        // The path goes in through the Browse button, so the dialog takes it as the user's choice
        // and stores it.
        dialog->browseButton()->click();
    }

    // True only when both lists are enabled.
    bool combosEnabled() const { return dialog->baudList()->isEnabled() && dialog->chipList()->isEnabled(); }
    bool buttonsEnabled() const
    {
        return dialog->browseButton()->isEnabled() && dialog->downloadButton()->isEnabled();
    }
    bool finished() const { return !prompter.history().empty(); }
};

TEST_F(UpgradeDialogTest, LabelsFollowTheLanguageAndTheTitleDoesNot)
{
    struct Case {
        Language language;
        const char* labels[4]; // baud rate, chip type, path, time (with their access keys)
        const char* download;
    };
    const Case cases[] = {
        {Language::SimplifiedChinese, {"波特率(&B)", "芯片类型(&C)", "路径(&P)", "下载时间"}, "下载(&D)"},
        {Language::TraditionalChinese, {"波特率(&B)", "芯片類型(&C)", "路徑(&P)", "下載時間"}, "下載(&D)"},
        {Language::English, {"&baud rate", "&chip type", "&Path", "Time"}, "&DownLoad"},
    };
    for (const Case& c : cases) {
        context.language = c.language;
        openDialog();
        // The title stays the same text in every language.
        EXPECT_EQ(dialog->windowTitle(), tr("升级"));
        const QLabel* labels[] = {dialog->baudLabel(), dialog->chipLabel(), dialog->pathLabel(),
                                  dialog->timeLabel()};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(labels[i]->text(), tr(c.labels[i]));
        EXPECT_EQ(dialog->downloadButton()->text(), tr(c.download));
    }
    // These item lists come from the last dialog opened, the English one.
    QStringList baudItems, chipItems;
    for (int i = 0; i < dialog->baudList()->count(); ++i)
        baudItems << dialog->baudList()->itemText(i);
    for (int i = 0; i < dialog->chipList()->count(); ++i)
        chipItems << dialog->chipList()->itemText(i);
    EXPECT_EQ(baudItems, QStringList({"9600", "19200", "38400"}));
    EXPECT_EQ(chipItems, QStringList({"AVR", "STM8", "STM32"}));
    EXPECT_EQ(dialog->progressBar()->barColour(), QColor(26, 255, 26));
    // First opening: 38400, AVR, no file.
    EXPECT_EQ(dialog->baudList()->currentIndex(), 2);
    EXPECT_EQ(dialog->chipList()->currentIndex(), 0);
    EXPECT_TRUE(dialog->pathEdit()->text().isEmpty());
    EXPECT_TRUE(dialog->pathEdit()->isReadOnly());
}

TEST_F(UpgradeDialogTest, EnterAndEscDoNotCloseItButTheCloseButtonDoesWhenIdle)
{
    openDialog();
    // Each key goes both to the dialog and to the Download button; none closes the dialog or
    // starts anything, so the history stays empty.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.get(), &press);
        QKeyEvent onButton(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog->downloadButton(), &onButton);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(prompter.history().empty());
    // When idle, `close()` succeeds with no question.
    EXPECT_TRUE(dialog->close());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(UpgradeDialogTest, RefusedChecksShowTheirMessageAndStartNothing)
{
    struct Case {
        Language language;
        const char* file;  // "" none chosen, "missing", "firmware"
        int chip;
        const char* caption;
        const char* text;
        bool choicesKept;
    };
    const Case cases[] = {
        {Language::English, "", 1, "Error", "The file path is empty. Please select the HEX file!", false},
        {Language::SimplifiedChinese, "firmware", 2, "Error", "目前暂时不支持此IC!", true},
        {Language::TraditionalChinese, "missing", 1, "錯誤", "打開文件錯誤！", true},
    };
    for (const Case& c : cases) {
        // The choices are reset per case so that, with no file named, the defaults (index 2, chip
        // 0) can be seen to stay.
        context.upgradeChoices = {};
        context.language = c.language;
        prompter.clearHistory();
        openDialog();
        // "missing" names a scratch file that is never written.
        const std::string file = std::string(c.file) == "firmware" ? firmwareFile(500)
                                 : std::string(c.file) == "missing" ? scratch.file("gone.hex")
                                                                    : std::string();
        if (!file.empty())
            chooseFile(file);
        dialog->baudList()->setCurrentIndex(0);
        dialog->chipList()->setCurrentIndex(c.chip);
        dialog->downloadButton()->click();

        ASSERT_EQ(prompter.history().size(), 1u) << c.text;
        EXPECT_EQ(prompter.history()[0].caption, tr(c.caption));
        EXPECT_EQ(prompter.history()[0].text, tr(c.text));
        EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
        // A refused check neither waits for the link nor takes it, and leaves every control
        // enabled.
        EXPECT_FALSE(dialog->waitingForLink());
        EXPECT_TRUE(combosEnabled() && buttonsEnabled());
        EXPECT_TRUE(context.linkBusy.isLinkFree());
        // The lists' choices are taken once a file is named, whatever the checks say.
        EXPECT_EQ(context.upgradeChoices.bootBaudIndex, c.choicesKept ? 0 : 2) << c.text;
        EXPECT_EQ(static_cast<int>(context.upgradeChoices.chip), c.choicesKept ? c.chip : 0) << c.text;
    }
}

TEST_F(UpgradeDialogTest, DownloadIntoTheSimulatedBoardGoingOnWhenAClosingIsDeclined)
{
    const std::string flashed = scratch.file("flashed.bin");
    // The simulated board writes what it was flashed with to `flashed`, for the comparison after
    // the download.
    test::SimProcess sim({"--image-out", flashed});
    ASSERT_FALSE(sim.devicePath().empty());
    context.serialPort.setDevicePath(sim.devicePath());
    context.language = Language::English;
    test::HexBytes data;
    const std::string file = firmwareFile(2500, &data); // 20 blocks: a few seconds at 38400

    openDialog();
    chooseFile(file);
    EXPECT_EQ(dialog->pathEdit()->text(), QString::fromStdString(file));
    dialog->downloadButton()->click();
    // The link is free: the first tick of the wait starts the worker.
    ASSERT_TRUE(waitUntil([&] { return dialog->downloading(); }, 2000));
    EXPECT_FALSE(combosEnabled());
    EXPECT_FALSE(dialog->browseButton()->isEnabled() || dialog->downloadButton()->isEnabled());
    EXPECT_FALSE(context.linkBusy.isLinkFree());
    // The seconds counter is right-aligned in a fixed width and starts at zero.
    EXPECT_EQ(dialog->secondsLabel()->text(), "   0 S");

    // Closing (title-bar button, or a reject) asks what stopping now would leave the board in;
    // "No" (the recording prompter's answer) lets the download go on.
    EXPECT_FALSE(dialog->close());
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(prompter.history().size(), 2u);
    for (const auto& message : prompter.history()) {
        EXPECT_TRUE(message.question);
        EXPECT_TRUE(message.text.startsWith("The firmware is being downloaded. If the download stops now, the board "))
            << message.text.toStdString();
        EXPECT_TRUE(message.text.endsWith("\n\nStop the download and close?")) << message.text.toStdString();
    }
    prompter.clearHistory();

    // The counter ticks once a second while downloading.
    ASSERT_TRUE(waitUntil([&] { return dialog->secondsLabel()->text() == "   1 S"; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return finished(); }, 60000));
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "OK");
    EXPECT_EQ(prompter.history()[0].text, "Upgrade success!");
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Information);
    EXPECT_EQ(dialog->progressBar()->value(), 100);
    EXPECT_TRUE(combosEnabled() && buttonsEnabled());
    EXPECT_FALSE(dialog->downloading());
    // The seconds stay as they were when the download ended.
    const QString seconds = dialog->secondsLabel()->text();
    EXPECT_NE(seconds, "   0 S");
    // After more than a second of events, the counter must not have moved.
    runEventsFor(1100);
    EXPECT_EQ(dialog->secondsLabel()->text(), seconds);
    // The link is freed and the worker ends shortly after the message, so this is waited for.
    EXPECT_TRUE(waitUntil([&] { return context.linkBusy.isLinkFree() && !context.lastWorker.running(); }, 2000));

    sim.stop();
    // Expected image: 0x7800 bytes of 0xFF with the file's data copied over its start; compared
    // whole.
    std::string expected(0x7800, '\xFF');
    std::copy(data.begin(), data.end(), expected.begin());
    EXPECT_TRUE(test::readFile(flashed) == expected) << "the flashed image differs from the file";

    // The next opening starts from the same file, baud rate and chip.
    EXPECT_TRUE(dialog->close());
    openDialog();
    EXPECT_EQ(dialog->pathEdit()->text(), QString::fromStdString(file));
    EXPECT_EQ(dialog->baudList()->currentIndex(), 2);
    EXPECT_EQ(dialog->chipList()->currentIndex(), 0);
}

TEST_F(UpgradeDialogTest, ClosingMidDownloadAsksOnceAndYesStopsItLeavingTheBoardInItsBootLoader)
{
    const std::string flashed = scratch.file("flashed.bin");
    const std::string status = scratch.file("board.status");
    test::SimProcess sim({"--image-out", flashed, "--wire-speed", "--status-file", status});
    ASSERT_FALSE(sim.devicePath().empty());
    context.serialPort.setDevicePath(sim.devicePath());
    context.language = Language::English;
    // This prompter answers Yes, and runs `whileShown` while its question is up.
    test::AnsweringPrompter asking;
    asking.answer = true;
    dialog = std::make_unique<UpgradeDialog>(context, context.upgradeChoices, asking, nullptr, waitClock);
    // Each browse writes a new 20000-byte firmware file and returns its path.
    dialog->setFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(firmwareFile(20000)); });
    dialog->show();
    dialog->browseButton()->click();
    dialog->downloadButton()->click();
    // Waiting for 15 % makes sure some blocks are written, so the question reports a partial
    // count.
    ASSERT_TRUE(waitUntil([&] { return dialog->progressBar()->value() >= 15; }, 30000));

    // The close button pressed again while the question is up: still one question.
    asking.whileShown = [&] { dialog->close(); };
    // The nested `close()` runs while the question is up and must not ask again. Yes then stops
    // the worker, frees the link, hides the dialog and leaves no stop request pending.
    dialog->close();
    ASSERT_EQ(asking.shown.size(), 1u);
    EXPECT_TRUE(QRegularExpression("^The firmware is being downloaded. If the download stops now, the board is in its "
                                   "boot loader with \\d+ of \\d+ blocks written: .*Stop the download and close\\?$",
                                   QRegularExpression::DotMatchesEverythingOption)
                    .match(asking.shown[0].text)
                    .hasMatch())
        << asking.shown[0].text.toStdString();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->downloading());
    EXPECT_FALSE(context.lastWorker.running());
    EXPECT_TRUE(context.linkBusy.isLinkFree());
    EXPECT_FALSE(context.stopping.requested());
    // Events run after the stop must deliver no late result from the worker.
    runEventsFor(300);
    EXPECT_EQ(asking.shown.size(), 1u) << "no upgrade message after the stop";
    // The board's status file records that it was left in its boot loader.
    EXPECT_NE(test::readFile(status).find("bootLoader=1"), std::string::npos) << test::readFile(status);
}

TEST_F(UpgradeDialogTest, BrowsingStartsInTheFolderAHexFileCameFromLast)
{
    // The folder remembered in the settings is where the first browse starts.
    context.recentFolders.set(FolderKind::HexFiles, "/srv/firmware"); // from the settings file
    openDialog();
    QStringList offered;
    const std::string file = firmwareFile(300);
    // File dialogs answer with forward slashes; the dialog shows and keeps the system's form.
    dialog->setFileChooser([&](QWidget*, const QString& current) {
        offered << current;
        return QDir::fromNativeSeparators(QString::fromStdString(file));
    });
    dialog->browseButton()->click();
    EXPECT_EQ(dialog->pathEdit()->text(), QString::fromStdString(file));
    dialog->browseButton()->click();
    // The second browse starts from the file chosen the first time.
    EXPECT_EQ(offered, QStringList({"/srv/firmware", QString::fromStdString(file)}));
    // The chosen file's folder replaces the remembered HEX folder.
    EXPECT_EQ(context.recentFolders.folder(FolderKind::HexFiles), scratch.path().string());
    EXPECT_EQ(context.upgradeChoices.lastHexPath, file);
}

TEST_F(UpgradeDialogTest, ABusyLinkGivesUpAfterFiveSecondsLeavingTheListsDisabledUntilADownloadEnds)
{
    // No board on the configured port: once the link is free the download cannot open it.
    context.serialPort.setDevicePath(scratch.file("no-such-device"));
    const std::string file = firmwareFile(300);
    // Preset choices appear when the dialog opens.
    context.upgradeChoices.lastHexPath = file;
    context.upgradeChoices.bootBaudIndex = 1;
    context.upgradeChoices.chip = ChipType::AVR;
    openDialog();
    EXPECT_EQ(dialog->pathEdit()->text(), QString::fromStdString(file));
    EXPECT_EQ(dialog->baudList()->currentIndex(), 1);

    // The link is held, so the click only starts waiting, with every list and button disabled.
    context.linkBusy.setLinkBusy(); // a monitoring cycle holds the link
    dialog->downloadButton()->click();
    EXPECT_TRUE(dialog->waitingForLink());
    EXPECT_FALSE(combosEnabled() || buttonsEnabled());
    // At exactly 5000 ms it still waits; one more millisecond makes it give up.
    waitClock.advance(5000);
    runEventsFor(100);
    EXPECT_TRUE(dialog->waitingForLink());
    EXPECT_TRUE(prompter.history().empty());

    waitClock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return finished(); }, 2000));
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, tr("错误"));
    EXPECT_EQ(test::systemText(prompter.history()[0].text), tr("通讯端口被占用，请稍后重试."));
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Question);
    EXPECT_FALSE(dialog->waitingForLink());
    EXPECT_FALSE(dialog->downloading());
    EXPECT_TRUE(buttonsEnabled());
    // After giving up the buttons come back but the lists stay disabled until a download ends.
    EXPECT_FALSE(dialog->baudList()->isEnabled() || dialog->chipList()->isEnabled());
    // The dialog did not take the link, so it leaves it busy.
    EXPECT_FALSE(context.linkBusy.isLinkFree()); // never the dialog's to release

    // Once the link is free the download starts at the next tick; its end gives the lists back.
    prompter.clearHistory();
    context.linkBusy.clearLinkBusy();
    // With the link free the download starts at the next tick and ends with the open error, which
    // gives the lists back.
    dialog->downloadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return finished(); }, 5000));
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    EXPECT_TRUE(prompter.history()[0].text.startsWith(tr("打开设备失败!\n\nCOM1 (")));
    EXPECT_TRUE(prompter.history()[0].text.endsWith(tr(") 不存在：USB转串口适配器没有插上，或已被拔出。"
                                                       "请插上适配器后重试，或在“通讯口设置”中选择另一个串口。")));
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
    EXPECT_TRUE(combosEnabled() && buttonsEnabled());
    EXPECT_TRUE(waitUntil([&] { return context.linkBusy.isLinkFree(); }, 2000));
}

TEST_F(UpgradeDialogTest, ARefusedBlockFailsTheUpgradeWithTheBarWhereItStopped)
{
    // Block 2 is refused on each of its three tries; blocks 0 and 1 went in.
    test::SimProcess sim({"--refuse-block", "2", "2", "2"});
    ASSERT_FALSE(sim.devicePath().empty());
    context.serialPort.setDevicePath(sim.devicePath());
    context.language = Language::TraditionalChinese;
    openDialog();
    chooseFile(firmwareFile(2500)); // 20 blocks
    dialog->downloadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return finished(); }, 60000));
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    // Where it stopped and what that left the board in.
    EXPECT_EQ(prompter.history()[0].text,
              tr("升級失敗，請重試！\n\n升級：引導程序沒有確認第 3/20 個數據塊。請重新升級。\n"
                 "保護板現在的狀態：板子處於引導程序中，已寫入2/20個數據塊：沒有完整的程序，板子將停留在引導程序中，直到重新升級。"));
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
    // The bar trails by one block: 100 x 1 / 20 after block 1.
    EXPECT_EQ(dialog->progressBar()->value(), 5);
    EXPECT_TRUE(combosEnabled() && buttonsEnabled());
}

TEST_F(UpgradeDialogTest, TearingDownDuringADownloadStopsTheWorkerAndDropsItsReport)
{
    test::SimProcess sim;
    ASSERT_FALSE(sim.devicePath().empty());
    context.serialPort.setDevicePath(sim.devicePath());
    openDialog();
    // 5000 bytes keep the download running while the dialog is destroyed.
    chooseFile(firmwareFile(5000));
    dialog->downloadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->downloading(); }, 2000));
    runEventsFor(300);

    // As when the program's event loop ends under the open dialog.
    dialog.reset();
    EXPECT_FALSE(context.lastWorker.running());
    EXPECT_TRUE(context.linkBusy.isLinkFree());
    runEventsFor(100);
    // No report from the stopped worker reaches the prompter afterwards.
    EXPECT_TRUE(prompter.history().empty());
}

} // namespace
} // namespace kvtt
