#pragma once
#include <QUrl>

#include <functional>

class QObject;

namespace kvtt {

// Hands `url` to the user's browser (or the program set for the file) and reports with
// `done` (on the window thread, once) whether a program took it. Where the platform's opener
// only starts a helper that may still fail (xdg-open finds no browser), the report waits for
// the helper's verdict; one that is still running after a moment has started a program. The
// window never waits: `done` comes from the event loop. `context` ends the wait when it goes.
void openInBrowser(const QUrl& url, QObject* context, std::function<void(bool opened)> done);

} // namespace kvtt
