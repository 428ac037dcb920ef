#include "widgets/UrlOpener.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace kvtt {

namespace {
// xdg-open returns once the program it started has taken the address, or (on a desktop it
// does not know) only when that program ends: a helper still running after this long has
// started one.
constexpr int VerdictMs = 3000;
} // namespace

void openInBrowser(const QUrl& url, QObject* context, std::function<void(bool opened)> done)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        QTimer::singleShot(0, context, [done] { done(false); });
        return;
    }
    // The helper may outlive the link and its dialog (a browser run in the foreground): it
    // belongs to the application and goes when it ends.
    auto* process = new QProcess(QCoreApplication::instance());
    auto reported = std::make_shared<bool>(false);
    auto report = [done, reported](bool opened) {
        if (*reported)
            return;
        *reported = true;
        done(opened);
    };
    QObject::connect(process, &QProcess::errorOccurred, context, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(false);
    });
    QObject::connect(process, &QProcess::finished, context, [report](int code, QProcess::ExitStatus status) {
        report(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    QTimer::singleShot(VerdictMs, context, [report] { report(true); });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}

} // namespace kvtt
