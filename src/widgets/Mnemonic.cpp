#include "widgets/Mnemonic.h"

namespace kvtt {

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

} // namespace kvtt
