#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

namespace kvtt {

// A progress bar that prints its percentage (or a text of its own) across the bar: in the
// bar's text colour over the done part and in the background's over the rest.
// setValue may be called from a worker thread: the call is then posted to the window thread.
class TextProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TextProgressBar(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    // Stores the value; repaints only when the bar's width in pixels changes.
    void setValue(int value);
    int value() const { return value_; }

    // A text printed instead of the percentage; empty restores the percentage.
    void setText(const QString& text);
    QString text() const { return text_; }
    // The text that is printed now.
    QString shownText() const;

    void setBarColour(const QColor& colour);
    QColor barColour() const { return bar_; }
    QColor backgroundColour() const { return background_; }
    QColor textColourOnBar() const { return textOnBar_; }
    QColor textColourOnBackground() const { return textOnBackground_; }

    // Width in pixels of the done part for the current value.
    int barWidth() const;
    // How many times the control has painted itself (the bar only repaints on change).
    int paintCount() const { return paintCount_; }

    QSize sizeHint() const override { return {200, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = 0;
    int lastBarWidth_ = -1;
    int paintCount_ = 0;
    QString text_;
    QColor bar_;
    QColor background_;
    QColor textOnBar_;
    QColor textOnBackground_;
};

} // namespace kvtt
