// The factory page's provisioning group against the test service (a real HTTP server) and the
// simulated board.
#include "app/AppContext.h"
#include "app/SettingsFile.h"
#include "factory/FactoryPage.h"
#include "widgets/Prompter.h"

#include "gui/GuiWait.h"
#include "gui/MessageText.h"
#include "gui/QtApp.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"
#include "protocol/SerialPort.h"
#include "support/CloudService.h"
#include "support/FakeClock.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace kvtt {
namespace {

using nlohmann::json;
using test::waitUntil;

// Wraps a UTF-8 literal in a QString, so that expected texts written in Chinese in this source
// compare equal to the page's QString texts. No translation lookup takes place.
QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

// Each test gets a fresh AppContext, a recording Prompter, a fake clock and a scratch directory.
// The service, the board and the page are created on demand by each test, so a test that needs no
// board never starts one.
class FactoryPageCloudTest : public test::QtTest {
protected:
    AppContext context;
    // The tests check every message by reading it back from this prompter's history, so each press
    // starts by clearing it.
    Prompter prompter{Prompter::Mode::Record};
    // The page is given this clock, so time-limit tests move time with advance() and call tick()
    // instead of waiting.
    test::FakeClock clock;
    test::ScratchDir dir;
    std::unique_ptr<test::CloudService> service;
    std::unique_ptr<test::SimProcess> sim;
    std::unique_ptr<FactoryPage> page;

    void SetUp() override
    {
        QtTest::SetUp();
        // Port index 0 at 9600 baud. The simulator's actual device is set on the serial port
        // itself in startBoard.
        context.commSettings.portIndex = 0;
        context.commSettings.baudRate = 9600;
    }
    void TearDown() override
    {
        // Stops the context's workers first and destroys the page afterwards.
        context.stopWorkers();
        page.reset();
    }

    // Starts the HTTP test service with the given reply configuration. An ASSERT inside this void
    // helper only returns from the helper; the calling test goes on.
    void startService(const json& config)
    {
        service = std::make_unique<test::CloudService>(config);
        ASSERT_FALSE(service->url().empty());
        // The page finds the service through the settings file's own section.
        test::writeWholeFile(dir.file("Comfig.ini"),
                             "[SerilSet]\r\nCommPortNum=0\r\n[KVTTools]\r\nCloudService=" + service->url() + "\r\n");
    }
    // Launches the simulated board process and points the context's serial port at its device
    // path.
    void startBoard()
    {
        sim = std::make_unique<test::SimProcess>();
        ASSERT_FALSE(sim->devicePath().empty());
        context.serialPort.setDevicePath(sim->devicePath());
    }
    // Builds the page in the given language. The readers load the scratch settings file each time
    // they are called, so rewriting the file later in a test changes what they return.
    void openPage(Language language)
    {
        context.language = language;
        page = std::make_unique<FactoryPage>(context, prompter, nullptr, clock);
        page->setSettingsReaders({[path = dir.file("Comfig.ini")] { return loadBluetoothClearCode(path); },
                                [path = dir.file("Comfig.ini")] { return loadCloudService(path); }});
        page->applyLanguageTexts(language);
    }

    // Presses `button`, waits for the web request or the link request to end, returns the one message.
    Prompter::Message press(QPushButton* button)
    {
        prompter.clearHistory();
        button->click();
        // Waits on both kinds of work, because a cloud button may run a web request or a link
        // request.
        EXPECT_TRUE(waitUntil([&] { return !page->webBusy() && !page->anyRequestBusy(); }));
        EXPECT_EQ(prompter.history().size(), 1u) << button->text().toStdString();
        // Gives an empty message when nothing was recorded, so the caller's checks fail instead of
        // reading from an empty history.
        return prompter.history().empty() ? Prompter::Message{} : prompter.history().back();
    }
    void expectMessage(QPushButton* button, const char* text, const char* caption, Prompter::Icon icon)
    {
        const Prompter::Message m = press(button);
        EXPECT_EQ(m.text, tr(text)) << button->text().toStdString();
        EXPECT_EQ(m.caption, caption) << text;
        EXPECT_EQ(m.icon, icon) << text;
    }
    // Opens a second port on the simulator's device and reads one register block. The first byte
    // is the text length and the characters follow it, so a block starting {2,'S','1',...} gives
    // "S1". It returns "(no answer)" when the open or the read fails.
    std::string boardText(std::uint8_t reg)
    {
        SerialPort port;
        port.setDevicePath(sim->devicePath());
        RegisterBlock block{};
        if (!port.open(0, 9600, OneStopBit) || !readRegister(port, reg, block))
            return "(no answer)";
        port.close();
        return std::string(block.begin() + 1, block.begin() + 1 + block[0]);
    }
};

// Short names for the two icons the cloud messages use.
constexpr auto Info = Prompter::Icon::Information;
constexpr auto Err = Prompter::Icon::Error;

TEST_F(FactoryPageCloudTest, LogInCreateAndSaveInEnglish)
{
    // One provider id comes as the string "3" and the other as the number 7. The test expects the
    // first creation to answer S1 and K1.
    startService({{"providersReply", R"({"data":[{"id":"3","name":"\u5317\u4eac"},{"id":7,"name":"B"}]})"},
                  {"createReply", R"({"status":0,"data":{"device_sn":"S{n}","device_key":"K{n}"}})"}});
    startBoard();
    openPage(Language::English);
    FactoryPage& p = *page;
    // The group title stays in Chinese even on an English page.
    EXPECT_EQ(p.cloudGroup()->title(), tr("网络注册功能"));
    EXPECT_EQ(p.cloudAccountEdit()->text(), "kvttop");
    EXPECT_EQ(p.cloudPasswordEdit()->echoMode(), QLineEdit::Password);

    // Before anything has been created, saving is refused with an error and nothing is written.
    expectMessage(p.saveProvisioningButton(), "没有创建SN码和KEY码！", "OK", Err);

    prompter.clearHistory();
    p.loginButton()->click();
    // The request runs on a worker: the click returns at once with the group's buttons disabled.
    EXPECT_TRUE(p.webBusy());
    EXPECT_FALSE(p.loginButton()->isEnabled());
    EXPECT_FALSE(p.createButton()->isEnabled());
    EXPECT_FALSE(p.saveProvisioningButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !p.webBusy(); }));
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, tr("注册成功"));
    EXPECT_EQ(prompter.history()[0].caption, "OK");
    EXPECT_TRUE(p.loginButton()->isEnabled());
    EXPECT_TRUE(p.saveProvisioningButton()->isEnabled());
    EXPECT_TRUE(p.rxField()->toPlainText().contains("welcome kvttop"));
    EXPECT_TRUE(p.provisioningTextField()->toPlainText().contains("\\u5317")) << "the raw provider reply";
    ASSERT_EQ(p.providerBox()->count(), 2);
    EXPECT_EQ(p.providerBox()->itemText(0), tr("北京"));
    EXPECT_EQ(p.providerBox()->currentIndex(), 0);

    p.modelEdit()->setText(tr("M&1 京"));
    expectMessage(p.createButton(), "创建服务链接成功", "OK", Info);
    EXPECT_EQ(p.provisioningTextField()->toPlainText(), "sn:S1\nkey:K1");
    const auto requests = service->requests();
    // Login, provider list and creation make three requests, so index 2 is the creation.
    ASSERT_EQ(requests.size(), 3u);
    // The id that arrived as a string is sent back with its quotes; compare the numeric id 7 sent
    // bare further down.
    EXPECT_EQ(requests[2]["values"]["Device[manufacturer_id]"], "\"3\"");
    // The model text reaches the service unchanged, including the ampersand and the Chinese
    // character.
    EXPECT_EQ(requests[2]["values"]["Device[device_model]"], "M&1 京");

    // A successful save uses the caption "Prompt", not "OK" like the web messages.
    expectMessage(p.saveProvisioningButton(), "写入成功", "Prompt", Info);
    EXPECT_EQ(boardText(Reg::SerialNumber), "S1");
    EXPECT_EQ(boardText(Reg::DeviceKey), "K1");

    // A failed creation keeps the previous values: saving again writes S1 and K1 once more.
    p.providerBox()->setCurrentIndex(1);
    // Status 3 in the body counts as a failure, and the message names the code.
    service->setConfig({{"createReply", R"({"status":3,"device_sn":"S-bad"})"}});
    expectMessage(p.createButton(), "创建服务链接失败，返回代码3", "OK", Err);
    EXPECT_EQ(service->requests().back()["values"]["Device[manufacturer_id]"], "7");
    EXPECT_EQ(p.provisioningTextField()->toPlainText(), "sn:S1\nkey:K1");
    // An HTTP 502 with no usable body gives the failure message without a code.
    service->setConfig({{"createStatus", 502}});
    expectMessage(p.createButton(), "创建服务链接失败", "OK", Err);
    // Saving after two failed creations still writes the kept S1 and K1.
    expectMessage(p.saveProvisioningButton(), "写入成功", "Prompt", Info);
    EXPECT_EQ(boardText(Reg::SerialNumber), "S1");
}

TEST_F(FactoryPageCloudTest, RefusalsAndFailedLogins)
{
    startService({{"wrongPasswordStatus", 200}});
    openPage(Language::TraditionalChinese);
    FactoryPage& p = *page;
    // Creation is refused before any login, because no provider has been received yet.
    expectMessage(p.createButton(), "没有获取到正确的服务厂商", "ERROR", Err);
    p.cloudConfirmationEdit()->setText("654321");
    // These three refusals are checked locally; the assertion below confirms none of them reached
    // the service.
    expectMessage(p.loginButton(), "两次输入密码不一直\n请确认！", "ERROR", Err);
    p.cloudAccountEdit()->clear();
    expectMessage(p.loginButton(), "账户为空，请重新输入！", "ERROR", Err);
    EXPECT_TRUE(service->requests().empty());

    // A wrong password the service answers with status 200 still logs in.
    p.cloudAccountEdit()->setText("kvttop");
    p.cloudPasswordEdit()->setText("654321");
    // With status 200 the login is taken as successful, and the service's reply text is shown in
    // the receive field.
    expectMessage(p.loginButton(), "注册成功", "OK", Info);
    EXPECT_TRUE(p.rxField()->toPlainText().contains("wrong account or password"));

    // With status 401 it is a failed login; the list stays as it was.
    service->setConfig({{"wrongPasswordStatus", 401}, {"providersReply", R"([{"id":1,"name":"other"}])"}});
    // A 401 is a failed login. The two providers from the earlier successful login remain, and the
    // new reply is not applied.
    expectMessage(p.loginButton(), "注册失败，请检查网络链接", "ERROR", Err);
    EXPECT_EQ(p.providerBox()->count(), 2);
    p.cloudPasswordEdit()->setText("123456");
    p.cloudConfirmationEdit()->setText("123456");
    // The login succeeds but the provider request fails with 500, which gives its own message; the
    // list is again unchanged.
    service->setConfig({{"providersStatus", 500}});
    expectMessage(p.loginButton(), "获取服务商信息失败！", "ERROR", Err);
    EXPECT_EQ(p.providerBox()->count(), 2);
}

// A service that never answers: the window keeps handling events, the group's buttons stay
// disabled until the time-out's message.
TEST_F(FactoryPageCloudTest, TheWindowKeepsRunningWhileTheServiceIsSilent)
{
    // The service holds the login path open without ever answering.
    startService({{"hangPaths", {"/site/ilogin"}}});
    openPage(Language::SimplifiedChinese);
    FactoryPage& p = *page;
    // Short limits, so the silent request ends within the test's wait.
    p.webClient().setTimeouts(2000, 1500);
    int ticks = 0;
    // A 10 ms timer that counts ticks. Ticks that go on while the request hangs show that the
    // window's event loop keeps running.
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] { ++ticks; });
    painter.start(10);

    prompter.clearHistory();
    p.loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return service->requests().size() == 1; }));
    const int ticksAtRequest = ticks;
    // More than five ticks after the request arrived, the page must still be busy.
    ASSERT_TRUE(waitUntil([&] { return ticks > ticksAtRequest + 5; }));
    EXPECT_TRUE(p.webBusy()) << "still waiting for the service";
    EXPECT_FALSE(p.createButton()->isEnabled());
    // Only the cloud group is disabled; the Modbus send button stays enabled.
    EXPECT_TRUE(p.sendButton()->isEnabled()) << "the rest of the page stays usable";

    // The request ends through its time-out, which gives the network failure message and
    // re-enables the group.
    ASSERT_TRUE(waitUntil([&] { return !p.webBusy(); }));
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, tr("注册失败，请检查网络链接"));
    EXPECT_TRUE(p.createButton()->isEnabled());

    // Closing the page while a request hangs stops it; the page's end waits for nothing more.
    p.webClient().setTimeouts(10000, 600000);
    p.loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return service->requests().size() == 2; }));
    // Destroying the page while the request hangs must return, and no message may follow
    // afterwards.
    page.reset();
    EXPECT_TRUE(prompter.history().size() == 1u) << "no message after the page is gone";
}

TEST_F(FactoryPageCloudTest, SavingWaitsThreeSecondsForABusyLink)
{
    startService({{"createReply", R"({"device_sn":"S","device_key":"K"})"}});
    openPage(Language::English);
    FactoryPage& p = *page;
    expectMessage(p.loginButton(), "注册成功", "OK", Info);
    expectMessage(p.createButton(), "创建服务链接成功", "OK", Info);

    // Marks the link as held by someone else, so the save request has to wait.
    context.linkBusy.setLinkBusy();
    prompter.clearHistory();
    p.saveProvisioningButton()->click();
    LinkRequest* save = p.request(FactoryPage::ProvisionTimer);
    // At exactly 3000 ms the save is still pending and its button disabled. One millisecond later
    // it gives up with the busy message and the button comes back.
    clock.advance(3000);
    save->tick();
    EXPECT_TRUE(save->pending());
    EXPECT_FALSE(p.saveProvisioningButton()->isEnabled());
    clock.advance(1);
    save->tick();
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(test::systemText(prompter.history()[0].text), tr("串口已经被占用, 请重试!"));
    // Here the caption is "Error", unlike the web messages' "ERROR".
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    EXPECT_TRUE(p.saveProvisioningButton()->isEnabled());
}

} // namespace
} // namespace kvtt

namespace kvtt {
namespace {

// A button disabled with the focus would pass it on to the next field; it gets it back.
TEST_F(FactoryPageCloudTest, ThePressedButtonKeepsTheFocus)
{
    startService({{"createReply", R"({"device_sn":"S","device_key":"K"})"}});
    startBoard();
    openPage(Language::English);
    // The page is shown and made the active window, because focus only moves within an active
    // window.
    page->show();
    QApplication::setActiveWindow(page.get());
    // Each button is pressed while it has the focus. It is disabled during its request, and after
    // the request it must hold the focus again.
    for (QPushButton* b : {page->loginButton(), page->createButton(), page->saveProvisioningButton()}) {
        b->setFocus();
        press(b);
        EXPECT_EQ(QApplication::focusWidget(), b) << b->text().toStdString();
    }
}

} // namespace
} // namespace kvtt
