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

#include "gui/GuiWait.h"
#include "gui/QtApp.h"
#include "support/OrdinaryUser.h"
#include "support/ScratchDir.h"

#include <QLabel>
#include <QPushButton>

#include <cstdlib>
#include <functional>
#include <memory>

namespace kvtt {
namespace {

using test::waitUntil;

QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

constexpr int LockedCom = 7;

class PermissionMessageTest : public test::QtTest {
protected:
    test::ScratchDir scratch;
    test::LockedTerminal terminal;
    AppContext context;
    Prompter prompter{Prompter::Mode::Record};

    void SetUp() override
    {
        QtTest::SetUp();
        ASSERT_FALSE(terminal.device().empty());
        ::setenv("KVTT_PORT_DIR", scratch.file("ports").c_str(), 1);
        ASSERT_TRUE(PortTable::publish(LockedCom, terminal.device()));
        CommSettings settings;
        settings.portIndex = LockedCom - 1;
        ASSERT_TRUE(saveCommSettings(scratch.file("Comfig.ini"), settings));
    }
    void TearDown() override { ::unsetenv("KVTT_PORT_DIR"); }

    QString port() const { return QString("COM%1 (%2)").arg(LockedCom).arg(QString::fromStdString(terminal.device())); }
    bool linkFree() { return !context.lastWorker.running() && context.linkBusy.isLinkFree(); }
};

TEST_F(PermissionMessageTest, MonitoringKeepsItsStatusTextAndShowsTheFixBesideIt)
{
    auto user = std::make_unique<test::AsOrdinaryUser>();
    if (!user->ok())
        GTEST_SKIP() << "root cannot give up its rights here";
    MainWindow window(context, prompter, scratch.file("Comfig.ini"));
    window.show();
    EXPECT_TRUE(window.accessHintLine()->isHidden());

    window.startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window.statusLine()->text() == tr("打开通讯口错误"); }));
    EXPECT_TRUE(window.accessHintLine()->isVisible());
    EXPECT_EQ(window.accessHintLine()->text(),
              tr("没有权限打开串口 %1。解决方法: sudo usermod -aG dialout $USER, 然后重新登录。").arg(port()));
    EXPECT_TRUE(prompter.history().empty()) << "monitoring reports in the status line only";
    window.stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return linkFree(); }));

    window.setLanguage(Language::English);
    EXPECT_EQ(window.accessHintLine()->text(),
              QString("No permission to open %1. Fix: sudo usermod -aG dialout $USER, then log in again.").arg(port()));

    // Another port chosen: the hint goes until an open fails again.
    window.setLanguage(Language::SimplifiedChinese);
    user.reset();
    ASSERT_TRUE(PortTable::publish(LockedCom, scratch.file("unplugged")));
    user = std::make_unique<test::AsOrdinaryUser>();
    window.startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window.statusLine()->text() == tr("打开通讯口错误") && window.accessHintLine()->isHidden(); }));
    window.stopButton()->click();
    ASSERT_TRUE(waitUntil([&] { return linkFree(); }));
}

TEST_F(PermissionMessageTest, MessagesOfFailedOpensEndWithTheFix)
{
    test::AsOrdinaryUser user;
    if (!user.ok())
        GTEST_SKIP() << "root cannot give up its rights here";
    MainWindow window(context, prompter, scratch.file("Comfig.ini"));
    window.setLanguage(Language::English);
    const QString fix =
        QString("\n\nNo permission to open %1. Fix: sudo usermod -aG dialout $USER, then log in again.").arg(port());

    struct Case {
        const char* what;
        std::function<void()> start;
        const char* message; // the usual text, before the fix
    };
    std::unique_ptr<WriteProgressDialog> writing;
    const Case cases[] = {
        {"calibration (a page request)", [&] { window.calibrationPage()->idleButton()->click(); },
         "Failed to open serial port. Please try again!"},
        {"parameter read", [&] { window.parameterPage()->read(); }, "打开串口失败，请重试！"},
        {"parameter write",
         [&] {
             writing = std::make_unique<WriteProgressDialog>(context, prompter, ParameterSet{}, &window);
             writing->show();
         },
         "open port fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.clearHistory();
        c.start();
        ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty() && linkFree(); }));
        EXPECT_EQ(prompter.history().front().text, tr(c.message) + fix);
    }
    writing.reset();
}

} // namespace
} // namespace kvtt
