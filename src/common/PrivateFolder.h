#pragma once
#include "common/Language.h"

#include <string>

namespace kvtt {

// A folder of this user's own, for what would otherwise go to a place every local user can
// write (the port table's links and the settings when neither XDG_RUNTIME_DIR nor a home
// folder is known): "kvttools-<uid>" in $TMPDIR or /tmp, created with mode 0700. Another user could create
// that name first and plant links or files in it; so it is used only when it is a real folder
// (not a link), owned by this user and closed to everyone else. POSIX only: Windows keeps its
// files in the user's own profile.

// The folder's path, created when missing. False, with `problem` (in `language`) saying what
// is wrong and what to do, when it cannot be made or is not safe to use.
bool userPrivateFolder(std::string& folder, std::string& problem, Language language = Language::English);

// Whether `folder` is a folder (not a link) that this user owns and nobody else may enter or
// write; `problem` says why not.
bool isPrivateFolder(const std::string& folder, std::string& problem, Language language = Language::English);

// Whether the symbolic link at `path` may be followed: it belongs to this user or to root.
// A link someone else made, in a folder they could write, may lead anywhere.
bool linkOwnedByUserOrRoot(const std::string& path);

} // namespace kvtt
