#pragma once
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <string>

namespace kvtt {

// The folder of a file the user chose, as the system writes paths (backslashes on Windows),
// UTF-8: what the window remembers for its next file dialog and keeps in the settings file.
inline std::string folderOfFile(const QString& file)
{
    return QDir::toNativeSeparators(QFileInfo(file).absolutePath()).toStdString();
}

} // namespace kvtt
