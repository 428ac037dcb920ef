// The main window's layout in every language: nothing overlaps, nothing is cut, and nothing
// moves or resizes one switch late.
#include "app/MainWindow.h"
#include "monitor/PackInfoPage.h"
#include "widgets/PageTabControl.h"
#include "widgets/Prompter.h"

#include "gui/WindowFixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace kvtt {
namespace {

const char* name(Language language)
{
    switch (language) {
    case Language::SimplifiedChinese: return "zh_CN";
    case Language::TraditionalChinese: return "zh_TW";
    case Language::English: break;
    }
    return "en";
}

QString describe(const QWidget* w)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    return QStringLiteral("%1 \"%2\"").arg(w->metaObject()->className(), text);
}

// The area a page scrolls in (the page's own parts are controls like any other).
bool isPageScroll(const QWidget* w)
{
    return qobject_cast<const QScrollArea*>(w) && w->objectName().startsWith(QLatin1String("pageScroll"));
}

// Parts of a compound control (a table's scroll bars, a combo box's button) are the
// control's own business.
bool insideCompound(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if ((qobject_cast<const QAbstractScrollArea*>(p) && !isPageScroll(p)) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractSpinBox*>(p))
            return true;
    return false;
}

// The visible controls: visible widgets that hold no other visible widget.
std::vector<QWidget*> visibleControls(QWidget* window)
{
    std::vector<QWidget*> candidates;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && !w->isWindow() && !insideCompound(w, window) && !isPageScroll(w) &&
            !isPageScroll(w->parentWidget()))
            candidates.push_back(w);
    std::vector<QWidget*> controls;
    for (QWidget* w : candidates) {
        bool holdsOne = false;
        for (QWidget* c : candidates)
            holdsOne = holdsOne || (c != w && w->isAncestorOf(c));
        if (!holdsOne)
            controls.push_back(w);
    }
    return controls;
}

// Where `w` shows in the window: within the place of the page that holds it, which scrolls.
QRect inWindow(const QWidget* w, const QWidget* window)
{
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (isPageScroll(p)) {
            const auto* viewport = static_cast<const QScrollArea*>(p)->viewport();
            r &= QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
        }
    return r;
}

// Every visible control lies within its parent, overlaps no other control, and a label or
// button has at least the room its text needs.
void expectTidy(QWidget* window, const std::string& where)
{
    const std::vector<QWidget*> controls = visibleControls(window);
    ASSERT_GT(controls.size(), 10u) << where;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* a = controls[i];
        if (inWindow(a, window).isEmpty())
            continue; // scrolled out of sight
        EXPECT_TRUE(a->parentWidget()->rect().contains(a->geometry()))
            << where << ": " << describe(a).toStdString() << " is cut by its container";
        if (qobject_cast<QLabel*>(a) || qobject_cast<QAbstractButton*>(a)) {
            EXPECT_GE(a->width(), a->minimumSizeHint().width()) << where << ": " << describe(a).toStdString();
            EXPECT_GE(a->height(), a->minimumSizeHint().height()) << where << ": " << describe(a).toStdString();
        }
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* b = controls[j];
            EXPECT_FALSE(inWindow(a, window).intersects(inWindow(b, window)))
                << where << ": " << describe(a).toStdString() << " overlaps " << describe(b).toStdString();
        }
    }
}

// Where every control of the pack page sits, in window coordinates.
std::vector<QRect> packPageGeometry(MainWindow& window)
{
    std::vector<QRect> out;
    for (QWidget* w : window.packInfoPage()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        out.push_back(inWindow(w, &window));
    return out;
}

class WindowLayoutTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        openWindow();
        window->show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    void switchTo(Language language)
    {
        window->languageButton(language)->click();
        settle();
    }
};

TEST_F(WindowLayoutTest, EveryLanguageFitsFromTheFirstSwitchEnglishFirst)
{
    const std::vector<QRect> firstCaptions = packPageGeometry(*window);
    expectTidy(window.get(), "at start");

    std::vector<QSize> sizes;
    for (Language language :
         {Language::English, Language::TraditionalChinese, Language::SimplifiedChinese, Language::English}) {
        switchTo(language);
        for (int tab = MainWindow::TabCount - 1; tab >= 0; --tab) {
            window->tabControl()->setCurrentIndex(tab);
            settle();
            expectTidy(window.get(), std::string(name(language)) + ", tab " + std::to_string(tab));
        }
        // Rows and columns stay where they were: the page has room for every language.
        EXPECT_EQ(packPageGeometry(*window), firstCaptions) << name(language);
        EXPECT_GE(window->width(), window->minimumSizeHint().width()) << name(language);
        EXPECT_GE(window->height(), window->minimumSizeHint().height()) << name(language);
        sizes.push_back(window->size());
    }
    EXPECT_EQ(sizes.front(), sizes.back()) << "English takes the same room the first time and later";
}

// A 1024 x 600 screen, less the window's frame, a title bar and a task bar: the window's
// minimum fits, and at that size every page keeps the room it needs (it scrolls instead) and
// every control of it can be scrolled into view.
TEST_F(WindowLayoutTest, OnA1024By600ScreenThePagesScrollAndNothingIsCutInAnyLanguage)
{
    const QSize screen(1024 - 16, 600 - 40 - 32);
    for (Language language : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English}) {
        SCOPED_TRACE(name(language));
        switchTo(language);
        const QSize needed = window->minimumSizeHint().expandedTo(window->minimumSize());
        EXPECT_LE(needed.width(), screen.width());
        EXPECT_LE(needed.height(), screen.height());
        window->resize(screen);
        settle();
        ASSERT_EQ(window->size(), screen);
        bool scrolls = false;
        for (int tab = 0; tab < MainWindow::TabCount; ++tab) {
            SCOPED_TRACE(tab);
            window->tabControl()->setCurrentIndex(tab);
            settle();
            QWidget* page = window->page(static_cast<MainWindow::Tab>(tab));
            EXPECT_GE(page->width(), page->minimumSizeHint().width());
            EXPECT_GE(page->height(), page->minimumSizeHint().height());
            auto* scroll = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
            ASSERT_NE(scroll, nullptr);
            scrolls = scrolls || scroll->verticalScrollBar()->maximum() > 0 || scroll->horizontalScrollBar()->maximum() > 0;
            for (QWidget* w : visibleControls(page)) {
                const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
                scroll->ensureVisible(inPage.center().x(), inPage.center().y(), w->width() / 2 + 1, w->height() / 2 + 1);
                const QRect shown(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
                EXPECT_TRUE(scroll->viewport()->rect().contains(shown) || w->height() > scroll->viewport()->height() ||
                            w->width() > scroll->viewport()->width())
                    << describe(w).toStdString() << " " << w->objectName().toStdString()
                    << " cannot be scrolled into view: at " << shown.x() << "," << shown.y() << " " << shown.width()
                    << "x" << shown.height() << " in " << scroll->viewport()->width() << "x"
                    << scroll->viewport()->height() << "; page " << page->width() << "x" << page->height() << " (min "
                    << page->minimumSizeHint().width() << "), bars " << scroll->horizontalScrollBar()->value() << "/"
                    << scroll->horizontalScrollBar()->maximum() << " " << scroll->verticalScrollBar()->value() << "/"
                    << scroll->verticalScrollBar()->maximum() << ", in page at " << w->mapTo(page, QPoint(0, 0)).x();
            }
            scroll->verticalScrollBar()->setValue(0);
            scroll->horizontalScrollBar()->setValue(0);
        }
        EXPECT_TRUE(scrolls) << "at this size some page is larger than its place";
        // The window's own controls (the command row, the status line) are whole.
        for (QWidget* w : {static_cast<QWidget*>(window->commPortButton()), static_cast<QWidget*>(window->startButton()),
                           static_cast<QWidget*>(window->upgradeButton()), static_cast<QWidget*>(window->helpButton()),
                           static_cast<QWidget*>(window->saveDataBox()),
                           static_cast<QWidget*>(window->languageButton(Language::English)),
                           static_cast<QWidget*>(window->clockLine())}) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << describe(w).toStdString();
            EXPECT_TRUE(window->rect().contains(QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size())))
                << describe(w).toStdString();
        }
    }
}

TEST_F(WindowLayoutTest, TheWindowFollowsAPageThatNeedsMoreOrLessRoomAtTheSameSwitch)
{
    switchTo(Language::English);
    const QSize fitted = window->size();

    // A page whose text grows in the next language, deep inside the page's layouts.
    QWidget* page = window->page(MainWindow::FactoryTab);
    QLayout* layout = page->layout() ? page->layout() : new QVBoxLayout(page);
    auto* holder = new QWidget(page);
    auto* outer = new QVBoxLayout(holder);
    auto* inner = new QHBoxLayout;
    outer->addLayout(inner);
    auto* label = new QLabel(holder);
    inner->addWidget(label);
    layout->addWidget(holder);
    label->setText(QString(400, QLatin1Char('W')));
    switchTo(Language::TraditionalChinese);
    // The window asks for the room at this switch, not the next; it takes what the screen
    // has, and the page scrolls in it.
    EXPECT_GE(window->sizeHint().width(), label->sizeHint().width()) << "wider at this switch, not the next";
    const QSize screen = window->screen()->availableSize();
    EXPECT_EQ(window->width(), std::max(std::min(window->sizeHint().width(), screen.width() - 16),
                                        window->minimumSizeHint().width()));
    EXPECT_LE(window->height(), screen.height());
    window->tabControl()->setCurrentIndex(MainWindow::FactoryTab);
    settle();
    EXPECT_GE(label->width(), label->sizeHint().width());

    label->setText(QStringLiteral("W"));
    switchTo(Language::English);
    EXPECT_EQ(window->size(), fitted) << "back to the room the page needs now";

    // A window the user made larger keeps its size.
    const QSize larger = fitted + QSize(120, 80);
    window->resize(larger);
    settle();
    switchTo(Language::SimplifiedChinese);
    EXPECT_EQ(window->size(), larger);
    delete holder;
}

} // namespace
} // namespace kvtt
