/*
 * Paints a shaded round lamp while it is lit and nothing while it is out, and keeps the accessible
 * description in step with the lit state and any stale note. setLit and setStaleNote update the
 * fields, rebuild the description and schedule a repaint.
 */
#include "widgets/IndicatorLamp.h"

#include "widgets/AccessibleWidgets.h"
#include "widgets/StaleLook.h"

#include <QPainter>
#include <QRadialGradient>

namespace kvtt {

IndicatorLamp::IndicatorLamp(QWidget* parent, QColor colour) : QWidget(parent), colour_(colour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QSizePolicy policy = sizePolicy();
    // The lamp keeps its place in the layout even when it is hidden.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    installAccessibleWidgets();
    describeState();
}

void IndicatorLamp::setLit(bool lit)
{
    if (lit_ == lit)
        return;
    lit_ = lit;
    describeState();
    update();
}

void IndicatorLamp::setStateWords(const QString& on, const QString& off)
{
    onWord_ = on;
    offWord_ = off;
    describeState();
}

void IndicatorLamp::describeState()
{
    const QString word = lit_ ? onWord_ : offWord_;
    setAccessibleDescription(staleNote_.isEmpty() ? word : word + QStringLiteral(". ") + staleNote_);
}

void IndicatorLamp::setStaleNote(const QString& note)
{
    if (staleNote_ == note)
        return;
    staleNote_ = note;
    setEnabled(note.isEmpty());
    setToolTip(note);
    describeState();
    update();
}

void IndicatorLamp::paintEvent(QPaintEvent*)
{
    // An unlit lamp paints nothing at all, so a stale unlit lamp shows its staleness only through
    // its tooltip and description.
    if (!lit_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(StaleOpacity); // an old state: faded
    // At 18 by 18 the disc is 16 across, centred at 9,9; the highlight centre sits 2.88 up and
    // left, with a radius of 10.4.
    const int side = qMin(width(), height()) - 2;
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QRadialGradient glow(disc.center() - QPointF(side * 0.18, side * 0.18), side * 0.65);
    glow.setColorAt(0, colour_.lighter(170));
    glow.setColorAt(0.45, colour_);
    glow.setColorAt(1, colour_.darker(150));
    p.setBrush(glow);
    p.setPen(QPen(colour_.darker(250), 1));
    p.drawEllipse(disc);
}

} // namespace kvtt
