/*
 * Checks how a LinkRequest waits for the shared serial link, gives up after its limit, runs an
 * exchange on a worker thread, stops on shutdown and hands a held link to a starter. The test
 * drives waiting by calling tick() itself while advancing a FakeClock, so limits are hit to the
 * unit. The link is the context's linkBusy flag, which the tests set and clear to play another
 * holder; exchanges that touch the line talk to a board run by SimProcess.
 */
#include "app/AppContext.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"
#include "widgets/LinkRequest.h"

#include "gui/GuiWait.h"
#include "gui/MessageText.h"
#include "gui/QtApp.h"
#include "support/FakeClock.h"
#include "support/SimProcess.h"

#include <QSignalSpy>
#include <QWidget>

#include <atomic>
#include <future>

namespace kvtt {
namespace {

using test::FakeClock;

class LinkRequestTest : public test::QtTest {
protected:
    AppContext context;
    Prompter prompter{Prompter::Mode::Record};
    QWidget owner;
    FakeClock clock;
    // Declared after context, prompter, owner and clock because members are built in declaration
    // order and the request is built from those four.
    LinkRequest request{context, prompter, &owner, clock};

    const Tri openFail{"打开串口失败, 请重试!", "打開串口失敗，請重試!", "Failed to open serial port. Please try again!"};
    // A limit of 3000 on the clock, with the port-occupied text shown when the request gives up.
    LinkRequest::Waiting waiting{3000, LinkRequest::portOccupiedText()};

    void SetUp() override
    {
        // The base SetUp runs first; port index 0 at 9600 baud then gives the requests a
        // configured port.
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
    request.requestExchange(waiting, openFail, [&](Port&, Clock&) {
        ran = true;
        return LinkRequest::Completion{};
    });

    // Exactly at the limit the request still waits; one unit more, at 3001, passes it and the next
    // tick gives up.
    clock.advance(3000);
    request.tick();
    EXPECT_TRUE(request.pending());
    EXPECT_TRUE(prompter.history().empty());

    clock.advance(1);
    request.tick();
    EXPECT_FALSE(request.pending());
    // A request that gives up never runs its exchange.
    EXPECT_FALSE(ran);
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].caption, "Error");
    // The system's message, then what holds the line and what to do.
    EXPECT_EQ(prompter.history()[0].text, "The serial port is already occupied. Please try again!\n\nAnother request "
                                          "of this program is using the serial line (a parameter read or write, a "
                                          "firmware download, or another page's request to a board that does not "
                                          "answer). Wait until it has ended, then try again.");
    EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Error);
    // The link belongs to whoever holds it; the request never cleared it.
    EXPECT_FALSE(context.linkBusy.isLinkFree());

    request.tick(); // a gave-up request stays quiet
    EXPECT_EQ(prompter.history().size(), 1u);
}

TEST_F(LinkRequestTest, RunsTheExchangeOffTheWindowThreadOnceTheLinkIsFreedAndReportsAfterReleasing)
{
    test::SimProcess sim;
    ASSERT_FALSE(sim.devicePath().empty());
    context.serialPort.setDevicePath(sim.devicePath());

    context.linkBusy.setLinkBusy();
    std::atomic<bool> linkHeldDuringExchange{false}, portOpenDuringExchange{false}, readOk{false};
    std::promise<void> release;
    auto released = release.get_future();
    RegisterBlock block{};
    // The worker thread writes what it sees into atomics, because the test thread reads them only
    // after finished.
    request.requestExchange(waiting, openFail, [&](Port& port, Clock& workerClock) {
        linkHeldDuringExchange = !context.linkBusy.isLinkFree();
        portOpenDuringExchange = port.isOpen();
        readOk = readRegister(port, Reg::HardwareVersion, block, workerClock);
        released.wait(); // the board takes its time
        return LinkRequest::Completion{[&] {
            // Runs on the window thread after the port is closed and the link released.
            EXPECT_TRUE(context.linkBusy.isLinkFree());
            prompter.show(&owner, "Prompt", "done", Prompter::Icon::Information);
        }};
    });
    // While the link is held the first tick only starts the wait.
    request.tick();
    EXPECT_TRUE(request.pending());

    context.linkBusy.clearLinkBusy();
    // 2500 stays under the 3000 limit, so the next tick starts the exchange instead of giving up.
    clock.advance(2500);
    QSignalSpy finished(&request, &LinkRequest::finished);
    request.tick();

    // The tick returned while the exchange still runs: the window goes on.
    EXPECT_FALSE(request.pending());
    EXPECT_TRUE(request.busy());
    // The request holds the link for as long as the exchange runs.
    EXPECT_FALSE(context.linkBusy.isLinkFree());
    // 100 ms of events pass, yet no message appears: the completion cannot run while the worker is
    // still blocked.
    test::runEventsFor(100);
    EXPECT_TRUE(prompter.history().empty());

    // Unblocks the worker; finished then arrives carrying true, after which the completion has
    // shown its message.
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(request.busy());
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(linkHeldDuringExchange);
    EXPECT_TRUE(portOpenDuringExchange);
    EXPECT_TRUE(readOk);
    EXPECT_GT(block[0], 0);
    EXPECT_TRUE(context.linkBusy.isLinkFree());
    ASSERT_EQ(prompter.history().size(), 1u);
    EXPECT_EQ(prompter.history()[0].text, "done");
}

TEST_F(LinkRequestTest, ClosingStopsAnExchangeWaitingOnASilentBoardAtOnce)
{
    test::SimProcess sim({"--silent"});
    ASSERT_FALSE(sim.devicePath().empty());
    context.serialPort.setDevicePath(sim.devicePath());
    // -1 tells apart an exchange that never reached the assignment from one whose reads all
    // failed.
    std::atomic<int> answered{-1};
    // Built on the heap so that its destruction, which has to wait for the worker, can be timed on
    // its own.
    auto* doomed = new LinkRequest(context, prompter, &owner, clock);
    doomed->requestExchange(waiting, openFail, [&](Port& port, Clock& workerClock) {
        int n = 0;
        std::uint32_t value = 0;
        for (int i = 0; i < 10; ++i) // fifteen seconds of time-outs, unless stopped
            n += readWord(port, Reg::BasicInfo, value, workerClock) ? 1 : 0;
        answered = n;
        return LinkRequest::Completion{};
    });
    doomed->tick();
    test::runEventsFor(200);
    EXPECT_TRUE(doomed->busy());

    const auto t0 = std::chrono::steady_clock::now();
    // The stop request comes before delete, so the reads end early instead of running out their
    // time-outs, and the whole shutdown must fit within 500 ms.
    context.stopping.request();
    delete doomed;
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(answered.load(), 0);
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_TRUE(context.linkBusy.isLinkFree());
}

TEST_F(LinkRequestTest, AClaimHandsTheHeldLinkToTheStarterAndANewRequestReplacesAWaitingOne)
{
    context.linkBusy.setLinkBusy();
    int firstStarts = 0, secondStarts = 0;
    bool heldAtStart = false;
    request.requestClaim(waiting, [&] { ++firstStarts; });
    request.tick();
    clock.advance(2000);
    // Replaces the first claim, made at time 0, at time 2000.
    request.requestClaim(waiting, [&] {
        ++secondStarts;
        heldAtStart = !context.linkBusy.isLinkFree();
    });
    // The replacing request waits its own full limit from now.
    clock.advance(2500);
    // At 4500 the first claim's limit would have run out, but the replacement has waited only 2500
    // of its 3000, so the request is still pending.
    request.tick();
    EXPECT_TRUE(request.pending());

    context.linkBusy.clearLinkBusy();
    request.tick();
    // Only the replacing starter runs, once, and it finds the link already claimed on its behalf.
    EXPECT_EQ(firstStarts, 0);
    EXPECT_EQ(secondStarts, 1);
    EXPECT_TRUE(heldAtStart);
    // The worker the starter launched releases the link, not the request.
    EXPECT_FALSE(context.linkBusy.isLinkFree());
    EXPECT_TRUE(prompter.history().empty());
}

} // namespace
} // namespace kvtt
