#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>

namespace kvtt {

class Prompter;

// A clickable text that opens a web address or a local file in the user's default program:
// blue and underlined, purple once it has been opened, the highlight colour while the pointer
// is over it; a hand cursor and the address as its tooltip. It is as wide as its text.
// Space activates it from the keyboard; it is a button to screen readers and UI automation.
// When the address cannot be opened it beeps and says why in a message box.
class HyperLink : public QAbstractButton {
    Q_OBJECT
public:
    HyperLink(Prompter& prompter, const QString& caption, QWidget* parent = nullptr);

    // An empty caption shows the address itself.
    void setUrl(const QUrl& url);
    QUrl url() const { return url_; }
    void setUnderline(bool underline);
    bool underline() const { return underline_; }

    bool visited() const { return visited_; }
    bool hovering() const { return hovering_; }
    // The colour the text is painted in now.
    QColor textColour() const;

    static QColor linkColour() { return {0, 0, 238}; }
    static QColor visitedColour() { return {85, 26, 139}; }

    // Hands the address over; true when it was taken. Without one the link asks the system
    // (openWithDesktop), whose reason for a failure the message then names.
    using Opener = std::function<bool(const QUrl&)>;
    void setOpener(Opener opener) { open_ = std::move(opener); }

    // Opens the address as a click does: marks the link visited, or beeps and shows the
    // failure message. Returns whether it opened.
    bool openUrl();

    // The reason texts of the failure message, by the system's error codes.
    enum ErrorCode { FileNotFound = 2, NoAssociation = 31 };
    static QString errorText(int code);
    static QString failureMessage(int code);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont linkFont() const;
    void setHovering(bool hovering);

    Prompter& prompter_;
    QUrl url_;
    bool underline_ = true;
    bool visited_ = false;
    bool hovering_ = false;
    Opener open_;
};

} // namespace kvtt
