#pragma once
#include "common/Language.h"
#include "common/Tri.h"

#include <QChar>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QGroupBox;
class QLabel;

namespace kvtt {

// `text` with a keyboard mnemonic (Alt + the letter) on the first `letter` it holds, in that
// case or else in the other ("Start", 'S' -> "&Start"; "确定(OK)", 'O' -> "确定(&OK)"). A text
// without the letter (a Chinese text) is left as it is: the text shown never changes, only
// the letter is underlined.
QString withMnemonic(const QString& text, QChar letter);

// `text` with the access key `letter`. A text that holds the letter marks it in place
// ("Read", 'R' -> "&Read"; "确定(OK)", 'O' -> "确定(&OK)"); any other follows the convention
// of Chinese Windows programs, the letter in brackets after the text ("读取参数" ->
// "读取参数(&R)", shown as 读取参数(R)), before a closing colon or ellipsis ("曲线:" ->
// "曲线(&R):"). One control takes the same letter in every language.
QString withAccessKey(const QString& text, QChar letter, Language language);
// The three languages' forms of `text` with its access key, for the room a control keeps.
QStringList accessKeyTexts(const Tri& text, QChar letter);

// Sets the text with its access key; the accessible name is the plain text (assistive
// technology reads the key from the control's shortcut, not as part of its name).
void setAccessKeyText(QAbstractButton* button, const QString& text, QChar letter, Language language);
void setAccessKeyText(QGroupBox* group, const QString& text, QChar letter, Language language);
// A label's text with its access key: Alt + the letter moves to its buddy, whose
// accessible name becomes the plain text (without the colon).
void setAccessKeyText(QLabel* label, const QString& text, QChar letter, Language language);

// The text a control shows: its mnemonic marks taken out ("&Start" -> "Start", "&&" -> "&").
QString withoutMnemonic(const QString& text);

// The access key a text carries (the letter after a single '&', upper case), or a null
// character when it has none.
QChar accessKeyOf(const QString& text);

} // namespace kvtt
