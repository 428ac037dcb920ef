/*
 * Builds a fixed-size About dialog with the window's icon, the program name, a mouse-selectable
 * version line from versionLine() and one OK button. It also adds an entry that opens the dialog
 * to a window's context menu. The entry's label comes from a three-language Tri and is refreshed
 * by an event filter on every context-menu event, so a language change between openings shows up.
 */
#include "app/AboutDialog.h"

#include "common/Version.h"
#include "common/Tri.h"
#include "widgets/KeyGuard.h"
#include "widgets/Mnemonic.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvtt {
namespace {

namespace Text {
constexpr const char* Title = "关于 QuodetTools";
constexpr const char* Name = "QuodetTools 1.9 版";
constexpr const char* Ok = "确定";
constexpr Tri AboutEntry{"关于 KVTTools(&A)...", "關於 KVTTools(&A)...", "About KVTTools(&A)..."};
} // namespace Text

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(q(Text::Title));

    auto* icon = new QLabel(this);
    // Takes the icon of the parent's top-level window, or the application icon when there is no
    // parent.
    const QIcon appIcon = parent ? parent->window()->windowIcon() : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    icon->setAccessibleName(QStringLiteral("KVTTools"));
    name_ = new QLabel(q(Text::Name), this);
    version_ = new QLabel(QString::fromStdString(versionLine()), this);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ok_ = new QPushButton(this);
    setAccessKeyText(ok_, q(Text::Ok), QLatin1Char('O'), Language::SimplifiedChinese);
    // Neither auto-default nor default, so Enter never presses OK through QDialog's default-button
    // handling.
    ok_->setAutoDefault(false);
    ok_->setDefault(false);
    ok_->setMinimumWidth(80);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(name_);
    texts->addWidget(version_);
    texts->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(12);
    row->addLayout(texts, 1);
    row->addSpacing(16);
    row->addWidget(ok_, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok_->setFocus();
}

void AboutDialog::keyPressEvent(QKeyEvent* event)
{
    // Keys that swallowEnterAndEscape reports as handled never reach QDialog, which would
    // otherwise close the dialog on Escape.
    if (!swallowEnterAndEscape(event))
        QDialog::keyPressEvent(event);
}

QString aboutEntryText(Language language)
{
    return q(Text::AboutEntry.text(language));
}

QAction* addAboutEntry(QWidget* window, const Language& language)
{
    auto* about = new QAction(aboutEntryText(language), window);
    QObject::connect(about, &QAction::triggered, window, [window] {
        // Modal: exec blocks until the dialog closes, and the dialog, living on the stack, is
        // destroyed right after.
        AboutDialog dialog(window);
        dialog.exec();
    });
    window->addAction(about);
    window->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The entry is relabelled just before the menu is built from the window's actions.
    class Relabel : public QObject {
    public:
        // Parented to the action, so it is deleted along with it; it keeps a reference to
        // `language`, which therefore must outlive the action.
        Relabel(QAction* action, const Language& language) : QObject(action), action_(action), language_(language) {}

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::ContextMenu)
                action_->setText(aboutEntryText(language_));
            // Returning false lets the event go on, so the window still builds its actions menu,
            // now with the new label.
            return false;
        }

    private:
        QAction* action_;
        const Language& language_;
    };
    window->installEventFilter(new Relabel(about, language));
    return about;
}

} // namespace kvtt
