#include "widgets/UrlOpener.h"

#include <QDesktopServices>
#include <QTimer>

namespace kvtt {

// The shell's own answer (ShellExecute) says whether a program took the address.
void openInBrowser(const QUrl& url, QObject* context, std::function<void(bool opened)> done)
{
    const bool opened = QDesktopServices::openUrl(url);
    QTimer::singleShot(0, context, [done, opened] { done(opened); });
}

} // namespace kvtt
