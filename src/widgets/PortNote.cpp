/*
 * Turns a port-open failure into a paragraph after a blank line, or empty.
 */
#include "widgets/PortNote.h"

namespace kvtt {

QString portNote(const PortOpenFailure& failure, Language language)
{
    const std::string text = portOpenFailureText(failure, language);
    return text.empty() ? QString() : "\n\n" + QString::fromStdString(text);
}

} // namespace kvtt
