#pragma once
#include "common/Language.h"

#include <QDialog>
#include <QString>
#include <QUrl>

class QPlainTextEdit;
class QPushButton;

namespace kvtt {

class HyperLink;
class Prompter;

// The help dialog: the usage text (read-only; the arrow and page keys scroll it, it never
// takes the focus), a link to the detailed description (the program's README) and the
// buttons "返回" (closes) and About. Its texts are the same in every language.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    // `language` is that of the link's failure message (the dialog's own texts are the same
    // in every language).
    explicit HelpDialog(Prompter& prompter, QWidget* parent = nullptr,
                        Language language = Language::SimplifiedChinese);

    QPlainTextEdit* textBox() const { return text_; }
    HyperLink* link() const { return link_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* aboutButton() const { return about_; }

    // The detailed description the link opens: the README installed with the program
    // (<prefix>/share/doc/kvttools/README.md beside <prefix>/bin), else one beside the
    // program, else the one of the source tree it was built from. When none is there, the
    // installed place (the link then reports the missing file).
    static QString helpPagePath(const QString& applicationDir);
    static QUrl helpPageUrl();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* text_ = nullptr;
    HyperLink* link_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* about_ = nullptr;
};

} // namespace kvtt
