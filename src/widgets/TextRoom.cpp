/*
 * Two helpers for controls whose text changes with the language. reserveTextRoom sets each
 * candidate text in turn, takes the union of the control's size hints with its current minimum,
 * restores the shown text and fixes that union as the minimum size. refreshLayouts gathers the
 * layouts of the root and all its descendants, orders them deepest first, and invalidates and
 * activates each one.
 */
#include "widgets/TextRoom.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace kvtt {

void reserveTextRoom(QWidget* control, const QStringList& texts)
{
    auto* label = qobject_cast<QLabel*>(control);
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (!label && !button)
        return;
    const QString shown = label ? label->text() : button->text();
    // Starting from the current minimum means an earlier reservation is only ever grown, never
    // shrunk.
    QSize room = control->minimumSize();
    for (const QString& text : texts) {
        if (label)
            label->setText(text);
        else
            button->setText(text);
        room = room.expandedTo(control->sizeHint());
    }
    if (label)
        label->setText(shown);
    else
        button->setText(shown);
    control->setMinimumSize(room);
}

void refreshLayouts(QWidget* root)
{
    std::vector<std::pair<int, QLayout*>> layouts;
    const auto depthOf = [root](const QWidget* w) {
        int depth = 0;
        for (; w && w != root; w = w->parentWidget())
            ++depth;
        return depth;
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets)
        if (QLayout* layout = w->layout())
            layouts.emplace_back(depthOf(w), layout);
    // Deepest first, so each outer layout is recomputed after the layouts inside it; stable_sort
    // keeps findChildren order among widgets of equal depth.
    std::stable_sort(layouts.begin(), layouts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : layouts) {
        entry.second->invalidate();
        entry.second->activate();
    }
}

} // namespace kvtt
