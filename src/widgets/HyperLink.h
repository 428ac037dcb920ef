#pragma once
#include "common/Language.h"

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
// It shows as visited only once a program has taken the address. When none could be started
// it beeps and says why in a message box that shows the address, with a button that copies it.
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

    // Hands the address to the platform and reports once, later or at once, whether a
    // program took it. The default starts the user's browser (openInBrowser).
    using Opener = std::function<void(const QUrl&, std::function<void(bool opened)> done)>;
    void setOpener(Opener opener) { open_ = std::move(opener); }

    // The language of the failure message's own lines (the system's text is English in every
    // language).
    void setLanguage(Language language) { language_ = language; }

    // Opens the address as a click does: once the opener has reported, marks the link
    // visited, or beeps and shows the failure message. A click while an opening is under
    // way does nothing.
    void openUrl();
    bool opening() const { return opening_; }

    // The reason texts of the failure message, by the system's error codes.
    enum ErrorCode { FileNotFound = 2, NoAssociation = 31 };
    static QString errorText(int code);
    static QString failureMessage(int code);
    // The message when no program could be started for the address: the failure message,
    // then that no browser could be started and the address to copy.
    static QString noBrowserMessage(const QString& address, Language language);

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
    void opened(bool ok);
    QString shownAddress() const;

    Prompter& prompter_;
    QUrl url_;
    bool underline_ = true;
    bool visited_ = false;
    bool hovering_ = false;
    bool opening_ = false;
    Language language_ = Language::SimplifiedChinese;
    Opener open_;
};

} // namespace kvtt
