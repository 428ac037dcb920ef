#pragma once
#include <QAccessible>

class QWidget;

namespace kvtt {

// Makes the painted controls known to assistive technology (screen readers, UI automation):
// the tab control as a list of page tabs that can be selected, the battery gauge as a value
// from 0 to 100 %, the lamps and switch pictures as graphics whose description is their
// state. Every painted control calls it when it is made; it acts once.
//
// It also names every combo box by its own name (its label) and gives its current entry as
// its value: the platform's own interface names a combo box by the entry it shows.
void installAccessibleWidgets();

// The role assistive technology sees for `widget` (for instance the application's main
// window, which would otherwise read as a filler). Call it before the widget is shown.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

} // namespace kvtt
