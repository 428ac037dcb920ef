/*
 * A progress bar drawn by hand that repaints at once when the done width in pixels or the text
 * changes. lastBarWidth_ remembers the last painted width; setRange and resizeEvent reset it to -1
 * so that the next setValue paints again.
 */
#include "widgets/TextProgressBar.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QThread>

#include <algorithm>

namespace kvtt {

TextProgressBar::TextProgressBar(QWidget* parent)
    : QWidget(parent)
{
    // The bar and text colours are swapped from the palette, so text over the bar uses the
    // background colour and text over the background uses the bar colour.
    const QPalette& pal = palette();
    bar_ = pal.color(QPalette::Highlight);
    background_ = pal.color(QPalette::Base);
    textOnBackground_ = pal.color(QPalette::Highlight);
    textOnBar_ = pal.color(QPalette::Base);
}

void TextProgressBar::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    // -1 matches no real width, so the next setValue repaints.
    lastBarWidth_ = -1;
    update();
}

int TextProgressBar::barWidth() const
{
    // An empty or inverted range has no bar.
    if (minimum_ >= maximum_)
        return 0;
    // With range 0..200, value 50 and a width of 200 pixels, f = 0.25 and the bar is 50 pixels.
    // The result is truncated and clamped to the width.
    const double f = std::clamp(static_cast<double>(value_ - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
    return static_cast<int>(width() * f);
}

void TextProgressBar::setValue(int value)
{
    if (QThread::currentThread() != thread()) {
        // From a worker: the window thread stores and paints it; dropped if the bar is gone.
        QMetaObject::invokeMethod(this, [this, value] { setValue(value); }, Qt::QueuedConnection);
        return;
    }
    value_ = value;
    const int w = barWidth();
    if (w != lastBarWidth_) {
        lastBarWidth_ = w;
        // repaint paints at once instead of waiting for the event loop.
        repaint();
    }
}

void TextProgressBar::setText(const QString& text)
{
    // Setting the same text again costs no paint.
    if (text == text_)
        return;
    text_ = text;
    repaint();
}

QString TextProgressBar::shownText() const
{
    if (!text_.isEmpty())
        return text_;
    const double f = minimum_ >= maximum_
                         ? 0.0
                         : std::clamp(static_cast<double>(value_ - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
    // Truncated: 0.999 shows "99%".
    return QStringLiteral("%1%").arg(static_cast<int>(f * 100.0));
}

void TextProgressBar::setBarColour(const QColor& colour)
{
    bar_ = colour;
    update();
}

void TextProgressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width in pixels depends on the control's width, so the next setValue repaints.
    lastBarWidth_ = -1;
}

void TextProgressBar::paintEvent(QPaintEvent*)
{
    ++paintCount_;
    if (minimum_ >= maximum_)
        return;
    QPixmap surface(size());
    {
        QPainter p(&surface);
        const QRect all = rect();
        const QRect done(0, 0, barWidth(), height());
        const QRect rest(done.width(), 0, width() - done.width(), height());
        p.fillRect(done, bar_);
        p.fillRect(rest, background_);
        const QString text = shownText();
        // The text is drawn twice with complementary clips, so a letter split by the bar's edge
        // shows both colours.
        p.setClipRect(done);
        p.setPen(textOnBar_);
        p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
        p.setClipRect(rest);
        p.setPen(textOnBackground_);
        p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    QPainter(this).drawPixmap(0, 0, surface);
}

} // namespace kvtt
