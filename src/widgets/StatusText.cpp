#include "widgets/StatusText.h"

#include <QEvent>

namespace kvtt {

namespace {
// A few languages' worth of states; more means texts that do not come back (forgotten then).
constexpr qsizetype MaxKnownTexts = 64;
} // namespace

const StatusText::Hints& StatusText::hints() const
{
    if (const auto found = known_.constFind(text()); found != known_.constEnd())
        return *found;
    if (known_.size() >= MaxKnownTexts)
        known_.clear();
    return *known_.insert(text(), {QLabel::sizeHint(), QLabel::minimumSizeHint()});
}

QSize StatusText::sizeHint() const
{
    return hints().size;
}

QSize StatusText::minimumSizeHint() const
{
    return hints().minimum;
}

void StatusText::changeEvent(QEvent* event)
{
    // What the hints depend on besides the text.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        known_.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace kvtt
