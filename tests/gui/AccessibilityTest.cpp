// The window as assistive technology sees it: every control named, the painted indicators
// telling their state, the tabs selectable, the language switch and the buttons working
// through their accessibility actions; and the keyboard reaching the tabs.
#include "app/AboutDialog.h"
#include "app/CommSettingsDialog.h"
#include "app/HelpDialog.h"
#include "app/MainWindow.h"
#include "factory/FactoryPage.h"
#include "params/ParameterPage.h"
#include "trend/TrendPage.h"
#include "app/SettingsFile.h"
#include "monitor/PackInfoPage.h"
#include "params/ParameterSet.h"
#include "params/WriteProgressDialog.h"
#include "upgrade/UpgradeDialog.h"
#include "widgets/BatteryGauge.h"
#include "widgets/Mnemonic.h"
#include "widgets/PageTabControl.h"
#include "widgets/Prompter.h"

#include "gui/WindowFixture.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace kvtt {
namespace {

using test::waitUntil;

QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

bool shown(const QAccessibleInterface* a)
{
    return a->isValid() && !a->state().invisible;
}

// Roles of what a user works with or reads a state from: each must have a name.
bool needsName(QAccessibleInterface* a)
{
    switch (a->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ProgressBar:
    case QAccessible::PageTab:
    case QAccessible::Graphic:
    case QAccessible::Table:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    case QAccessible::ScrollBar: {
        // A scroll area's own bars belong to the area, which carries the name.
        const QObject* o = a->object();
        return !(o && o->parent() && o->parent()->objectName().startsWith("qt_scrollarea"));
    }
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* a)
{
    QString text = QString::number(a->role(), 16);
    if (const QObject* o = a->object()) {
        text += QString(" %1 '%2'").arg(o->metaObject()->className(), o->objectName());
        for (const QObject* p = o->parent(); p; p = p->parent())
            text += QString(" in %1").arg(p->metaObject()->className());
    }
    return text;
}

// Walks the shown part of the tree below `a`; `visit` sees every shown interface.
void walk(QAccessibleInterface* a, const std::function<void(QAccessibleInterface*)>& visit, int depth = 0)
{
    ASSERT_LT(depth, 40) << "the tree loops";
    if (!a || !shown(a))
        return;
    visit(a);
    // A table's cells are checked by their texts, not by names.
    if (a->role() == QAccessible::Table)
        return;
    for (int i = 0; i < a->childCount(); ++i)
        walk(a->child(i), visit, depth + 1);
}

// The shown controls below `root` that need a name and have none, or a name that does not say
// what they are: a list named by the entry it shows, a field named by a bare number ("1.").
QStringList unnamedControls(QWidget* root)
{
    static const QRegularExpression bareNumber(QStringLiteral("^\\d+\\.?$"));
    QStringList unnamed;
    walk(accessible(root), [&](QAccessibleInterface* a) {
        if (!needsName(a))
            return;
        const QString name = a->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            unnamed << describe(a);
        else if (a->role() == QAccessible::ComboBox && name == a->text(QAccessible::Value).trimmed())
            unnamed << describe(a) + " (named by its entry '" + name + "')";
        else if (a->role() == QAccessible::EditableText && bareNumber.match(name).hasMatch())
            unnamed << describe(a) + " (named '" + name + "')";
    });
    return unnamed;
}

// The access keys of the shown controls below `root` (buttons, labels that lead to a control,
// group frames), with where each is.
std::vector<std::pair<QChar, QString>> accessKeys(QWidget* root)
{
    std::vector<std::pair<QChar, QString>> keys;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            text = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            text = group->title();
        if (const QChar key = accessKeyOf(text); !key.isNull())
            keys.emplace_back(key, text);
    }
    return keys;
}

// The first shown interface below `root` with this role and name.
QAccessibleInterface* findNamed(QWidget* root, QAccessible::Role role, const QString& name)
{
    QAccessibleInterface* found = nullptr;
    walk(accessible(root), [&](QAccessibleInterface* a) {
        if (!found && a->role() == role && a->text(QAccessible::Name) == name)
            found = a;
    });
    return found;
}

void act(QAccessibleInterface* a, const QString& action)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr) << describe(a).toStdString();
    ASSERT_TRUE(a->actionInterface()->actionNames().contains(action)) << describe(a).toStdString();
    a->actionInterface()->doAction(action);
}

PackStatus packWithTwoProtections()
{
    PackStatus s;
    s.cellCount = 4;
    s.temperatureCount = 1;
    s.cellVoltages[0] = 3301;
    s.cellVoltages[1] = 3302;
    s.cellVoltages[2] = 3303;
    s.cellVoltages[3] = 3304;
    s.temperatures[0] = 2981;
    s.totalVoltage = 1321;
    s.protectionFlags = 0x0005; // CELL OVP and PACK OVP
    s.fetFlags = ChargeFetOn;
    s.stateOfCharge = 57;
    markAllRead(s);
    return s;
}

class AccessibilityTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        openWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QAccessibleInterface* tabList() { return accessible(window->tabControl()); }
};

TEST_F(AccessibilityTest, EveryControlOfTheWindowAndItsPagesHasANameInEveryLanguage)
{
    window->packInfoPage()->refresh(packWithTwoProtections());
    struct Case {
        Language language;
        const char* radio; // the language button that switches to it
        const char* start;
        const char* lamp;  // CELL OVP's label
        const char* gauge;
        const char* pages;
    };
    const Case cases[] = {
        {Language::SimplifiedChinese, "简体中文", "开始", "单体过压保护:", "剩余电量", "功能页面"},
        {Language::English, "English", "Start", "CELL OVP:", "State of charge", "Pages"},
        {Language::TraditionalChinese, "中文繁體", "開始", "單體過壓保護：", "剩餘電量", "功能頁面"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        window->setLanguage(c.language);
        QAccessibleInterface* tabs = tabList();
        ASSERT_EQ(tabs->role(), QAccessible::PageTabList);
        for (int t = 0; t < MainWindow::TabCount; ++t) {
            QAccessibleInterface* tab = tabs->child(t);
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            EXPECT_EQ(tab->text(QAccessible::Name), window->tabControl()->tabText(t).simplified());
            EXPECT_FALSE(tab->text(QAccessible::Name).isEmpty());
            act(tab, QAccessibleActionInterface::pressAction()); // the page is shown as by a click
            EXPECT_EQ(window->tabControl()->currentIndex(), t);
            EXPECT_TRUE(tab->state().selected);
            EXPECT_FALSE(tabs->child((t + 1) % MainWindow::TabCount)->state().selected);
            QWidget* page = window->page(static_cast<MainWindow::Tab>(t));
            EXPECT_TRUE(page->isVisible());
            EXPECT_EQ(unnamedControls(window.get()), QStringList()) << "tab " << t;
            int controls = 0;
            walk(accessible(page), [&](QAccessibleInterface* a) { controls += needsName(a) ? 1 : 0; });
            EXPECT_GE(controls, 5) << "tab " << t << ": the page's controls are in the tree";
        }
        act(tabs->child(MainWindow::PackInfoTab), QAccessibleActionInterface::pressAction());
        // The window is the application's window, the tab strip a named list of pages.
        EXPECT_EQ(accessible(window.get())->role(), QAccessible::Window);
        EXPECT_EQ(tabs->text(QAccessible::Name), tr(c.pages));
        // Some controls found by the names a screen reader would say.
        EXPECT_NE(findNamed(window.get(), QAccessible::RadioButton, tr(c.radio)), nullptr);
        EXPECT_NE(findNamed(window.get(), QAccessible::PushButton, tr(c.start)), nullptr);
        EXPECT_NE(findNamed(window.get(), QAccessible::Graphic, tr(c.lamp)), nullptr);
        EXPECT_NE(findNamed(window.get(), QAccessible::ProgressBar, tr(c.gauge)), nullptr);
    }
    // A value field takes its row label.
    EXPECT_NE(findNamed(window.get(), QAccessible::EditableText, tr("總電壓：")), nullptr);
}

TEST_F(AccessibilityTest, ListsAndPasswordFieldsAreNamedByWhatTheyAreInTheCurrentLanguage)
{
    struct Case {
        Language language;
        const char* packNumber; // the parameter page's cell-count list
        const char* window;     // the trend tab's time list
        const char* password3;
    };
    const Case cases[] = {
        {Language::SimplifiedChinese, "电池串数", "时间范围", "密码3"},
        {Language::TraditionalChinese, "電池串數", "時間範圍", "密碼3"},
        {Language::English, "PackNumber", "Window", "Password 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password3);
        window->setLanguage(c.language);
        QAccessibleInterface* packNumber = accessible(window->parameterPage()->findChild<QComboBox*>("packNumber"));
        EXPECT_EQ(packNumber->role(), QAccessible::ComboBox);
        EXPECT_EQ(packNumber->text(QAccessible::Name), tr(c.packNumber));
        EXPECT_EQ(packNumber->text(QAccessible::Value), "15");
        QAccessibleInterface* span = accessible(window->trendPage()->windowBox());
        EXPECT_EQ(span->text(QAccessible::Name), tr(c.window));
        EXPECT_EQ(span->text(QAccessible::Value), window->trendPage()->windowBox()->currentText());
        EXPECT_EQ(accessible(window->factoryPage()->passwordEdit(3))->text(QAccessible::Name), tr(c.password3));
    }
    // The list still drops down through its action.
    QComboBox* list = window->parameterPage()->findChild<QComboBox*>("packNumber");
    window->tabControl()->setCurrentIndex(MainWindow::ParameterTab);
    act(accessible(list), QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(waitUntil([&] { return list->view()->isVisible(); }, 2000));
    list->hidePopup();
}

// Access keys: Alt + one letter per command, the same letter in every language, shown the
// way Chinese Windows programs show it ("读取参数(R)"); no two on what is shown at once.
TEST_F(AccessibilityTest, AccessKeysInEveryLanguageWithoutClashesOnAPage)
{
    window->setLanguage(Language::SimplifiedChinese);
    const QPushButton* read = window->parameterPage()->findChild<QPushButton*>("read");
    EXPECT_EQ(read->text(), tr("读取参数(&R)"));
    EXPECT_EQ(read->accessibleName(), tr("读取参数"));
    EXPECT_EQ(window->startButton()->text(), tr("开始(&S)"));
    window->setLanguage(Language::TraditionalChinese);
    EXPECT_EQ(read->text(), tr("讀取參數(&R)"));
    window->setLanguage(Language::English);
    EXPECT_EQ(read->text(), "&Read");

    for (Language language : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English}) {
        window->setLanguage(language);
        for (int t = 0; t < MainWindow::TabCount; ++t) {
            SCOPED_TRACE(testing::Message() << "language " << static_cast<int>(language) << ", tab " << t);
            window->tabControl()->setCurrentIndex(t);
            QCoreApplication::processEvents();
            std::map<QChar, QString> seen;
            for (const auto& [key, text] : accessKeys(window.get())) {
                const auto [at, fresh] = seen.emplace(key, text);
                EXPECT_TRUE(fresh) << "Alt+" << QString(key).toStdString() << ": " << at->second.toStdString()
                                   << " and " << text.toStdString();
            }
            // Every push button of the page has one.
            for (QPushButton* b : window->page(static_cast<MainWindow::Tab>(t))->findChildren<QPushButton*>()) {
                if (b->isVisible()) {
                    EXPECT_FALSE(accessKeyOf(b->text()).isNull()) << b->text().toStdString();
                }
            }
        }
    }

    // Alt + the letter works in Chinese too: Alt+O opens a parameter file.
    window->setLanguage(Language::TraditionalChinese);
    window->tabControl()->setCurrentIndex(MainWindow::ParameterTab);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    int asked = 0;
    window->parameterPage()->setOpenFileChooser([&](QWidget*, const QString&) {
        ++asked;
        return QString();
    });
    QTest::keyClick(window.get(), Qt::Key_O, Qt::AltModifier); // the button presses itself a moment later
    EXPECT_TRUE(waitUntil([&] { return asked == 1; }, 2000));
}

TEST_F(AccessibilityTest, TabLeavesTheCellTableAndTheArrowsMoveWithinIt)
{
    window->packInfoPage()->refresh(packWithTwoProtections());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTableWidget* table = window->packInfoPage()->cellTable();
    table->setFocus();
    table->setCurrentCell(0, 0);
    ASSERT_TRUE(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentRow(), 1);
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(table->currentColumn(), 1);

    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());
    EXPECT_EQ(table->currentRow(), 1) << "Tab does not move within the table";
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(table->hasFocus()) << "Shift+Tab comes back";
}

TEST_F(AccessibilityTest, PaintedIndicatorsAndTheCellTableTellWhatTheyShow)
{
    PackInfoPage* page = window->packInfoPage();
    page->refresh(packWithTwoProtections());

    QAccessibleInterface* cellOvp = findNamed(window.get(), QAccessible::Graphic, tr("单体过压保护:"));
    QAccessibleInterface* cellUvp = findNamed(window.get(), QAccessible::Graphic, tr("单体欠压保护:"));
    QAccessibleInterface* charge = findNamed(window.get(), QAccessible::Graphic, tr("充电开关:"));
    QAccessibleInterface* discharge = findNamed(window.get(), QAccessible::Graphic, tr("放电开关:"));
    ASSERT_TRUE(cellOvp && cellUvp && charge && discharge);
    EXPECT_EQ(cellOvp->text(QAccessible::Description), tr("亮"));
    EXPECT_EQ(cellUvp->text(QAccessible::Description), tr("灭"));
    EXPECT_EQ(charge->text(QAccessible::Description), tr("开"));
    EXPECT_EQ(discharge->text(QAccessible::Description), tr("关"));
    EXPECT_TRUE(cellUvp->rect().isValid()) << "an unlit lamp stays in the tree, only unpainted";

    // A later reading changes the states; English words after a switch.
    PackStatus next = packWithTwoProtections();
    next.protectionFlags = 0x0002;
    next.fetFlags = DischargeFetOn;
    page->refresh(next);
    window->setLanguage(Language::English);
    EXPECT_EQ(cellOvp->text(QAccessible::Description), "off");
    EXPECT_EQ(cellUvp->text(QAccessible::Description), "on");
    EXPECT_EQ(charge->text(QAccessible::Description), "off");
    EXPECT_EQ(discharge->text(QAccessible::Description), "on");
    EXPECT_EQ(cellOvp->text(QAccessible::Name), "CELL OVP:");

    QAccessibleInterface* gauge = accessible(page->gauge());
    ASSERT_EQ(gauge->role(), QAccessible::ProgressBar);
    ASSERT_NE(gauge->valueInterface(), nullptr);
    EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), 57);
    EXPECT_EQ(gauge->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(gauge->valueInterface()->maximumValue().toInt(), 100);
    EXPECT_EQ(gauge->text(QAccessible::Value), "57%");
    EXPECT_EQ(gauge->text(QAccessible::Name), "State of charge");

    QAccessibleInterface* table = accessible(page->cellTable());
    ASSERT_NE(table->tableInterface(), nullptr);
    EXPECT_EQ(table->text(QAccessible::Name), "Cells");
    EXPECT_EQ(table->tableInterface()->rowCount(), 4);
    const std::pair<int, const char*> voltages[] = {{0, "3.301"}, {3, "3.304"}};
    for (const auto& [row, text] : voltages) {
        QAccessibleInterface* voltage = table->tableInterface()->cellAt(row, 1);
        ASSERT_NE(voltage, nullptr);
        EXPECT_EQ(voltage->text(QAccessible::Name), text);
    }
    EXPECT_EQ(table->tableInterface()->cellAt(0, 3)->text(QAccessible::Name), "25.0");
    EXPECT_EQ(table->tableInterface()->columnDescription(1), "Voltage)");
}

TEST_F(AccessibilityTest, LanguageAndSaveDataSwitchThroughTheToggleActionAndButtonsPress)
{
    window->tabControl()->setCurrentIndex(MainWindow::CalibrationTab);
    act(findNamed(window.get(), QAccessible::RadioButton, "English"), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(context.language, Language::English);
    EXPECT_TRUE(window->languageButton(Language::English)->isChecked());
    EXPECT_EQ(window->tabControl()->tabText(0), "PackInfo");
    EXPECT_EQ(window->tabControl()->currentIndex(), MainWindow::PackInfoTab);
    act(findNamed(window.get(), QAccessible::RadioButton, tr("中文繁體")), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(context.language, Language::TraditionalChinese);
    EXPECT_EQ(window->statusLine()->text(), tr("未連接!"));

    // A click on the button already checked applies its language again: back to the first tab.
    window->tabControl()->setCurrentIndex(MainWindow::TrendTab);
    window->languageButton(Language::TraditionalChinese)->click();
    EXPECT_EQ(window->tabControl()->currentIndex(), MainWindow::PackInfoTab);

    // "Save Data" toggled asks for the file and logs, as a click does.
    int asked = 0;
    const QString log = QString::fromStdString(scratch.file("log.xls"));
    window->setLogFileChooser([&](QWidget*, const QString&) {
        ++asked;
        return log;
    });
    QAccessibleInterface* saveData = findNamed(window.get(), QAccessible::CheckBox, tr("保存數據"));
    act(saveData, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window->dataLog().isOpen());
    act(saveData, QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(window->dataLog().isOpen());

    // Start pressed: without a port it refuses with its message.
    act(findNamed(window.get(), QAccessible::PushButton, tr("開始")), QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty(); }));
    EXPECT_EQ(prompter.history().back().text, tr("無有效COM口，請檢查串口設定"));
}

TEST_F(AccessibilityTest, KeyboardSwitchesTabsAndShowsTheFocusOnTheTabs)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    PageTabControl* tabs = window->tabControl();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tab;
    };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Tab, Qt::ControlModifier, 2},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 4}, // round the start
        {Qt::Key_Tab, Qt::ControlModifier, 0},                         // and the end
        {Qt::Key_3, Qt::ControlModifier, 2},
        {Qt::Key_5, Qt::ControlModifier, 4},
        {Qt::Key_1, Qt::ControlModifier, 0},
    };
    for (const Step& s : steps) {
        QTest::keyClick(window.get(), s.key, s.modifiers);
        EXPECT_EQ(tabs->currentIndex(), s.tab) << s.key;
    }
    // From a field of a page, the focus moves to the tabs rather than into the hidden page.
    QWidget* field = window->page(MainWindow::ParameterTab)->findChild<QWidget*>("CellOverVoltage");
    ASSERT_NE(field, nullptr);
    tabs->setCurrentIndex(MainWindow::ParameterTab);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), MainWindow::CalibrationTab);
    EXPECT_TRUE(tabs->hasFocus());

    // The focus frame: the selected tab looks different with the focus than without.
    const QRect tab = tabs->tabRect(tabs->currentIndex());
    const QImage focused = tabs->grab(tab).toImage();
    window->startButton()->setFocus();
    const QImage unfocused = tabs->grab(tab).toImage();
    EXPECT_NE(focused, unfocused);

    // The arrows, Home and End move along the tabs while they have the focus.
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), MainWindow::FactoryTab);
    QTest::keyClick(tabs, Qt::Key_End);
    EXPECT_EQ(tabs->currentIndex(), MainWindow::TrendTab);
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), MainWindow::TrendTab);
    QTest::keyClick(tabs, Qt::Key_Home);
    EXPECT_EQ(tabs->currentIndex(), MainWindow::PackInfoTab);

    // English texts carry mnemonics: Alt+S presses Start (refused here: no port).
    window->setLanguage(Language::English);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty(); }));
    EXPECT_EQ(prompter.history().back().text, "There is no valid COM port. Please check the serial port settings");
}

TEST_F(AccessibilityTest, EveryDialogHasNamedControls)
{
    context.commSettings.portIndex = 199; // COM200: nothing there
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<CommSettingsDialog>(context.commSettings, context.language, window.get()));
    dialogs.push_back(std::make_unique<UpgradeDialog>(context, context.upgradeChoices, prompter, window.get()));
    dialogs.push_back(std::make_unique<HelpDialog>(prompter, window.get()));
    dialogs.push_back(std::make_unique<AboutDialog>(window.get()));
    auto write = std::make_unique<WriteProgressDialog>(context, prompter, ParameterSet{}, window.get());
    WriteProgressDialog* writing = write.get();
    dialogs.push_back(std::move(write));
    for (auto& dialog : dialogs) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // The write dialog at its end: the port could not be opened.
        if (dialog.get() == writing)
            ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty(); }));
        EXPECT_EQ(unnamedControls(dialog.get()), QStringList()) << dialog->metaObject()->className();
        int controls = 0;
        walk(accessible(dialog.get()), [&](QAccessibleInterface* a) { controls += needsName(a) ? 1 : 0; });
        EXPECT_GT(controls, 0) << dialog->metaObject()->className();
        dialog->hide();
    }
}

} // namespace
} // namespace kvtt
