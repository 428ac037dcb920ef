/*
 * Gives assistive technology an interface for each painted control through one factory, which Qt's
 * accessibility asks for every object and which is registered only once. Combo boxes, widgets that
 * carry a role property, the tab control, the battery gauge, and the lamp and switch pictures each
 * get their own interface; for any other object the factory returns nullptr. The tab control's
 * interface lists one child per tab first, then its widget children. It makes each tab's interface
 * the first time that tab is asked for, registers it with QAccessible, keeps its id by tab index,
 * and deletes every registered one when it is itself destroyed.
 */
#include "widgets/AccessibleWidgets.h"

#include "widgets/BatteryGauge.h"
#include "widgets/FetSwitch.h"
#include "widgets/IndicatorLamp.h"
#include "widgets/PageTabControl.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QWindow>

namespace kvtt {
namespace {

// One tab of the tab control: a page tab that is selected by its press action. It has no
// widget of its own; the tab control's interface keeps it.
class PageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // control_ is a QPointer, so a tab interface that outlives its control reads as invalid
    // instead of pointing at a deleted widget. Its index can also fall out of range when tabs are
    // removed, which isValid checks as well.
    PageTabAccessible(PageTabControl* control, int index) : control_(control), index_(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; having no widget, a tab has no text or value
        // interface to give.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    bool isValid() const override { return control_ && index_ < control_->count(); }
    // The null object is how PageTabListAccessible::indexOfChild tells its own tab interfaces
    // apart from the interfaces of its widget children.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return control_ ? control_->window()->windowHandle() : nullptr;
    }

    // The factory gives the control a PageTabListAccessible, so that becomes each tab's parent.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(control_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        // The label without the blanks that space it out on screen ("校    准 " reads "校 准").
        case QAccessible::Name: return control_->tabText(index_).simplified();
        case QAccessible::Accelerator: return shortcut();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = control_->tabRect(index_);
        // tabRect is in the control's own coordinates, while assistive technology expects screen
        // coordinates. For example, a tab at (10, 0) in a control placed at screen point (100,
        // 200) reports its top left as (110, 200).
        return QRect(control_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = index_ == control_->currentIndex();
        // A tab has no focus of its own, so it counts as focused only while it is selected and the
        // tab control holds the keyboard focus.
        s.focused = s.selected && control_->hasFocus();
        s.invisible = !control_->isVisible();
        s.disabled = !control_->isEnabled();
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Pressing selects the tab, and nothing happens while the control is disabled or the tab's
        // index no longer exists.
        if (name == pressAction() && isValid() && control_->isEnabled())
            control_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name != pressAction() || shortcut().isEmpty())
            return {};
        return {shortcut()};
    }

private:
    // Ctrl+1 .. Ctrl+9 select the first nine tabs.
    QString shortcut() const
    {
        // Index 0 maps to Key_1, and so on up to index 8 and Key_9; for example, index 2 gives
        // Ctrl+3. A tenth tab gets no shortcut, so keyBindingsForAction returns an empty list for
        // it.
        if (index_ > 8)
            return {};
        return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index_)).toString(QKeySequence::NativeText);
    }

    QPointer<PageTabControl> control_;
    int index_;
};

// The tab control: a list of page tabs, followed by the pages (its child widgets).
class PageTabListAccessible : public QAccessibleWidget {
public:
    explicit PageTabListAccessible(PageTabControl* control) : QAccessibleWidget(control, QAccessible::PageTabList) {}
    ~PageTabListAccessible() override
    {
        // The tab interfaces were registered with QAccessible, so they are freed through
        // deleteAccessibleInterface by their ids rather than deleted directly.
        for (QAccessible::Id id : std::as_const(tabs_))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return control()->count() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int tabs = control()->count();
        if (index < 0)
            return nullptr;
        // Tabs come first, then widget children. With 3 tabs, indexes 0 to 2 are tabs and index 3
        // is widget child 0.
        return index < tabs ? tab(index) : QAccessibleWidget::child(index - tabs);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        // A tab interface is found by searching the hash for it. One whose index is no longer
        // below the tab count gets -1, the same as an unknown child.
        if (child->role() == QAccessible::PageTab && !child->object()) {
            for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it)
                if (QAccessible::accessibleInterface(it.value()) == child)
                    return it.key() < control()->count() ? it.key() : -1;
            return -1;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        // The base class numbers widget children from 0, so its index is moved past the tabs.
        return index < 0 ? -1 : index + control()->count();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // childAt receives screen coordinates, but tabRect is local, so the point is mapped first.
        const QPoint local = control()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < control()->count(); ++i)
            if (control()->tabRect(i).contains(local))
                return tab(i);
        // Only the shown page: the others lie in the same place, hidden.
        for (int i = control()->count(); i < childCount(); ++i) {
            QAccessibleInterface* c = child(i);
            if (c && c->isValid() && !c->state().invisible && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // While the control itself has the focus, the focused child is the current tab, not one of
        // the pages.
        if (control()->hasFocus() && control()->currentIndex() >= 0)
            return tab(control()->currentIndex());
        return QAccessibleWidget::focusChild();
    }

private:
    PageTabControl* control() const { return static_cast<PageTabControl*>(widget()); }

    QAccessibleInterface* tab(int index) const
    {
        // QHash::value gives 0 for an index not yet stored, which leads on to creating that tab's
        // interface.
        if (const QAccessible::Id id = tabs_.value(index))
            return QAccessible::accessibleInterface(id);
        auto* tab = new PageTabAccessible(control(), index);
        // The hash is keyed by position, so after tabs move, the interface at an index speaks for
        // whichever tab is now there.
        tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }

    // This is mutable because tab interfaces are created inside const accessors such as child().
    mutable QHash<int, QAccessible::Id> tabs_;
};

// The battery gauge: a read-only value from 0 to 100 %.
class BatteryGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit BatteryGaugeAccessible(BatteryGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        // The value is read as a percentage, for example level 75 gives "75%"; currentValue gives
        // the bare number.
        if (t == QAccessible::Value)
            return QString::number(gauge()->level()) + '%';
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return gauge()->level(); }
    void setCurrentValue(const QVariant&) override {} // shows the board's value; not set by the user
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    BatteryGauge* gauge() const { return static_cast<BatteryGauge*>(widget()); }
};

// A combo box: named by its own name or its label, its current entry as the value (the
// platform's own interface names it by the entry on some systems). The list that drops down
// is its child; its actions open and close that list.
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox)
    {
        // A change of the current entry is reported as a change of this interface.
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }

    QString text(QAccessible::Text t) const override
    {
        // An editable box reports what is typed in its line edit, which can differ from the
        // current entry.
        if (t == QAccessible::Value)
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // The box counts as expanded while its drop-down view is visible.
        s.expanded = box()->view() && box()->view()->isVisible();
        s.editable = box()->isEditable();
        s.hasPopup = true;
        return s;
    }

    // The drop-down view is always child 0; the line edit is added as child 1 only for an editable
    // box.
    int childCount() const override { return box()->isEditable() && box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (box()->view() && child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    // Both actions toggle the popup, closing it when it is shown and opening it otherwise. A
    // disabled box ignores them, and any other action name goes to the base class.
    void doAction(const QString& name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return QAccessibleWidget::doAction(name);
        if (!box()->isEnabled())
            return;
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// The role a widget asked for with setAccessibleRole.
constexpr const char* RoleProperty = "kvttAccessibleRole";

// The order of tests matters: a combo box always gets ComboBoxAccessible, even when it carries a
// role property, and that property wins over the tab, gauge and picture cases. Returning nullptr
// leaves the object to Qt's other factories.
QAccessibleInterface* accessibleFor(const QString&, QObject* object)
{
    if (auto* box = qobject_cast<QComboBox*>(object))
        return new ComboBoxAccessible(box);
    // The role property is used only for widgets, because QAccessibleWidget needs a QWidget.
    if (const QVariant role = object->property(RoleProperty); role.isValid() && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
    if (auto* tabs = qobject_cast<PageTabControl*>(object))
        return new PageTabListAccessible(tabs);
    if (auto* gauge = qobject_cast<BatteryGauge*>(object))
        return new BatteryGaugeAccessible(gauge);
    // Pictures of a state: the name says what (the label beside them), the description the state.
    if (qobject_cast<IndicatorLamp*>(object) || qobject_cast<FetSwitch*>(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    // The factory is installed first, since it is the factory that reads the role property.
    installAccessibleWidgets();
    widget->setProperty(RoleProperty, static_cast<int>(role));
}

void installAccessibleWidgets()
{
    // A function-local static is initialised only once, so the factory is installed a single time
    // however often painted controls call this.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
}

} // namespace kvtt
