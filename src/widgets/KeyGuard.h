#pragma once
#include <QKeyEvent>

namespace kvtt {

// Windows, pages and dialogs swallow Enter and Esc so that neither key closes a window.
// Returns true when the key was swallowed.
inline bool swallowEnterAndEscape(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return true;
    default:
        return false;
    }
}

} // namespace kvtt
