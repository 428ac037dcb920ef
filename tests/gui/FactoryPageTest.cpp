/*
 * Exercises the factory page against a simulated board process and a fake clock. It covers device
 * commands, ship mode, Modbus frames, the clock and password groups, entry checks that refuse
 * before anything is queued, per-request waiting limits on a busy link, language texts, and
 * fitting the main window on a small screen. Each test presses buttons, runs the event loop until
 * no request is busy, and then checks the single recorded message with its caption and icon. The
 * timing test does not wait in real time: it advances the fake clock and calls tick() on each
 * LinkRequest.
 */
#include "app/MainWindow.h"
#include "app/SettingsFile.h"
#include "factory/FactoryPage.h"
#include "factory/ModbusFrame.h"
#include "widgets/Prompter.h"

#include "gui/GuiWait.h"
#include "gui/WindowFixture.h"
#include "widgets/PageTabControl.h"
#include "gui/MessageText.h"
#include "gui/QtApp.h"
#include "support/FakeClock.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace kvtt {
namespace {

using test::waitUntil;

// Wraps a UTF-8 literal so that Chinese expected texts compare equal to the page's QStrings; no
// translation is involved.
QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

// Each test gets a fresh context and recording prompter. The board and the page are created on
// demand by the test.
class FactoryPageTest : public test::QtTest {
protected:
    AppContext context;
    Prompter prompter{Prompter::Mode::Record};
    test::FakeClock clock;
    std::unique_ptr<test::SimProcess> sim;
    std::unique_ptr<FactoryPage> page;

    void SetUp() override
    {
        QtTest::SetUp();
        context.commSettings.portIndex = 0;
        context.commSettings.baudRate = 9600;
    }
    void TearDown() override
    {
        context.stopWorkers();
        page.reset();
    }

    // The arguments go to the simulator; for example, "--hours 1234" sets the value that the test
    // later reads back.
    void startBoard(const std::vector<std::string>& args = {})
    {
        sim = std::make_unique<test::SimProcess>(args);
        ASSERT_FALSE(sim->devicePath().empty());
        context.serialPort.setDevicePath(sim->devicePath());
    }
    void openPage(Language language)
    {
        context.language = language;
        page = std::make_unique<FactoryPage>(context, prompter, nullptr, clock);
        page->applyLanguageTexts(language);
    }

    // Presses `button`, waits until every request has ended, and returns the one message shown.
    Prompter::Message press(QPushButton* button)
    {
        prompter.clearHistory();
        button->click();
        // Only link requests are awaited here, because these tests use no web request.
        EXPECT_TRUE(waitUntil([&] { return !page->anyRequestBusy(); }));
        EXPECT_EQ(prompter.history().size(), 1u) << button->text().toStdString();
        return prompter.history().empty() ? Prompter::Message{} : prompter.history().back();
    }
    // Presses `button` and expects the one message `text` with its caption.
    void expectMessage(QPushButton* button, const char* text, const char* caption = "Prompt")
    {
        const Prompter::Message m = press(button);
        EXPECT_EQ(test::systemText(m.text), tr(text)) << button->text().toStdString();
        EXPECT_EQ(m.caption, caption);
        // The icon follows from the caption: "Prompt" means Information, and any other caption
        // means Error.
        EXPECT_EQ(m.icon, QString(caption) == "Prompt" ? Prompter::Icon::Information : Prompter::Icon::Error);
    }
};

TEST_F(FactoryPageTest, DeviceCommandsAndShipModeAgainstTheSimulatedBoard)
{
    // The board starts with 1234 hours, which the read further down must show.
    startBoard({"--hours", "1234"});
    openPage(Language::English);
    // 12340 lies within the accepted range of 0 to 655350.
    page->capacityEdit()->setText("12340");
    prompter.clearHistory();
    page->deviceButton(DeviceCommand::EditCapacity)->click();
    // While the request waits or runs, the device buttons are disabled; the others are not.
    EXPECT_FALSE(page->deviceButton(DeviceCommand::ExitMode)->isEnabled());
    // Only the device group is disabled while the request is pending; the Modbus send button stays
    // usable.
    EXPECT_TRUE(page->sendButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !page->anyRequestBusy(); }));
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, "Edit capacity successfully");
    EXPECT_TRUE(page->deviceButton(DeviceCommand::ExitMode)->isEnabled());

    page->chargeOffBox()->setChecked(true);
    page->dischargeOffBox()->setChecked(true);
    expectMessage(page->deviceButton(DeviceCommand::MosControl), "Control the success of the MOSFET");
    expectMessage(page->deviceButton(DeviceCommand::OddBalance), "Open balanced success");
    expectMessage(page->deviceButton(DeviceCommand::EvenBalance), "Open balanced success");
    expectMessage(page->deviceButton(DeviceCommand::CloseAll), "Shutdown balance success");
    expectMessage(page->deviceButton(DeviceCommand::ExitMode), "Exit success");

    // The Bluetooth group works in every language; the hours read is shown on success.
    page->requestReadTime();
    ASSERT_TRUE(waitUntil([&] { return !page->anyRequestBusy(); }));
    // A successful read shows the board's 1234 hours.
    EXPECT_EQ(page->hoursReadEdit()->text(), "1234");

    // Ship mode puts the board to sleep, so every later request gets no reply.
    expectMessage(page->shipModeButton(), "进入SHIPMODE成功，需要充电才会解除!");
    // Asleep: nothing answers, and a failed read keeps the value shown.
    expectMessage(page->deviceButton(DeviceCommand::ExitMode), "Failed to communicate with BMS, unable to enter setup mode!",
                  "Error");
    // Below it: which command, why, what to do.
    EXPECT_TRUE(test::addedText(prompter.history().back().text).startsWith("ExitMode: no reply. Check the cable"))
        << prompter.history().back().text.toStdString();
    // A hour read with no reply fails, and the field keeps the 1234 from the earlier successful
    // read.
    page->requestReadTime();
    ASSERT_TRUE(waitUntil([&] { return !page->anyRequestBusy(); }));
    ASSERT_FALSE(prompter.history().empty());
    // The standard text and the explanation added beneath it are checked separately through
    // systemText and addedText.
    EXPECT_EQ(test::systemText(prompter.history().back().text), tr("读取时间错误，请重试!"));
    EXPECT_TRUE(test::addedText(prompter.history().back().text).startsWith("Reading the hour value: no reply."));
    EXPECT_EQ(page->hoursReadEdit()->text(), "1234");
}

TEST_F(FactoryPageTest, EntriesAreCheckedBeforeAnythingIsQueued)
{
    openPage(Language::English);
    struct Case {
        QLineEdit* edit;
        const char* text;
        QPushButton* button;
        const char* message;
    };
    // Each case gives a field, the text typed into it, the button to press and the expected
    // refusal. The first case uses 655351, one above the maximum. The 20-digit entry, too large
    // for any integer, gets the same range message as the empty one. The Bluetooth case "密码123" is
    // 4+3 = 7 bytes, not 6.
    const Case cases[] = {
        {page->capacityEdit(), "655351", page->deviceButton(DeviceCommand::EditCapacity),
         "The remaining capacity value exceeds the maximum range 655350!"},
        // The range a refusal names is the range checked.
        {page->capacityEdit(), "", page->deviceButton(DeviceCommand::EditCapacity),
         "Remaining capacity: please enter a whole number from 0 to 655350."},
        {page->capacityEdit(), "99999999999999999999", page->deviceButton(DeviceCommand::EditCapacity),
         "Remaining capacity: please enter a whole number from 0 to 655350."},
        {page->modbusField(FactoryPage::CodeField), "4", page->sendButton(), "功能码不对，目前只支持0x03/06(查询命令)!"},
        {page->modbusField(FactoryPage::AddressField), "256", page->sendButton(),
         "Address: please enter a whole number from 0 to 255."},
        {page->modbusField(FactoryPage::RegisterField), "65536", page->sendButton(),
         "register: please enter a whole number from 0 to 65535."},
        {page->currentBluetoothEdit(), "密码123", page->pairButton(), "当前密码长度不对，请输入6位密码!"},
        {page->newBluetoothEdit(), "abcde", page->changeButton(), "新密长度不对，请输入6位密码!"},
        // A character the board's code page lacks would reach it as '?'.
        {page->newBluetoothEdit(), "12345😀", page->changeButton(),
         "New Bluetooth password holds characters that the board's code page (GBK) cannot hold: nothing was sent"},
    };
    // Each case restores the field's text afterwards, so every later case starts from the page's
    // start values.
    for (const Case& c : cases) {
        const QString before = c.edit->text();
        c.edit->setText(tr(c.text));
        prompter.clearHistory();
        c.button->click();
        // The refusal happens on the click itself: no request is busy right after it.
        EXPECT_FALSE(page->anyRequestBusy()) << c.message;
        ASSERT_EQ(prompter.history().size(), 1u) << c.message;
        EXPECT_EQ(prompter.history()[0].text, tr(c.message));
        EXPECT_EQ(prompter.history()[0].caption, "Error");
        EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
        c.edit->setText(before);
    }
    // The Modbus refusals came before the frame was built, so the transmit field stays empty.
    EXPECT_TRUE(page->txField()->text().isEmpty()) << "a refused frame is not shown";
    // Digits only can be typed into a number field.
    page->capacityEdit()->clear();
    // Letters and the minus sign are dropped while typing, so "1a2-3" becomes "123".
    QTest::keyClicks(page->capacityEdit(), "1a2-3");
    EXPECT_EQ(page->capacityEdit()->text(), "123");
}

TEST_F(FactoryPageTest, WaitingLimitsPerRequestWithOneSharedRequestTime)
{
    openPage(Language::English);
    // The link is held by someone else for the whole test, so every request waits until its limit.
    context.linkBusy.setLinkBusy();
    FactoryPage& p = *page;
    LinkRequest* device = p.request(FactoryPage::DeviceTimer);
    LinkRequest* ship = p.request(FactoryPage::ShipModeTimer);
    LinkRequest* modbus = p.request(FactoryPage::ModbusTimer);

    p.deviceButton(DeviceCommand::ExitMode)->click();
    clock.advance(2500);
    // At t=2500 ship mode and Modbus are pressed. The device command's 5 s limit now counts from
    // this press, so it ends after t=7500.
    p.shipModeButton()->click(); // restarts the device command's limit too
    p.sendButton()->click();
    EXPECT_FALSE(p.shipModeButton()->isEnabled());

    // At t=4500 nobody has reached a limit: Modbus is 2000 ms from its press, ship mode 2000, and
    // the device command 2000 from the last press.
    clock.advance(2000);
    for (LinkRequest* r : {device, ship, modbus})
        r->tick();
    EXPECT_TRUE(device->pending());
    EXPECT_TRUE(ship->pending());
    EXPECT_TRUE(modbus->pending());
    // At t=4501 Modbus is 2001 ms from its press, past its 2000 ms limit, and it gives up first.
    clock.advance(1);
    modbus->tick();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(test::systemText(prompter.history()[0].text), tr("串口已经被占用, 请重试!"));
    EXPECT_TRUE(p.sendButton()->isEnabled());

    // At t=5501 ship mode is 3001 ms from its press and gives up. The device command is still
    // pending until after t=7500.
    clock.advance(1000);
    device->tick();
    ship->tick();
    ASSERT_EQ(prompter.history().size(), 2u);
    EXPECT_EQ(test::systemText(prompter.history()[1].text), tr("串口已经被占用, 请重试!")) << "ship mode, after 3 s";
    EXPECT_EQ(prompter.history()[1].caption, "Error");
    EXPECT_TRUE(device->pending()) << "5 s from the last press, not from its own";

    // At t=7501 the device command gives up, 5001 ms after the last press. Its message is expected
    // in English, unlike the other two.
    clock.advance(2000);
    device->tick();
    ASSERT_EQ(prompter.history().size(), 3u);
    EXPECT_EQ(test::systemText(prompter.history()[2].text), "The serial port is already occupied. Please try again!");
    EXPECT_TRUE(p.deviceButton(DeviceCommand::ExitMode)->isEnabled());
    // Giving up does not free a link held by another holder.
    EXPECT_FALSE(context.linkBusy.isLinkFree()) << "the holder keeps the link";
}

TEST_F(FactoryPageTest, ModbusPanelShowsTheFrameAndTheReply)
{
    // The simulator answers as Modbus device 3.
    startBoard({"--modbus-address", "3"});
    openPage(Language::SimplifiedChinese);
    // The start values 3, 3, 0, 1: read holding register 0 of device 3.
    const ModbusRequest frame = buildModbusRequest(3, 3, 0, 1);
    prompter.clearHistory();
    page->sendButton()->click();
    // The frame appears in the transmit field at the click, before any reply arrives.
    EXPECT_EQ(page->txField()->text(), QString::fromStdString(modbusSpacedHex(frame)));
    ASSERT_TRUE(waitUntil([&] { return !page->anyRequestBusy(); }));
    EXPECT_TRUE(prompter.history().empty());
    const QString rx = page->rxField()->toPlainText();
    // The reply starts with address 03, function 03, byte count 02 and value 0x0064, then the CRC.
    // That makes 7 bytes of 4 characters each ("XX" plus two spaces), so 28 characters.
    EXPECT_TRUE(rx.startsWith("03  03  02  00  64  ")) << rx.toStdString();
    EXPECT_EQ(rx.size(), 7 * 4);

    // Function 6 writes 4660 into register 9. The reply is the request echoed, so the receive
    // field equals the transmit field.
    page->modbusField(FactoryPage::CodeField)->setText("6");
    page->modbusField(FactoryPage::RegisterField)->setText("9");
    page->modbusField(FactoryPage::DataField)->setText("4660");
    page->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !page->anyRequestBusy(); }));
    EXPECT_TRUE(prompter.history().empty());
    EXPECT_EQ(page->rxField()->toPlainText(), page->txField()->text()) << "a write is answered by its echo";

    // Register 64 gives an exception reply: function 0x86, that is 0x06 with the high bit set,
    // followed by code 02, which the message names.
    page->modbusField(FactoryPage::RegisterField)->setText("64");
    expectMessage(page->sendButton(), "返回错误代码(02)");
    EXPECT_TRUE(page->rxField()->toPlainText().startsWith("038602")) << page->rxField()->toPlainText().toStdString();

    // Another device: nothing comes, the field keeps its text.
    page->modbusField(FactoryPage::AddressField)->setText("9");
    // No device 9 exists, so the read fails and the receive field keeps the previous reply.
    const QString kept = page->rxField()->toPlainText();
    expectMessage(page->sendButton(), "读取长度失败,请重试!");
    EXPECT_EQ(page->rxField()->toPlainText(), kept);
}

TEST_F(FactoryPageTest, ClockAndPasswordsInSimplifiedChinese)
{
    test::ScratchDir dir;
    const std::string settings = dir.file("Comfig.ini");
    // The settings file holds the same clear code the board is started with.
    test::writeWholeFile(settings, "[KVTTools]\r\nBluetoothClearCode=QQ1234\r\n");
    startBoard({"--time-password", "T1me2024", "--permission-password", "Perm0001", "--bt-password", "123456",
                "--bt-clear-code", "QQ1234"});
    openPage(Language::SimplifiedChinese);
    page->setSettingsReaders({[path = settings] { return loadBluetoothClearCode(path); },
                                [path = settings] { return loadCloudService(path); }});

    // The password has seven characters and is refused by its length before anything is sent.
    page->hoursToSetEdit()->setText("70000");
    page->timePasswordEdit()->setText("T1me202");
    expectMessage(page->setTimeButton(), "密码长度不对，请输入8位密码!", "Error");
    // This password has the right length but the wrong value, so the board refuses it.
    page->timePasswordEdit()->setText("T1me2025");
    expectMessage(page->setTimeButton(), "设置时间错误，请重试!");
    // A wrong password: the board refused; said below the message, with what to do.
    EXPECT_TRUE(test::addedText(prompter.history().back().text).startsWith(tr("设置时间：保护板拒绝了请求。")))
        << prompter.history().back().text.toStdString();
    page->timePasswordEdit()->setText("T1me2024");
    expectMessage(page->setTimeButton(), "设置时间成功!");
    page->requestReadTime();
    ASSERT_TRUE(waitUntil([&] { return !page->anyRequestBusy(); }));
    EXPECT_EQ(page->hoursReadEdit()->text(), "4464");

    // Entry 3 has only seven characters; the refusal names that entry by its index.
    const char* const passwords[] = {"Perm0001", "11111111", "22222222", "3333333", "44444444", "55555555"};
    for (int i = 0; i < 6; ++i)
        page->passwordEdit(i)->setText(passwords[i]);
    expectMessage(page->setPasswordsButton(), "密码3长度不对，请输入8位密码!", "Error");
    page->passwordEdit(3)->setText("33333333");
    expectMessage(page->setPasswordsButton(), "修改密码成功!");

    // Two Chinese characters are four bytes: six in all, a wrong password.
    page->currentBluetoothEdit()->setText(tr("密码12"));
    // Having the right length, the entry reaches the board, which rejects it as a wrong password.
    expectMessage(page->pairButton(), "密码错误，请重试!");
    page->currentBluetoothEdit()->setText("123456");
    expectMessage(page->pairButton(), "密码正确!");
    page->newBluetoothEdit()->setText("abcdef");
    expectMessage(page->changeButton(), "修改密码正确!");
    expectMessage(page->changeButton(), "修改密码错误，请重试!");
    // Clearing uses the clear code that the readers load from the settings file.
    expectMessage(page->clearButton(), "清除密码成功!");
    page->currentBluetoothEdit()->clear();
    // After clearing, an empty current password pairs.
    expectMessage(page->pairButton(), "密码正确!");

    // Without the settings file's code the board's own code is not known.
    test::writeWholeFile(settings, "");
    // The reader loads the now empty file, so the page has no clear code and the board refuses the
    // clear.
    expectMessage(page->clearButton(), "清除密码失败，请重试!");
}

TEST_F(FactoryPageTest, LanguageTextsAndTheTimeGroupOnlyInSimplifiedChinese)
{
    openPage(Language::SimplifiedChinese);
    struct Expect {
        Language language;
        const char* address;
        const char* send;
        const char* editCapacity;
        bool timeGroup;
    };
    // An "&" marks the keyboard shortcut. The ship-mode button's text has one, but its accessible
    // name does not.
    for (const Expect& e : {Expect{Language::English, "Address", "Se&nd", "EDIT R&M", false},
                            Expect{Language::TraditionalChinese, "設備地址", "發送(&N)", "編輯容量(&M)", false},
                            Expect{Language::SimplifiedChinese, "设备地址", "发送(&N)", "编辑容量(&M)", true}}) {
        page->applyLanguageTexts(e.language);
        EXPECT_EQ(page->modbusLabel(FactoryPage::AddressField)->text(), tr(e.address));
        EXPECT_EQ(page->modbusField(FactoryPage::AddressField)->accessibleName(), tr(e.address));
        EXPECT_EQ(page->sendButton()->text(), tr(e.send));
        EXPECT_EQ(page->deviceButton(DeviceCommand::EditCapacity)->text(), tr(e.editCapacity));
        // The time group is visible only in Simplified Chinese, while the Bluetooth group shows in
        // every language.
        EXPECT_EQ(!page->timeGroup()->isHidden(), e.timeGroup);
        EXPECT_FALSE(page->bluetoothGroup()->isHidden());
        EXPECT_EQ(page->shipModeButton()->text(), tr("进入SHI&PMODE"));
        EXPECT_EQ(page->shipModeButton()->accessibleName(), tr("进入SHIPMODE"));
    }
    // The page must accept a Return key press sent to it.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
}

class FactoryPageWindowTest : public test::WindowTest {};

TEST_F(FactoryPageWindowTest, TheMainWindowWithThisPageFitsA1024By600ScreenInEveryLanguage)
{
    MainWindow& main = openWindow();
    for (Language language : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English}) {
        main.setLanguage(language);
        // The size needed is the larger of the minimum size hint and the set minimum size, taken
        // per dimension.
        const QSize need = main.minimumSizeHint().expandedTo(main.minimumSize());
        // Room for the title bar and a task bar; the page scrolls in what is left.
        EXPECT_LE(need.width(), 1024) << static_cast<int>(language);
        EXPECT_LE(need.height(), 600 - 70) << static_cast<int>(language);
        // At that size the page keeps the room it needs: it scrolls rather than squeezes.
        main.resize(need);
        main.show();
        main.tabControl()->setCurrentIndex(MainWindow::FactoryTab);
        QApplication::processEvents();
        // After the switch to the factory tab, the page must get at least the size its own minimum
        // hint asks for.
        EXPECT_GE(main.factoryPage()->width(), main.factoryPage()->minimumSizeHint().width());
        EXPECT_GE(main.factoryPage()->height(), main.factoryPage()->minimumSizeHint().height());
    }
}

} // namespace
} // namespace kvtt
