#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace kvtt {

// Shows that a window waits: once a wait has lasted DelayMs, a busy cursor (the pointer with
// a working sign: the window still takes clicks) and a line saying what it waits for ("waiting
// for the board …"); both go as soon as the last wait ends. Each window that shows waits has
// one, a child of the window; pages find theirs with of().
class BusyIndicator : public QObject {
    Q_OBJECT
public:
    static constexpr int DelayMs = 300;
    // `showText` puts the line where the window shows it (an empty text clears it).
    using TextSink = std::function<void(const QString&)>;
    BusyIndicator(QWidget* window, TextSink showText);
    ~BusyIndicator() override;

    // Starts a wait with its line (an empty line: only the cursor); returns its number.
    int begin(const QString& text);
    // The wait's line changes (it waits for something else now).
    void update(int wait, const QString& text);
    // The wait is over; a number that is not waiting (0) is ignored.
    void end(int wait);

    bool waiting() const { return !waits_.empty(); }
    // The cursor and the line are showing.
    bool showing() const { return showing_; }
    QString text() const;

    // The indicator of `widget`'s window, or of the window that window belongs to; nullptr
    // when there is none.
    static BusyIndicator* of(const QWidget* widget);

private:
    void show();
    void hide();

    TextSink showText_;
    QTimer delay_;
    std::vector<std::pair<int, QString>> waits_;
    int next_ = 1;
    bool showing_ = false;
};

// One wait for as long as it lives (nothing when there is no indicator).
class BusyWait {
public:
    BusyWait() = default;
    BusyWait(const QWidget* widget, const QString& text);
    ~BusyWait() { end(); }
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;
    // Starts this wait (ending one it had).
    void begin(const QWidget* widget, const QString& text);
    void update(const QString& text);
    void end();
    bool active() const { return id_ != 0; }

private:
    QPointer<BusyIndicator> indicator_;
    int id_ = 0;
};

} // namespace kvtt
