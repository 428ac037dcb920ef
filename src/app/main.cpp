// kvttools: the desktop service tool for the battery pack's protection board.
#include "app/AppContext.h"
#include "app/MainWindow.h"
#include "app/QtUiFont.h"
#include "app/SettingsFile.h"
#include "widgets/AccessibleWidgets.h"
#include "monitor/PackInfoPage.h"
#include "widgets/PageTabControl.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

long long epochMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// With KVTT_BENCH set, prints the wall-clock time (ms since the epoch) at which the window
// was first exposed, for the start-up benchmark.
class FirstExposeReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !reported_) {
            if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed()) {
                reported_ = true;
                std::fprintf(stderr, "kvttools: window exposed at %lld ms\n", epochMilliseconds());
                std::fflush(stderr);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("kvttools");
    QApplication::setApplicationVersion("V1.A-20180514");
    QGuiApplication::setDesktopFileName("kvttools"); // the menu entry (kvttools.desktop) it belongs to
    // Before the first window: every control is known to assistive technology by our rules.
    kvtt::installAccessibleWidgets();
    kvtt::chooseUiFont();

    QCommandLineParser parser;
    parser.setApplicationDescription("Service tool for the protection board of a lithium battery pack.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption settingsOption(
        "settings", "Use FILE as the serial settings file instead of Comfig.ini.", "FILE");
    const QCommandLineOption startOption("start", "Start monitoring at once with the saved serial settings.");
    parser.addOption(settingsOption);
    parser.addOption(startOption);
    parser.process(app);

    const std::string settingsPath = parser.isSet(settingsOption)
                                         ? QFile::encodeName(parser.value(settingsOption)).toStdString()
                                         : kvtt::settingsFilePath();

    kvtt::AppContext context;
    kvtt::Prompter prompter;
    kvtt::MainWindow window(context, prompter, settingsPath);

    FirstExposeReporter reporter;
    if (std::getenv("KVTT_BENCH")) {
        window.winId(); // creates the native window so that its expose events can be watched
        if (QWindow* handle = window.windowHandle())
            handle->installEventFilter(&reporter);
        // One line per reading shown, with the pack's voltage and current as the page shows
        // them, so that the benchmark and the end-to-end test see monitoring at work.
        QObject::connect(&window, &kvtt::MainWindow::packRefreshed, [&window, count = 0]() mutable {
            const kvtt::PackInfoPage* page = window.packInfoPage();
            const QByteArray voltage = page->field(kvtt::MonitorText::TotalVoltageField)->text().toUtf8();
            const QByteArray current = page->field(kvtt::MonitorText::CurrentField)->text().toUtf8();
            std::fprintf(stderr, "kvttools: reading %d shown at %lld ms: voltage %s, current %s\n", ++count,
                         epochMilliseconds(), voltage.constData(), current.constData());
            std::fflush(stderr);
        });
        // The tab shown while measuring (KVTT_BENCH_TAB=4: the trend curves).
        if (const char* tab = std::getenv("KVTT_BENCH_TAB"))
            window.tabControl()->setCurrentIndex(std::atoi(tab));
    }
    window.show();
    if (parser.isSet(startOption))
        window.startMonitoring();
    return app.exec();
}
