#pragma once
#include <QWidget>

namespace kvtt {

// The picture of a MOSFET switch, painted by the program: a closed contact in green while
// the switch is on, an open contact in grey while it is off. Its accessible description is
// its state: "on" or "off", or the owner's words for them.
class FetSwitch : public QWidget {
    Q_OBJECT
public:
    explicit FetSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return on_; }
    // The words of the accessible description for the two states.
    void setStateWords(const QString& on, const QString& off);
    // Marks the shown state as old (not read in the last cycle): drawn faded, disabled, with
    // `note` (why, and since when) as tooltip and after the state in the accessible
    // description. An empty note marks it live again.
    void setStaleNote(const QString& note);
    bool isStale() const { return !staleNote_.isEmpty(); }

    QSize sizeHint() const override { return {68, 30}; }

    static constexpr QRgb OnColour = qRgb(20, 170, 40);
    static constexpr QRgb OffColour = qRgb(120, 120, 120);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describeState();

    bool on_ = false;
    QString onWord_ = QStringLiteral("on");
    QString offWord_ = QStringLiteral("off");
    QString staleNote_;
};

} // namespace kvtt
