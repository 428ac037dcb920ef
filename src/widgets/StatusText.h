#pragma once
#include <QHash>
#include <QLabel>

namespace kvtt {

// A text of the status line that changes often: the link state changes twice a reading. Each
// change makes the window's layout ask the label for its size hints again, and a label works
// them out by laying its text out anew. This one remembers the hints of each text it has shown,
// so that going back to a text seen before costs no new text layout.
class StatusText : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Hints {
        QSize size;
        QSize minimum;
    };
    const Hints& hints() const;
    mutable QHash<QString, Hints> known_;
};

} // namespace kvtt
