#pragma once
#include <QUrl>

namespace kvtt {

// Windows: opens a web address or a local file in the user's default program: 0 when it was
// handed over, otherwise the system's reason as the codes of HyperLink::errorText (2 file not
// found, 31 no program for it, ...). It asks the shell to open it and, when that fails, runs the
// browser registered for web pages with the address.
int openWithDesktop(const QUrl& url);

} // namespace kvtt
