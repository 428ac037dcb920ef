#pragma once
#include <QStringList>

class QWidget;

namespace kvtt {

// Gives a label, button or check box room for the longest of `texts` (its texts in every
// language), as its minimum size, so that switching the language neither cuts a text nor
// moves its neighbours: widths and heights (Chinese and Latin fonts differ in height) stay
// those of the largest text. The control keeps the text it had.
void reserveTextRoom(QWidget* control, const QStringList& texts);

// Brings the layouts of `root` and of every widget inside it up to date at once, innermost
// first, so that its minimumSizeHint() already counts texts changed a moment ago. (A hidden
// widget's layout is otherwise brought up to date only when it is next shown.)
void refreshLayouts(QWidget* root);

} // namespace kvtt
