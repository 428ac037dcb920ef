#pragma once
#include "protocol/CommSettings.h"
#include "common/Language.h"
#include "common/RecentFolders.h"

#include <string>

namespace kvtt {

// "Comfig.ini": section "SerilSet" with CommPortNum, BaudRate, ParityBit, DataBit, StopBit
// (decimal integers), plus "Communication" / "CommPort" (empty, written for compatibility).

// Beside the executable when that folder is writable, otherwise
// $XDG_CONFIG_HOME/kvttools/Comfig.ini ($HOME/.config when XDG_CONFIG_HOME is unset, the
// user database's home folder without HOME, and the user's private folder in /tmp without
// any home: see PrivateFolder.h); on Windows %APPDATA%\kvttools\Comfig.ini. Empty when
// there is no safe place for it (settingsPathProblem says why): the defaults then apply and
// nothing is saved.
std::string settingsFilePath();
std::string settingsPathProblem(Language language);
// The same for a program in `programFolder`. An installed program always takes the per-user
// file: on Linux one whose README lies in ../share/doc/kvttools (/usr/bin/kvttools for
// instance), on Windows one with the installer's Uninstall.exe beside it. Paths are UTF-8.
std::string settingsFilePathFor(const std::string& programFolder);

// The provisioning service's address: "CloudService" in the section "KVTTools" (the tool's own
// section, beside the serial one). A file without it gives DefaultCloudService.
std::string loadCloudService(const std::string& path);

// Reads the five keys; a missing file, section, key or a value that is not an integer
// gives that key's default. Accepts CR LF or LF line ends.
CommSettings loadCommSettings(const std::string& path);

// Writes the settings, keeping every other line of an existing file; through a temporary
// file beside the target and a rename, so the file is never left half-written. Creates the
// folder when missing. False when the file could not be written (the old file then stays),
// with `problem` saying why in `language`; a path that is no regular file (a folder, a named
// pipe, a device) is neither read nor replaced.
bool saveCommSettings(const std::string& path, const CommSettings& settings, std::string* problem = nullptr,
                      Language language = Language::English);

// Why the settings file cannot be read (it is a folder, a named pipe, a device, far too large,
// unreadable), in `language`; empty when it can be, or when there is none yet. The loaders
// above give the defaults for such a file, without waiting on it.
std::string settingsFileProblem(const std::string& path, Language language);

// The main window's settings line (UTF-8). The form set right after the settings dialog's OK
// and at start is the Simplified-Chinese one with the parity index; the language switch
// uses the per-language form without it.
std::string commSettingsLine(const CommSettings& settings);
std::string commSettingsLine(const CommSettings& settings, Language language);

// The board's Bluetooth clear code: "BluetoothClearCode" in the section "KVTTools". A file
// without it, or with a value that is not six ASCII letters and digits, gives the default.
std::string loadBluetoothClearCode(const std::string& path);

// The folders the file dialogs used last: "LogFolder", "ParameterFolder", "HexFolder" and
// "ExportFolder" in the section "KVTTools" (UTF-8 paths). A missing key gives an empty folder.
void loadRecentFolders(const std::string& path, RecentFolders& folders);
// Sets one of them, keeping every other line of the file (as saveCommSettings does).
bool saveRecentFolder(const std::string& path, FolderKind kind, const std::string& folder);

} // namespace kvtt
