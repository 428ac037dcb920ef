#include "app/AppContext.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"
#include "widgets/LinkRequest.h"

#include "gui/QtApp.h"
#include "support/FakeClock.h"
#include "support/SimProcess.h"

#include <QWidget>

namespace kvtt {
namespace {

using test::FakeClock;

class LinkRequestTest : public test::QtTest {
protected:
    AppContext context;
    Prompter prompter{Prompter::Mode::Record};
    QWidget owner;
    FakeClock clock;
    LinkRequest request{context, prompter, &owner, clock};

    const Tri openFail{"打开串口失败, 请重试!", "打開串口失敗，請重試!", "Failed to open serial port. Please try again!"};
    LinkRequest::Waiting waiting{3000, LinkRequest::portOccupiedText()};

    void SetUp() override
    {
        QtTest::SetUp();
        context.commSettings.portIndex = 0;
        context.commSettings.baudRate = 9600;
    }
};

TEST_F(LinkRequestTest, GivesUpWithTheBusyMessageOnlyAfterTheLimit)
{
    context.language = Language::English;
    context.linkBusy.setLinkBusy();
    bool ran = false;
    request.requestExchange(waiting, openFail, [&](Port&) {
        ran = true;
        return std::optional<Prompter::Message>{};
    });

    clock.advance(3000);
    request.tick();
    EXPECT_TRUE(request.pending());
    EXPECT_TRUE(prompter.history().empty());

    clock.advance(1);
    request.tick();
    EXPECT_FALSE(request.pending());
    EXPECT_FALSE(ran);
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    EXPECT_EQ(prompter.history()[0].text, "The serial port is already occupied. Please try again!");
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
    // The link belongs to whoever holds it; the request never cleared it.
    EXPECT_FALSE(context.linkBusy.isLinkFree());

    request.tick(); // a gave-up request stays quiet
    EXPECT_EQ(prompter.history().size(), 1u);
}

TEST_F(LinkRequestTest, RunsTheExchangeOnceTheLinkIsFreedAndReportsAfterReleasing)
{
    test::SimProcess sim;
    ASSERT_FALSE(sim.devicePath().empty());
    context.serialPort.setDevicePath(sim.devicePath());

    context.linkBusy.setLinkBusy();
    bool linkHeldDuringExchange = false;
    bool portOpenDuringExchange = false;
    RegisterBlock block{};
    bool readOk = false;
    request.requestExchange(waiting, openFail, [&](Port& port) {
        linkHeldDuringExchange = !context.linkBusy.isLinkFree();
        portOpenDuringExchange = port.isOpen();
        readOk = readRegister(port, Reg::HardwareVersion, block);
        // The message is shown only after the port is closed and the link released.
        EXPECT_TRUE(prompter.history().empty());
        return std::optional<Prompter::Message>{{"Prompt", "done", Prompter::Icon::Information}};
    });
    request.tick();
    EXPECT_TRUE(request.pending());

    context.linkBusy.clearLinkBusy();
    clock.advance(2500);
    request.tick();

    EXPECT_FALSE(request.pending());
    EXPECT_TRUE(linkHeldDuringExchange);
    EXPECT_TRUE(portOpenDuringExchange);
    EXPECT_TRUE(readOk);
    EXPECT_GT(block[0], 0);
    EXPECT_FALSE(context.serialPort.isOpen());
    EXPECT_TRUE(context.linkBusy.isLinkFree());
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, "done");
}

TEST_F(LinkRequestTest, APortThatCannotBeOpenedShowsTheOpenMessageAndFreesTheLink)
{
    context.language = Language::TraditionalChinese;
    context.serialPort.setDevicePath("/nonexistent/tty-for-test");
    bool ran = false;
    request.requestExchange(waiting, openFail, [&](Port&) {
        ran = true;
        return std::optional<Prompter::Message>{};
    });
    request.tick();

    EXPECT_FALSE(ran);
    EXPECT_TRUE(context.linkBusy.isLinkFree());
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    EXPECT_EQ(prompter.history()[0].text, QString::fromUtf8("打開串口失敗，請重試!"));
}

TEST_F(LinkRequestTest, AClaimHandsTheHeldLinkToTheStarterAndANewRequestReplacesAWaitingOne)
{
    context.linkBusy.setLinkBusy();
    int firstStarts = 0, secondStarts = 0;
    bool heldAtStart = false;
    request.requestClaim(waiting, [&] { ++firstStarts; });
    request.tick();
    clock.advance(2000);
    request.requestClaim(waiting, [&] {
        ++secondStarts;
        heldAtStart = !context.linkBusy.isLinkFree();
    });
    // The replacing request waits its own full limit from now.
    clock.advance(2500);
    request.tick();
    EXPECT_TRUE(request.pending());

    context.linkBusy.clearLinkBusy();
    request.tick();
    EXPECT_EQ(firstStarts, 0);
    EXPECT_EQ(secondStarts, 1);
    EXPECT_TRUE(heldAtStart);
    // The worker the starter launched releases the link, not the request.
    EXPECT_FALSE(context.linkBusy.isLinkFree());
    EXPECT_TRUE(prompter.history().empty());
}

} // namespace
} // namespace kvtt
