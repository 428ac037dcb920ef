#include "widgets/Mnemonic.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

namespace kvtt {

namespace {

// Where the bracketed key goes: before a closing colon, ellipsis or blanks.
qsizetype keyPlace(const QString& text)
{
    qsizetype at = text.size();
    const QString tail = QStringLiteral(":：…. ");
    while (at > 0 && tail.contains(text[at - 1]))
        --at;
    return at;
}

QString bracketed(const QString& text, QChar letter)
{
    QString marked = text;
    marked.replace(QLatin1Char('&'), QLatin1String("&&"));
    const qsizetype at = keyPlace(marked);
    return marked.left(at) + QStringLiteral("(&") + letter.toUpper() + QLatin1Char(')') + marked.mid(at);
}

bool holdsLetter(const QString& text, QChar letter)
{
    return text.contains(letter, Qt::CaseInsensitive);
}

// The plain text a label's buddy is named by: without the mark and the closing colon.
QString nameOf(const QString& text)
{
    QString plain = text.trimmed();
    while (!plain.isEmpty() && (plain.endsWith(QLatin1Char(':')) || plain.endsWith(QChar(0xFF1A))))
        plain.chop(1);
    return plain.trimmed();
}

} // namespace

QString withMnemonic(const QString& text, QChar letter)
{
    QString marked = text;
    marked.replace(QLatin1Char('&'), QLatin1String("&&"));
    qsizetype at = marked.indexOf(letter, 0, Qt::CaseSensitive);
    if (at < 0)
        at = marked.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at >= 0)
        marked.insert(at, QLatin1Char('&'));
    return marked;
}

QString withAccessKey(const QString& text, QChar letter, Language)
{
    // A text that holds the letter (an English text, the Latin part of a Chinese one such
    // as "NTC配置" or "确定(OK)") has it marked in place; any other takes it in brackets
    // after the text, as Chinese Windows programs do.
    return holdsLetter(text, letter) ? withMnemonic(text, letter) : bracketed(text, letter);
}

QStringList accessKeyTexts(const Tri& text, QChar letter)
{
    return {withAccessKey(QString::fromUtf8(text.zhCN), letter, Language::SimplifiedChinese),
            withAccessKey(QString::fromUtf8(text.zhTW), letter, Language::TraditionalChinese),
            withAccessKey(QString::fromUtf8(text.en), letter, Language::English)};
}

void setAccessKeyText(QAbstractButton* button, const QString& text, QChar letter, Language language)
{
    button->setText(withAccessKey(text, letter, language));
    button->setAccessibleName(text);
}

void setAccessKeyText(QGroupBox* group, const QString& text, QChar letter, Language language)
{
    group->setTitle(withAccessKey(text, letter, language));
    group->setAccessibleName(text);
}

void setAccessKeyText(QLabel* label, const QString& text, QChar letter, Language language)
{
    label->setText(withAccessKey(text, letter, language));
    if (QWidget* buddy = label->buddy())
        buddy->setAccessibleName(nameOf(text));
}

QString withoutMnemonic(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

QChar accessKeyOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

} // namespace kvtt
