/*
 * Hands the address to Qt's desktop services and returns 31 when they refuse it.
 */
#include "widgets/DesktopOpener.h"

#include <QDesktopServices>

namespace kvtt {

int openWithDesktop(const QUrl& url)
{
    constexpr int NoAssociation = 31;
    return QDesktopServices::openUrl(url) ? 0 : NoAssociation;
}

} // namespace kvtt
