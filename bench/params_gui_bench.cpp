// Drives the parameter page as a user would and times what the user waits for: from pressing
// "Read" to the values shown, and from the write dialog's start to its "OK" (without and with
// the read-back check). Prints one line per run: "read MS", "write MS", "write+verify MS", and
// "core-read MS": the same read without the window (the sequence alone, on this process's own
// port), so that what the window adds shows as the difference.
// Usage: params_gui_bench DEVICE BAUD RUNS   (runs offscreen unless QT_QPA_PLATFORM says otherwise)
#include "app/AppContext.h"
#include "params/ParameterPage.h"
#include "params/ParameterSequences.h"
#include "params/WriteProgressDialog.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DEVICE BAUD RUNS\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kvtt::AppContext context;
    context.serialPort.setDevicePath(argv[1]);
    context.commSettings.portIndex = 0;
    context.commSettings.baudRate = std::atoi(argv[2]);
    const int runs = std::atoi(argv[3]);
    kvtt::Prompter prompter(kvtt::Prompter::Mode::Record);

    kvtt::ParameterPage page(context, prompter);
    page.show();
    // The page is on the screen, painted, before the user presses anything.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto* readButton = page.findChild<QPushButton*>("read");
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        QEventLoop loop;
        bool ok = false;
        const auto connection = QObject::connect(&page, &kvtt::ParameterPage::readFinished, [&](bool done) {
            ok = done;
            loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        readButton->click();
        loop.exec();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QObject::disconnect(connection);
        failures += ok ? 0 : 1;
        std::printf("read %.1f\n", ms);

        {
            kvtt::SerialPort port = context.serialPort;
            kvtt::ParameterSet set;
            QElapsedTimer coreTimer;
            coreTimer.start();
            const auto result = kvtt::readParameters(port, kvtt::parameterLink(context.commSettings), set);
            std::printf("core-read %.1f\n", static_cast<double>(coreTimer.nsecsElapsed()) / 1e6);
            failures += result.ok() ? 0 : 1;
        }

        for (bool verify : {false, true}) {
            kvtt::WriteProgressDialog dialog(context, prompter, page.parameterSet());
            dialog.verifyBox()->setChecked(verify);
            QEventLoop writeLoop;
            bool written = false;
            QObject::connect(&dialog, &kvtt::WriteProgressDialog::writeFinished, [&](bool done) {
                written = done;
                writeLoop.quit();
            });
            QElapsedTimer writeTimer;
            writeTimer.start();
            dialog.show();
            writeLoop.exec();
            const double writeMs = static_cast<double>(writeTimer.nsecsElapsed()) / 1e6;
            failures += written && !dialog.okButton()->isHidden() ? 0 : 1;
            std::printf("%s %.1f\n", verify ? "write+verify" : "write", writeMs);
            dialog.okButton()->click();
        }
        std::fflush(stdout);
    }
    if (failures)
        std::fprintf(stderr, "params_gui_bench: %d run(s) failed\n", failures);
    return failures ? 1 : 0;
}
