// A port the user may not open: the window keeps its usual texts and says, beside them, which
// port it is and how to get access.
#include "app/MainWindow.h"
#include "app/SettingsFile.h"
#include "calibration/CalibrationPage.h"
#include "params/ParameterPage.h"
#include "params/ParameterSet.h"
#include "params/WriteProgressDialog.h"
#include "protocol/PortTable.h"
#include "widgets/Prompter.h"

#include "gui/WindowFixture.h"
#include "support/OrdinaryUser.h"

#include <QLabel>
#include <QPushButton>

#include <cstdlib>
#include <functional>
#include <memory>

namespace kvtt {
namespace {

using test::waitUntil;

// Only turns UTF-8 source text into a QString, with no translation lookup, so expected texts
// compare directly with the window's.
QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

// COM number under which the locked terminal's device is published; port() shows it beside the
// device path.
constexpr int LockedCom = 7;

class PermissionMessageTest : public test::WindowTest {
protected:
    test::LockedTerminal terminal;

    void SetUp() override
    {
        WindowTest::SetUp();
        // The device must exist and be published under LockedCom before configurePort selects that
        // number for the window.
        ASSERT_FALSE(terminal.device().empty());
        ASSERT_TRUE(PortTable::publish(LockedCom, terminal.device()));
        configurePort(LockedCom);
    }

    // Expected port name inside the hint, for example "COM7 (" followed by the terminal's device
    // path and ")".
    QString port() const { return QString("COM%1 (%2)").arg(LockedCom).arg(QString::fromStdString(terminal.device())); }
    // Tests wait on this after each stop or failed open so the next step starts with no worker
    // still running.
    bool linkFree() { return workerDone(); }
};

TEST_F(PermissionMessageTest, MonitoringKeepsItsStatusTextAndShowsTheFixBesideIt)
{
    // Held by a unique_ptr so rights can be restored and given up again later in the test.
    auto user = std::make_unique<test::AsOrdinaryUser>();
    if (!user->ok())
        GTEST_SKIP() << "root cannot give up its rights here";
    MainWindow& main = openWindow(true);
    // Before any open attempt the hint line stays hidden.
    EXPECT_TRUE(main.accessHintLine()->isHidden());

    main.startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return main.statusLine()->text() == tr("打开通讯口错误"); }));
    EXPECT_TRUE(main.accessHintLine()->isVisible());
    EXPECT_EQ(main.accessHintLine()->text(),
              tr("没有权限打开串口 %1。解决方法: sudo usermod -aG dialout $USER, 然后重新登录。").arg(port()));
    // A failed open while monitoring adds nothing to the prompter history.
    EXPECT_TRUE(prompter.history().empty()) << "monitoring reports in the status line only";
    main.stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return linkFree(); }));

    // Switching language rewrites the shown hint without another open attempt.
    main.setLanguage(Language::English);
    EXPECT_EQ(main.accessHintLine()->text(),
              QString("No permission to open %1. Fix: sudo usermod -aG dialout $USER, then log in again.").arg(port()));

    // Another port chosen: the hint goes until an open fails again.
    main.setLanguage(Language::SimplifiedChinese);
    // Rights are restored while the table is republished to a scratch file, then given up again.
    user.reset();
    ASSERT_TRUE(PortTable::publish(LockedCom, scratch.file("unplugged")));
    user = std::make_unique<test::AsOrdinaryUser>();
    main.startButton()->click();
    // The scratch path also fails to open, giving the same status text, yet the hint line must now
    // be hidden.
    ASSERT_TRUE(waitUntil([&] { return main.statusLine()->text() == tr("打开通讯口错误") && main.accessHintLine()->isHidden(); }));
    main.stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return linkFree(); }));
}

TEST_F(PermissionMessageTest, MessagesOfFailedOpensEndWithTheFix)
{
    test::AsOrdinaryUser user;
    if (!user.ok())
        GTEST_SKIP() << "root cannot give up its rights here";
    MainWindow& main = openWindow();
    main.setLanguage(Language::English);
    // Each case's usual message must be followed by a blank line and then this text.
    const QString fix =
        QString("\n\nNo permission to open %1. Fix: sudo usermod -aG dialout $USER, then log in again.").arg(port());

    struct Case {
        const char* what;
        std::function<void()> start;
        const char* message; // the usual text, before the fix
    };
    // Declared outside the cases so the dialog outlives the lambda that creates it.
    std::unique_ptr<WriteProgressDialog> writing;
    const Case cases[] = {
        {"calibration (a page request)", [&] { main.calibrationPage()->idleButton()->click(); },
         "Failed to open serial port. Please try again!"},
        {"parameter read", [&] { main.parameterPage()->read(); }, "打开串口失败，请重试！"},
        {"parameter write",
         [&] {
             writing = std::make_unique<WriteProgressDialog>(context, prompter, ParameterSet{}, &main);
             writing->show();
         },
         "open port fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that front() is this case's message.
        prompter.clearHistory();
        c.start();
        // Waiting for a free link as well keeps the next case from starting while a worker still
        // runs.
        ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty() && linkFree(); }));
        EXPECT_EQ(prompter.history().front().text, tr(c.message) + fix);
    }
    // Destroyed here, while main, its parent, still exists.
    writing.reset();
}

} // namespace
} // namespace kvtt
