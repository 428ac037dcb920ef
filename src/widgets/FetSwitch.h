#pragma once
#include <QWidget>

namespace kvtt {

// The picture of a MOSFET switch, painted by the program: a closed contact in green while
// the switch is on, an open contact in grey while it is off.
class FetSwitch : public QWidget {
    Q_OBJECT
public:
    explicit FetSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return on_; }

    QSize sizeHint() const override { return {68, 30}; }

    static constexpr QRgb OnColour = qRgb(20, 170, 40);
    static constexpr QRgb OffColour = qRgb(120, 120, 120);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
};

} // namespace kvtt
