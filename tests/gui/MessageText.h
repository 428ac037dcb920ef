#pragma once
// A failed request's message is the system's own text, then a paragraph the window adds below
// it: which request, what went wrong, what to do.
#include <QString>

namespace kvtt::test {

// The system's own text: what comes before the added paragraph.
inline QString systemText(const QString& message)
{
    return message.section(QStringLiteral("\n\n"), 0, 0);
}

// The added paragraph (empty when there is none).
inline QString addedText(const QString& message)
{
    return message.section(QStringLiteral("\n\n"), 1);
}

} // namespace kvtt::test
