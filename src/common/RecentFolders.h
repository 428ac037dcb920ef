#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string>

namespace kvtt {

// The kinds of file the window's file dialogs ask for; each opens in the folder it used last.
enum class FolderKind { DataLogs, ParameterFiles, HexFiles, Exports };
inline constexpr std::size_t FolderKindCount = 4;

// The folder used last for each kind of file (UTF-8 paths, empty for none yet). Whoever owns
// the settings fills it at start and is told of every change, so that the folders survive
// the run.
class RecentFolders {
public:
    const std::string& folder(FolderKind kind) const { return folders_[static_cast<std::size_t>(kind)]; }
    // Remembers `folder` for `kind` (the folder of the file just chosen) and passes it on.
    void remember(FolderKind kind, const std::string& folder)
    {
        if (folder.empty() || folders_[static_cast<std::size_t>(kind)] == folder)
            return;
        folders_[static_cast<std::size_t>(kind)] = folder;
        if (onChange_)
            onChange_(kind, folder);
    }
    // Sets a folder without passing it on (loading the settings).
    void set(FolderKind kind, const std::string& folder) { folders_[static_cast<std::size_t>(kind)] = folder; }
    void setOnChange(std::function<void(FolderKind, const std::string&)> onChange) { onChange_ = std::move(onChange); }

private:
    std::array<std::string, FolderKindCount> folders_;
    std::function<void(FolderKind, const std::string&)> onChange_;
};

} // namespace kvtt
