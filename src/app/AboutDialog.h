#pragma once
#include "common/Language.h"

#include <QDialog>

class QAction;
class QLabel;
class QPushButton;

namespace kvtt {

// The About box: the program's icon, its name and release, the version line of this build
// (the one `kvtt --version` prints) and an OK button.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name_; }
    QLabel* versionLabel() const { return version_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* name_ = nullptr;
    QLabel* version_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// The entry that opens the About box, in the language given.
QString aboutEntryText(Language language);

// Gives `window` a context menu (right click, or the menu key) with the entry that opens the
// About box; the entry takes the language `language` holds when the menu opens.
QAction* addAboutEntry(QWidget* window, const Language& language);

} // namespace kvtt
