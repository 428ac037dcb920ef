#pragma once
#include <QColor>
#include <QWidget>

namespace kvtt {

// A small round lamp painted by the program: a lit disc with a highlight and a dark rim.
// The owner shows it while the condition holds and hides it otherwise; it keeps its place
// in the layout while hidden, so the labels beside it do not move.
class IndicatorLamp : public QWidget {
    Q_OBJECT
public:
    explicit IndicatorLamp(QWidget* parent = nullptr, QColor colour = QColor(230, 30, 30));

    QColor colour() const { return colour_; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

} // namespace kvtt
