#pragma once
// The set-up the window tests share: a scratch folder with a port folder of its own (so that a
// simulated board's COM link touches no other), the settings file in it, the context, a
// recording Prompter and the main window; on request a simulated board published as a COM
// port, with settings that point at it.
#include "app/MainWindow.h"
#include "app/SettingsFile.h"
#include "app/AppContext.h"
#include "widgets/Prompter.h"

#include "gui/GuiWait.h"
#include "gui/QtApp.h"
#include "support/ScratchDir.h"
#include "support/Platform.h"
#include "support/SimProcess.h"

#include <QStringList>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kvtt::test {

class WindowTest : public QtTest {
protected:
    static constexpr int BoardCom = 5;

    ScratchDir scratch;
    std::string settingsPath = scratch.file("Comfig.ini");
    AppContext context;
    Prompter prompter{Prompter::Mode::Record};
    std::unique_ptr<SimProcess> board;
    std::unique_ptr<MainWindow> window;
    // Every text the status line took, oldest first.
    QStringList statusTexts;

    void SetUp() override
    {
        QtTest::SetUp();
        test::setEnvironment("KVTT_PORT_DIR", scratch.file("ports"));
    }
    void TearDown() override
    {
        window.reset();
        board.reset();
        test::unsetEnvironment("KVTT_PORT_DIR");
    }

    // Saves settings that point at COM `com` before the window loads them.
    void configurePort(int com, int baud = 9600)
    {
        CommSettings settings;
        settings.portIndex = com - 1;
        settings.baudRate = baud;
        ASSERT_TRUE(saveCommSettings(settingsPath, settings));
    }

    // A simulated board as COM `com` with the simulator's `options`, and (with `configure`)
    // settings for it. False when the board did not come up.
    bool startBoard(const std::vector<std::string>& options = {}, int com = BoardCom, bool configure = true)
    {
        std::vector<std::string> args{"--com", std::to_string(com)};
        args.insert(args.end(), options.begin(), options.end());
        board = std::make_unique<SimProcess>(args);
        if (board->devicePath().empty())
            return false;
        if (configure)
            configurePort(com);
        return true;
    }

    // The main window on the settings file; shown (and exposed) when `show`.
    MainWindow& openWindow(bool show = false)
    {
        window = std::make_unique<MainWindow>(context, prompter, settingsPath);
        QObject::connect(window.get(), &MainWindow::statusLineChanged,
                         [this](const QString& text) { statusTexts << text; });
        if (show) {
            window->show();
            waitUntil([&] { return window->isVisible(); }, 2000);
            QCoreApplication::processEvents();
        }
        return *window;
    }

    // No worker runs and the link is free.
    bool workerDone() const { return !context.lastWorker.running() && context.linkBusy.isLinkFree(); }
};

} // namespace kvtt::test
