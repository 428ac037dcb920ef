#include "widgets/UrlOpener.h"

#include "widgets/DesktopOpener.h"

#include <QTimer>

namespace kvtt {

// The shell's own answer (ShellExecute, then the browser registered for web pages) says
// whether a program took the address.
void openInBrowser(const QUrl& url, QObject* context, std::function<void(bool opened)> done)
{
    const bool opened = openWithDesktop(url) == 0;
    QTimer::singleShot(0, context, [done, opened] { done(opened); });
}

} // namespace kvtt
