/*
 * Turns a denied port's name into a paragraph that follows a blank line, or returns an empty text.
 */
#include "widgets/PermissionNote.h"

#include "protocol/PortPermission.h"

namespace kvtt {

QString permissionNote(const std::string& deniedPort, Language language)
{
    if (deniedPort.empty())
        return {};
    return "\n\n" + QString::fromStdString(noPermissionMessage(deniedPort, language));
}

} // namespace kvtt
