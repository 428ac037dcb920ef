/*
 * Paints a knife-switch symbol whose blade lies flat while on and lifts while off, and keeps the
 * accessible description in step with the state and any stale note. setOn and setStaleNote change
 * the fields, rebuild the description through describeState and schedule a repaint. paintEvent
 * reads those same fields.
 */
#include "widgets/FetSwitch.h"

#include "widgets/AccessibleWidgets.h"
#include "widgets/StaleLook.h"

#include <QPainter>

#include <cmath>

namespace kvtt {

FetSwitch::FetSwitch(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size is fixed at 68 by 30 from sizeHint, so layouts never stretch the drawing.
    setFixedSize(sizeHint());
    installAccessibleWidgets();
    describeState();
}

void FetSwitch::setOn(bool on)
{
    if (on_ == on)
        return;
    on_ = on;
    describeState();
    update();
}

void FetSwitch::setStateWords(const QString& on, const QString& off)
{
    onWord_ = on;
    offWord_ = off;
    describeState();
}

void FetSwitch::describeState()
{
    const QString word = on_ ? onWord_ : offWord_;
    // With a note the description reads like "off. <note>"; with an empty note it is only the
    // state word.
    setAccessibleDescription(staleNote_.isEmpty() ? word : word + QStringLiteral(". ") + staleNote_);
}

void FetSwitch::setStaleNote(const QString& note)
{
    if (staleNote_ == note)
        return;
    staleNote_ = note;
    // paintEvent checks the disabled state to fade the picture, so staleness and the faded look
    // cannot drift apart.
    setEnabled(note.isEmpty());
    setToolTip(note);
    describeState();
    update();
}

void FetSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(StaleOpacity); // an old state: faded
    const QColor colour = on_ ? QColor(OnColour) : QColor(OffColour);
    const double w = width(), h = height();
    // At 68 by 30 the contacts sit at x 20.4 and 47.6 on y 19.5, so the blade is 27.2 long.
    const double y = h * 0.65;
    const double r = 3.0;
    const QPointF left(w * 0.30, y), right(w * 0.70, y);

    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    // Each lead stops r short of its contact's centre, and the white-filled circles drawn last
    // cover the joins.
    p.drawLine(QPointF(2, y), left - QPointF(r, 0));
    p.drawLine(right + QPointF(r, 0), QPointF(w - 2, y));

    // The blade: flat on the far contact when closed, lifted when open.
    const double length = right.x() - left.x();
    // When open, the blade rises 32 degrees, so its tip is about 14.4 above the line at x about
    // 43.5.
    const double angle = on_ ? 0.0 : 32.0 * M_PI / 180.0;
    const QPointF tip(left.x() + length * std::cos(angle), y - length * std::sin(angle));
    p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(left, tip);

    p.setPen(QPen(colour, 1.6));
    p.setBrush(Qt::white);
    p.drawEllipse(left, r, r);
    p.drawEllipse(right, r, r);
}

} // namespace kvtt
