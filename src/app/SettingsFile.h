#pragma once
#include "protocol/CommSettings.h"
#include "common/Language.h"

#include <string>

namespace kvtt {

// "Comfig.ini": section "SerilSet" with CommPortNum, BaudRate, ParityBit, DataBit, StopBit
// (decimal integers), plus "Communication" / "CommPort" (empty, written for compatibility).

// Beside the executable when that folder is writable, otherwise
// $XDG_CONFIG_HOME/kvttools/Comfig.ini ($HOME/.config when XDG_CONFIG_HOME is unset);
// on Windows %APPDATA%\KVTTools\Comfig.ini. Paths are UTF-8 on both.
std::string settingsFilePath();
// The same for a program in `programFolder`. An installed program always takes the per-user
// file: on Linux one whose README lies in ../share/doc/kvttools (/usr/bin/kvttools for
// instance), on Windows one with the installer's Uninstall.exe beside it.
std::string settingsFilePathFor(const std::string& programFolder);

// The provisioning service's address: "CloudService" in the section "KVTTools" (the tool's own
// section, beside the serial one). A file without it gives DefaultCloudService.
std::string loadCloudService(const std::string& path);

// Reads the five keys; a missing file, section, key or a value that is not an integer
// gives that key's default. Accepts CR LF or LF line ends.
CommSettings loadCommSettings(const std::string& path);

// Writes the settings, keeping every other line of an existing file; through a temporary
// file beside the target and a rename, so the file is never left half-written. Creates the
// folder when missing. False when the file could not be written (the old file then stays).
bool saveCommSettings(const std::string& path, const CommSettings& settings);

// The main window's settings line (UTF-8). The form set right after the settings dialog's OK
// and at start is the Simplified-Chinese one with the parity index; the language switch
// uses the per-language form without it.
std::string commSettingsLine(const CommSettings& settings);
std::string commSettingsLine(const CommSettings& settings, Language language);

// The board's Bluetooth clear code: "BluetoothClearCode" in the section "KVTTools". A file
// without it, or with a value that is not six ASCII letters and digits, gives the default.
std::string loadBluetoothClearCode(const std::string& path);

} // namespace kvtt
