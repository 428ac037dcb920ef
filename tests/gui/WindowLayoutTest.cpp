// The main window's layout in every language: nothing overlaps, nothing is cut, and nothing
// moves or resizes one switch late.
#include "app/MainWindow.h"
#include "monitor/PackInfoPage.h"
#include "widgets/PageTabControl.h"
#include "widgets/Prompter.h"

#include "gui/QtApp.h"
#include "support/ScratchDir.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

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

// Parts of a compound control (a table's scroll bars, a combo box's button) are the
// control's own business.
bool insideCompound(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractSpinBox*>(p))
            return true;
    return false;
}

// The visible controls: visible widgets that hold no other visible widget.
std::vector<QWidget*> visibleControls(QWidget* window)
{
    std::vector<QWidget*> candidates;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && !w->isWindow() && !insideCompound(w, window))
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

QRect inWindow(const QWidget* w, const QWidget* window)
{
    return {w->mapTo(window, QPoint(0, 0)), w->size()};
}

// Every visible control lies within its parent, overlaps no other control, and a label or
// button has at least the room its text needs.
void expectTidy(QWidget* window, const std::string& where)
{
    const std::vector<QWidget*> controls = visibleControls(window);
    ASSERT_GT(controls.size(), 10u) << where;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* a = controls[i];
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

class WindowLayoutTest : public test::QtTest {
protected:
    test::ScratchDir scratch;
    AppContext context;
    Prompter prompter{Prompter::Mode::Record};
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        QtTest::SetUp();
        window = std::make_unique<MainWindow>(context, prompter, scratch.file("Comfig.ini"));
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
    EXPECT_GE(window->width(), label->sizeHint().width()) << "wider at this switch, not the next";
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
