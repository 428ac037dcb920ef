#include "widgets/BatteryGauge.h"

#include "widgets/AccessibleWidgets.h"
#include "widgets/StaleLook.h"

#include <QAccessible>

#include <QPainter>
#include <QPixmap>
#include <QRegion>

namespace kvtt {
namespace {

constexpr int Minimum = 0;
constexpr int Maximum = 100;

} // namespace

BatteryGauge::BatteryGauge(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // the paint covers the whole window
    applyShape();
    installAccessibleWidgets();
}

void BatteryGauge::setLevel(int percent)
{
    if (percent < Minimum || percent > Maximum)
        return;
    const bool changed = level_ != percent;
    level_ = percent;
    update();
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, percent);
        QAccessible::updateAccessibility(&event);
    }
}

int BatteryGauge::fillHeight(int percent, int bodyHeight)
{
    const double r = static_cast<double>(percent) / (Maximum - Minimum);
    // Up to 27/28 the level climbs to 0.9 of the height (the body); the last 1/28 fills the
    // terminal, the top tenth.
    const double f = 28.0 * r > 27.0 ? (28.0 * r - 18.0) * 0.1 : r * 0.93333334;
    return static_cast<int>(f * bodyHeight);
}

// The outline of an upright battery: the full rectangle without its outer frame (the
// corner pixels stay), and with the top tenth cut away on both sides of the middle third.
void BatteryGauge::applyShape()
{
    const int w = width(), h = height();
    if (w < 3 || h < 3) {
        clearMask();
        return;
    }
    QRegion shape(0, 0, w, h);
    shape ^= QRegion(0, 0, w, 1);
    shape ^= QRegion(0, h - 1, w, 1);
    shape ^= QRegion(0, 0, 1, h);
    shape ^= QRegion(w - 1, 0, 1, h);
    const int shoulder = h / 10;
    if (shoulder > 1) {
        const int leftEnd = static_cast<int>(static_cast<double>(w) * 0.33333334);
        const int rightStart = 2 * (w / 3);
        if (leftEnd > 1)
            shape ^= QRegion(1, 1, leftEnd - 1, shoulder - 1);
        if (w - 1 > rightStart)
            shape ^= QRegion(rightStart, 1, w - 1 - rightStart, shoulder - 1);
    }
    setMask(shape);
}

void BatteryGauge::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyShape();
}

void BatteryGauge::setStaleNote(const QString& note)
{
    if (accessibleDescription() == note)
        return;
    setAccessibleDescription(note);
    setToolTip(note);
    setEnabled(note.isEmpty());
    update();
}

void BatteryGauge::paintEvent(QPaintEvent*)
{
    const int w = width() - 2, h = height() - 2;
    QPixmap surface(size());
    surface.fill(Qt::black); // the right and bottom edge outside the body
    {
        QPainter p(&surface);
        p.fillRect(0, 0, w, h, background_);
        const int g = fillHeight(level_, h);
        p.fillRect(0, h - g, w, g, QColor(LevelColour));
        p.setPen(QColor(TextColour));
        p.drawText(QRect(0, 0, w, h), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("%1%").arg(level_));
    }
    if (!isEnabled()) {
        // An old value: faded towards the window's colour (the paint is opaque, so the fading
        // is done on the surface, not over what the window showed before).
        QPixmap faded(size());
        faded.fill(palette().color(QPalette::Window));
        QPainter blend(&faded);
        blend.setOpacity(StaleOpacity);
        blend.drawPixmap(0, 0, surface);
        blend.end();
        surface = faded;
    }
    QPainter(this).drawPixmap(0, 0, surface);
}

} // namespace kvtt
