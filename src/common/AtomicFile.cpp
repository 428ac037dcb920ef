/*
 * Holds the parts of an atomic save that do not depend on the platform: the temporary files' name
 * prefix, the sweep of temporaries left by killed saves, and the wording of a failed save. Each
 * platform's writer takes the prefix and sweeps before creating its own temporary.
 */
#include "common/AtomicFile.h"

#include "common/Tri.h"
#include "common/Utf8Path.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kvtt {
namespace {

const Tri ReadOnlyText{"%1 不可写入（只读），请更改它的权限或另选一个文件。",
                       "%1 不可寫入（只讀），請更改它的權限或另選一個文件。",
                       "%1 is read-only: you may not write it. Change its permissions or choose another file."};
const Tri CannotWriteText{"无法写入%1：%2", "無法寫入%1：%2", "%1 cannot be written: %2"};

} // namespace

namespace atomicfile {

std::string temporaryPrefix(const std::string& targetName)
{
    // For "data.xls" this gives ".data.xls.kvtt-".
    return "." + targetName + ".kvtt-";
}

void removeStaleTemporaries(const std::string& folder, const std::string& prefix, unsigned long self,
                            bool (*alive)(unsigned long pid))
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A folder that cannot be listed, or an error partway, just ends the sweep.
    for (fs::directory_iterator it(pathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8Of(it->path().filename());
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // PID, a dash and six characters, nothing else.
        const std::string rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        // After the prefix, "1234-aB3xYz" passes: the dash is at 4 and the length is 11 = 4 + 7. A
        // leading dash, no dash, or a suffix other than six characters fails.
        if (dash == 0 || dash == std::string::npos || rest.size() != dash + 7)
            continue;
        // Everything before the dash must be digits, at most ten of them.
        if (rest.find_first_not_of("0123456789") != dash || dash > 10)
            continue;
        const unsigned long pid = std::strtoul(rest.substr(0, dash).c_str(), nullptr, 10);
        // Our own and still-running processes' files stay, as does PID 0.
        if (pid == 0 || pid == self || alive(pid))
            continue;
        std::error_code ignored;
        // A file that cannot be removed is left for the next save's sweep.
        fs::remove(it->path(), ignored);
    }
}

} // namespace atomicfile

std::string fileWriteProblemText(const FileWriteProblem& problem, const std::string& path, Language language)
{
    using Kind = FileWriteProblem::Kind;
    switch (problem.kind) {
    case Kind::None: return {};
    case Kind::NotAFile: return notARegularFileText(path, problem.fileKind, language);
    case Kind::ReadOnly: return fillText(ReadOnlyText, language, path);
    case Kind::CannotWrite: break;
    }
    // CannotWrite lands here, as does any value outside the enum.
    return fillText(CannotWriteText, language, path, std::strerror(problem.error));
}

} // namespace kvtt
