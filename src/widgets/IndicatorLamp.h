#pragma once
#include <QColor>
#include <QWidget>

namespace kvtt {

// A small round lamp painted by the program: while lit, a disc with a highlight and a dark
// rim; while out, nothing (its place stays, so the labels beside it do not move). Its
// accessible description is its state: "on" or "off", or the owner's words for them.
class IndicatorLamp : public QWidget {
    Q_OBJECT
public:
    explicit IndicatorLamp(QWidget* parent = nullptr, QColor colour = QColor(230, 30, 30));

    void setLit(bool lit);
    bool isLit() const { return lit_; }
    // The words of the accessible description for the two states.
    void setStateWords(const QString& on, const QString& off);
    // Marks the shown state as old (not read in the last cycle): drawn faded, disabled, with
    // `note` (why, and since when) as tooltip and after the state in the accessible
    // description. An empty note marks it live again.
    void setStaleNote(const QString& note);
    bool isStale() const { return !staleNote_.isEmpty(); }

    QColor colour() const { return colour_; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describeState();

    QColor colour_;
    bool lit_ = false;
    QString onWord_ = QStringLiteral("on");
    QString offWord_ = QStringLiteral("off");
    QString staleNote_;
};

} // namespace kvtt
