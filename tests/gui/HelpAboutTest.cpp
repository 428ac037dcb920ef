/*
 * Drives the help link, the help dialog, the about box and the main window's entries to them
 * through real widgets and events sent straight to them. Messages go to a Prompter in Record mode
 * and are read back from its history(), and the link's opener is replaced by lambdas that answer
 * at once, so the link's verdict comes without any program being started. Modal dialogs and popup
 * menus keep their caller waiting in their own event loop, so the helpers arm a timer before the
 * opening call and inspect the window from inside that loop. Colours are checked both through the
 * link's textColour() and by counting pixels of a grabbed picture.
 */
#include "app/AboutDialog.h"
#include "app/HelpDialog.h"
#include "app/HelpText.h"
#include "app/MainWindow.h"
#include "common/Version.h"
#include "upgrade/UpgradeDialog.h"
#include "widgets/HyperLink.h"
#include "widgets/Prompter.h"

#include "gui/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace kvtt {
namespace {

using test::runEventsFor;
using test::waitUntil;

// Turns a UTF-8 literal into a QString so that the Chinese expected texts compare directly; it
// translates nothing.
QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

// Runs `check` on the modal window that `open` brings up, then closes it; returns whether
// one came up.
bool onNextModal(const std::function<void()>& open, const std::function<void(QWidget*)>& check)
{
    bool seen = false;
    // The timer is armed before open() because open() only returns once the modal window is
    // closed. After 50 ms the timer fires inside that window's own event loop, finds it as the
    // active modal widget, runs the check and closes it, which lets open() return so that seen can
    // be read.
    QTimer::singleShot(50, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = true;
            check(modal);
            modal->close();
        }
    });
    open();
    return seen;
}

// How many pixels of the widget's picture have exactly `colour`.
int pixelsOf(QWidget* widget, const QColor& colour)
{
    // grab() renders the widget as it paints now, so the count tests what reaches the screen and
    // not only a colour property. Only exact RGB matches count, so anti-aliased edge pixels of a
    // blended shade add nothing, and each comparison adds 0 or 1.
    const QImage image = widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb();
    return n;
}

void hover(QWidget* widget, bool enter)
{
    if (enter) {
        // The events go straight to the widget, so the hover state changes without moving the real
        // pointer. The point (2, 2) lies inside the link and is passed as its local, scene and
        // global position.
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &event);
    }
}

// In Record mode every message lands in history() for the assertions. The scratch folder holds the
// page the link points at, because a link to a missing file fails before its opener is asked, as
// the no-such-file case below shows.
class HyperLinkTest : public test::QtTest {
protected:
    Prompter prompter{Prompter::Mode::Record};
    test::ScratchDir scratch;
};

TEST_F(HyperLinkTest, PaintsLinkHoverAndVisitedColoursAndOpensOnAClick)
{
    const std::string page = scratch.file("README.md");
    test::writeWholeFile(page, "# help\n");
    HyperLink link(prompter, tr("点击此处查看详细说明"));
    link.setUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
    QList<QUrl> opened;
    // This opener reports success synchronously through done(true), so the click marks the link
    // visited before mouseClick returns and the colour steps need no waiting.
    link.setOpener([&](const QUrl& url, std::function<void(bool)> done) {
        opened << url;
        done(true);
    });
    link.show();
    // The tooltip shows the plain local path of the page, not its file: URL.
    EXPECT_EQ(link.toolTip(), QString::fromStdString(page));
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link.underline());
    // As wide as its text.
    EXPECT_LT(link.width(), QFontMetrics(link.font()).horizontalAdvance(link.text()) + 10);

    const QColor highlight = link.palette().color(QPalette::Highlight);
    struct Step {
        const char* what;
        std::function<void()> act;
        QColor shown;
        QColor notShown;
    };
    // Each step acts and then checks the colour property and the painted pixels: the expected
    // colour must appear, and the colour it replaces must be absent. The hover highlight wins over
    // both the normal and the visited colour, and the visited colour stays once the pointer has
    // left.
    const Step steps[] = {
        {"at rest", [] {}, HyperLink::linkColour(), HyperLink::visitedColour()},
        {"pointer over it", [&] { hover(&link, true); }, highlight, HyperLink::linkColour()},
        {"pointer gone", [&] { hover(&link, false); }, HyperLink::linkColour(), highlight},
        {"clicked", [&] { QTest::mouseClick(&link, Qt::LeftButton); hover(&link, false); },
         HyperLink::visitedColour(), HyperLink::linkColour()},
        {"visited, pointer over it", [&] { hover(&link, true); }, highlight, HyperLink::visitedColour()},
        {"visited, pointer gone", [&] { hover(&link, false); }, HyperLink::visitedColour(), highlight},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(link.textColour(), s.shown) << s.what;
        EXPECT_GT(pixelsOf(&link, s.shown), 0) << s.what;
        EXPECT_EQ(pixelsOf(&link, s.notShown), 0) << s.what;
    }
    // Only the clicked step clicks, so the opener ran once, got the URL set above, and a
    // successful open left no message.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(page)));
    EXPECT_TRUE(prompter.history().empty());
}

TEST_F(HyperLinkTest, AnAddressNothingCanOpenBeepsAndSaysWhyLeavingTheLinkUnvisited)
{
    const std::string page = scratch.file("README.md");
    test::writeWholeFile(page, "# help\n");
    const QString address = QString::fromStdString(page);
    struct Case {
        const char* what;
        QUrl url;
        Language language;
        QString text;
        bool openerAsked;
        const char* copyButton; // the address can be copied
    };
    // The first two cases let the opener fail and differ only in language: the system's part of
    // the text stays English, while the advice and the copy button follow the link's language. The
    // third names a file that does not exist, so the opener is never asked and no address is
    // offered for copying.
    const Case cases[] = {
        {"no browser (Chinese)", QUrl::fromLocalFile(address), Language::SimplifiedChinese,
         "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.\n\n" +
             tr("无法启动浏览器。可复制下面的地址，在浏览器中打开：\n") + address,
         true, "复制地址(&C)"},
        {"no browser (English)", QUrl::fromLocalFile(address), Language::English,
         "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.\n\n"
         "No web browser could be started. Copy the address below and open it in a browser:\n" + address,
         true, "&Copy address"},
        {"no such file", QUrl::fromLocalFile(QString::fromStdString(scratch.file("gone.md"))), Language::English,
         "Unable to open hyperlink:\n\nThe specified file was not found.", false, ""},
    };
    for (const Case& c : cases) {
        prompter.clearHistory();
        HyperLink link(prompter, tr("点击此处查看详细说明"));
        link.setUrl(c.url);
        link.setLanguage(c.language);
        // Counts the opener's calls so that the missing-file case can show it was skipped.
        int asked = 0;
        link.setOpener([&](const QUrl&, std::function<void(bool)> done) {
            ++asked;
            done(false);
        });
        link.show();
        QTest::mouseClick(&link, Qt::LeftButton);
        EXPECT_EQ(asked, c.openerAsked ? 1 : 0) << c.what;
        ASSERT_EQ(prompter.history().size(), 1u) << c.what;
        EXPECT_EQ(prompter.history()[0].text, c.text) << c.what;
        EXPECT_EQ(prompter.history()[0].icon, Prompter::Icon::Warning);
        EXPECT_EQ(prompter.history()[0].copyButton, tr(c.copyButton)) << c.what;
        // *c.copyButton is the label's first character, so an empty label means that no copy text
        // is expected either.
        EXPECT_EQ(prompter.history()[0].copyText, *c.copyButton ? address : QString()) << c.what;
        EXPECT_FALSE(link.visited());
        // After the click the pointer still counts as over the link; leaving it shows the
        // remaining colour, which must be the unvisited one since the open failed.
        hover(&link, false);
        EXPECT_EQ(link.textColour(), HyperLink::linkColour());
    }
    // A code with no known text falls back to a generic message carrying the number, here 99.
    EXPECT_EQ(HyperLink::failureMessage(99), "Unable to open hyperlink:\n\nUnknown Error (99) occurred.");
}

class HelpDialogTest : public test::QtTest {
protected:
    Prompter prompter{Prompter::Mode::Record};
};

TEST_F(HelpDialogTest, ShowsTheUsageTextWithoutACaretAndScrollsItFromTheKeyboard)
{
    HelpDialog dialog(prompter);
    dialog.resize(500, 260); // small enough to need scrolling
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), tr("帮助"));
    // Each CR LF of the text is one line break in the box.
    EXPECT_EQ(dialog.textBox()->toPlainText().toStdString(),
              QString::fromStdString(usageText()).replace("\r\n", "\n").toStdString());
    EXPECT_TRUE(dialog.textBox()->isReadOnly());
    EXPECT_EQ(dialog.link()->text(), tr("点击此处查看详细说明"));
    EXPECT_TRUE(dialog.link()->underline());
    EXPECT_EQ(dialog.link()->url(), HelpDialog::helpPageUrl());
    EXPECT_EQ(dialog.backButton()->text(), tr("返回(&B)"));

    // The text never keeps the focus: it moves on to "返回".
    dialog.activateWindow();
    dialog.textBox()->setFocus();
    // The focus moves on after setFocus returns, hence up to 2 s of waiting before the button is
    // checked.
    EXPECT_TRUE(waitUntil([&] { return dialog.backButton()->hasFocus(); }, 2000));
    EXPECT_FALSE(dialog.textBox()->hasFocus());

    QScrollBar* bar = dialog.textBox()->verticalScrollBar();
    // A positive maximum shows the text really overflows the 260-pixel height; without it the
    // scroll checks below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    // The keys go to the dialog, not the text box, and must still scroll the text, since the box
    // never keeps the focus.
    QTest::keyClick(&dialog, Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0);
    QTest::keyClick(&dialog, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(&dialog, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);

    // Return, Enter and Escape on the button must all leave the dialog open; only the click below
    // closes it, and it closes as accepted.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(dialog.backButton(), static_cast<Qt::Key>(key));
    EXPECT_TRUE(dialog.isVisible());
    dialog.backButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(HelpDialogTest, TheHelpPageIsTheInstalledReadmeThenOneBesideTheProgramThenTheSourceTrees)
{
    test::ScratchDir prefix;
    const std::filesystem::path bin = prefix.path() / "bin";
    // The doc folder sits under the same prefix as bin, so helpPagePath finds it from binDir's
    // parent. Files are added from lowest to highest priority so each step shows that the new one
    // overrides the one before.
    const std::filesystem::path doc = prefix.path() / "share/doc/kvttools";
    std::filesystem::create_directories(bin);
    const QString binDir = QString::fromStdString(bin.string());
    // The README.md one level above the test data folder, cleaned so that it compares with the
    // cleaned result.
    const QString sourceReadme = QDir::cleanPath(QStringLiteral(KVTT_TEST_DATA "/../README.md"));

    // Nothing installed: the source tree's README.
    EXPECT_EQ(QDir::cleanPath(HelpDialog::helpPagePath(binDir)), sourceReadme);
    // One beside the program (a portable folder).
    test::writeWholeFile((bin / "README.md").string(), "beside\n");
    // Cleans both sides and turns native separators into slashes, so the same file compares equal
    // however its path was built.
    const auto same = [](const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); };
    EXPECT_EQ(same(HelpDialog::helpPagePath(binDir)), same(QString::fromStdString((bin / "README.md").string())));
    // The installed one wins.
    std::filesystem::create_directories(doc);
    test::writeWholeFile((doc / "README.md").string(), "installed\n");
    EXPECT_EQ(same(HelpDialog::helpPagePath(binDir)), same(QString::fromStdString((doc / "README.md").string())));
}

TEST_F(HelpDialogTest, TheAboutBoxShowsTheProgramAndTheBuildsVersionLine)
{
    HelpDialog help(prompter);
    help.show();
    // Set last in the lambda because a failing ASSERT inside it returns only from the lambda;
    // checked then stays false and the outer check fails.
    bool checked = false;
    EXPECT_TRUE(onNextModal([&] { help.aboutButton()->click(); }, [&](QWidget* modal) {
        auto* about = qobject_cast<AboutDialog*>(modal);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), tr("关于 QuodetTools"));
        EXPECT_EQ(about->nameLabel()->text(), tr("QuodetTools 1.9 版"));
        EXPECT_EQ(about->versionLabel()->text(), QString::fromStdString(versionLine()));
        EXPECT_TRUE(about->versionLabel()->text().startsWith("KVTTools V1.A-20180514"));
        EXPECT_EQ(about->okButton()->text(), tr("确定(&O)"));
        // Escape must leave the about box open; only OK closes it.
        QTest::keyClick(about, Qt::Key_Escape);
        EXPECT_TRUE(about->isVisible());
        about->okButton()->click();
        EXPECT_FALSE(about->isVisible());
        checked = true;
    }));
    EXPECT_TRUE(checked);
}

class ShellEntriesTest : public test::WindowTest {};

TEST_F(ShellEntriesTest, TheWindowOpensUpgradeHelpAndAboutFromItsButtonsAndContextMenu)
{
    MainWindow& main = openWindow(true);
    ASSERT_TRUE(main.upgradeButton()->isEnabled());
    ASSERT_TRUE(main.helpButton()->isEnabled());

    // Kind is taken from the type of a null pointer passed only as a tag, so one lambda can check
    // for any dialog class with qobject_cast.
    const auto opens = [&](const std::function<void()>& open, auto* kind) {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        bool right = false;
        const bool seen = onNextModal(open, [&](QWidget* modal) { right = qobject_cast<Kind*>(modal) != nullptr; });
        return seen && right;
    };
    EXPECT_TRUE(opens([&] { main.upgradeButton()->click(); }, static_cast<UpgradeDialog*>(nullptr)));
    EXPECT_TRUE(opens([&] { main.helpButton()->click(); }, static_cast<HelpDialog*>(nullptr)));

    // The context menu holds the About entry, in the window's language when it opens.
    const struct {
        Language language;
        const char* entry;
    } languages[] = {{Language::SimplifiedChinese, "关于 KVTTools(&A)..."},
                     {Language::TraditionalChinese, "關於 KVTTools(&A)..."},
                     {Language::English, "About KVTTools(&A)..."}};
    for (const auto& l : languages) {
        main.setLanguage(l.language);
        QStringList entries;
        QAction* about = nullptr;
        // Armed before the event is sent; after 50 ms it lists the actions of whatever popup menu
        // is active and closes it, so the handling of the context menu event can return.
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    entries << a->text();
                about = menu->actions().value(0);
                menu->close();
            }
        });
        // The click point is the status line's centre in window coordinates, with the matching
        // global point.
        const QPoint at = main.statusLine()->geometry().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, main.mapToGlobal(at));
        QCoreApplication::sendEvent(&main, &event);
        // Exactly one entry, in the language set just before the menu opened.
        EXPECT_EQ(entries, QStringList{tr(l.entry)});
        ASSERT_NE(about, nullptr);
        // The action is triggered after its menu has closed and must still bring up the about box.
        EXPECT_TRUE(opens([&] { about->trigger(); }, static_cast<AboutDialog*>(nullptr)));
    }
}

} // namespace
} // namespace kvtt
