/*
 * Creates and vets the per-user fallback folder on POSIX. userPrivateFolder builds the path and
 * makes the folder, then hands it to isPrivateFolder, whose lstat-based checks decide whether it
 * may be used. linkOwnedByUserOrRoot vets a single link before it is followed. Every refusal fills
 * `problem` from one of the texts below, in the caller's language.
 */
#include "common/PrivateFolder.h"

#include "common/Tri.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtt {
namespace {

// Each text has three language forms; %1 takes the path, and %2 takes the owner's uid, the
// permission bits or the system's error.
const Tri NotAFolder{"%1 不是文件夹（可能是其他用户建立的链接）。请删除它，或设置 XDG_RUNTIME_DIR 和 HOME。",
                     "%1 不是文件夾（可能是其他用戶建立的鏈接）。請刪除它，或設置 XDG_RUNTIME_DIR 和 HOME。",
                     "%1 is not a folder (it may be a link another user made). Remove it, or set XDG_RUNTIME_DIR "
                     "and HOME."};
const Tri ForeignOwner{"%1 属于另一个用户（uid %2），不能使用。请删除它，或设置 XDG_RUNTIME_DIR 和 HOME。",
                       "%1 屬於另一個用戶（uid %2），不能使用。請刪除它，或設置 XDG_RUNTIME_DIR 和 HOME。",
                       "%1 belongs to another user (uid %2) and is not used. Remove it, or set XDG_RUNTIME_DIR and "
                       "HOME."};
const Tri OpenToOthers{"%1 对其他用户开放（权限 %2），不能使用。请执行 chmod 700 %1。",
                       "%1 對其他用戶開放（權限 %2），不能使用。請執行 chmod 700 %1。",
                       "%1 is open to other users (mode %2) and is not used. Fix: chmod 700 %1"};
const Tri CannotMake{"无法建立 %1：%2", "無法建立 %1：%2", "%1 cannot be made: %2"};

} // namespace

bool isPrivateFolder(const std::string& folder, std::string& problem, Language language)
{
    struct stat st {};
    // lstat, not stat: a link at the path is judged as itself, so it fails the folder test instead
    // of vouching for its target.
    if (::lstat(folder.c_str(), &st) != 0) {
        problem = fillText(CannotMake, language, folder, std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = fillText(NotAFolder, language, folder);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        problem = fillText(ForeignOwner, language, folder, std::to_string(st.st_uid));
        return false;
    }
    // 077 keeps the group and other bits, and any of them set fails; for example, mode 0755 is
    // reported as "0755".
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        problem = fillText(OpenToOthers, language, folder, mode);
        return false;
    }
    return true;
}

bool userPrivateFolder(std::string& folder, std::string& problem, Language language)
{
    const char* temporary = std::getenv("TMPDIR");
    // TMPDIR counts only when it is an absolute path; with it unset and uid 1000 the folder is
    // /tmp/kvttools-1000.
    folder = std::string(temporary && *temporary == '/' ? temporary : "/tmp") + "/kvttools-" + std::to_string(::geteuid());
    // EEXIST is accepted because a folder already there, whoever made it, still goes through
    // isPrivateFolder below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = fillText(CannotMake, language, folder, std::strerror(errno));
        return false;
    }
    return isPrivateFolder(folder, problem, language);
}

bool linkOwnedByUserOrRoot(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    // Anything that is not a link passes; a path that cannot be examined fails.
    return !S_ISLNK(st.st_mode) || st.st_uid == ::geteuid() || st.st_uid == 0;
}

} // namespace kvtt
