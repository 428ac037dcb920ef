#pragma once
#include <QChar>
#include <QString>

namespace kvtt {

// `text` with a keyboard mnemonic (Alt + the letter) on the first `letter` it holds, in that
// case or else in the other ("Start", 'S' -> "&Start"; "确定(OK)", 'O' -> "确定(&OK)"). A text
// without the letter (a Chinese text) is left as it is: the text shown never changes, only
// the letter is underlined.
QString withMnemonic(const QString& text, QChar letter);

// The text a control shows: its mnemonic marks taken out ("&Start" -> "Start", "&&" -> "&").
QString withoutMnemonic(const QString& text);

} // namespace kvtt
