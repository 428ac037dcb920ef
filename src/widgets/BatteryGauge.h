#pragma once
#include <QColor>
#include <QWidget>

namespace kvtt {

// The battery-shaped state-of-charge indicator: an upright battery with a terminal on top
// (the widget's mask), filled from the bottom in the level colour, with the value printed
// as a percentage. The range is 0 to 100; assistive technology reads it as that value.
class BatteryGauge : public QWidget {
    Q_OBJECT
public:
    explicit BatteryGauge(QWidget* parent = nullptr);

    // Values outside 0..100 are ignored (the shown value stays).
    void setLevel(int percent);
    int level() const { return level_; }

    // Marks the shown level as old (not read in the last cycle): drawn faded, disabled, with
    // `note` as tooltip and accessible description. An empty note marks it live again.
    void setStaleNote(const QString& note);
    bool isStale() const { return !accessibleDescription().isEmpty(); }

    // Fill of the empty part; no repaint of its own.
    void setBackgroundColour(const QColor& colour) { background_ = colour; }
    QColor backgroundColour() const { return background_; }

    // Height in pixels of the level fill for a body of `bodyHeight` pixels: the level rises
    // over the body up to 0.9 of the height and reaches the terminal only near 100 %.
    static int fillHeight(int percent, int bodyHeight);

    static constexpr QRgb LevelColour = qRgb(70, 240, 20);
    static constexpr QRgb TextColour = qRgb(10, 0, 150);
    static constexpr QRgb DefaultBackground = qRgb(160, 160, 160);

    QSize sizeHint() const override { return {60, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyShape();

    int level_ = 0;
    QColor background_{DefaultBackground};
};

} // namespace kvtt
