// The user's private folder, used where there is no runtime folder and no home: only a folder
// that this user owns and nobody else may enter is used, and a link someone else planted in a
// port folder is never followed.
#include "common/PrivateFolder.h"

#include "app/SettingsFile.h"
#include "protocol/PortTable.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvtt;
using kvtt::test::ScratchDir;

namespace {

// Sets or clears environment variables for a test and puts them back afterwards.
class Environment {
public:
    void set(const char* name, const char* value)
    {
        if (saved_.emplace(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt).second)
            order_.push_back(name);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Environment()
    {
        for (const std::string& name : order_) {
            const auto& value = saved_.at(name);
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
    std::vector<std::string> order_;
};

} // namespace

TEST(PrivateFolder, OnlyAFolderOfThisUserClosedToOthersIsUsed)
{
    ScratchDir scratch;
    std::string problem;

    const std::string made = scratch.file("made");
    ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(isPrivateFolder(made, problem)) << problem;

    const std::string open = scratch.file("open");
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    EXPECT_FALSE(isPrivateFolder(open, problem));
    EXPECT_EQ(problem, open + " is open to other users (mode 0755) and is not used. Fix: chmod 700 " + open);

    // Another user's link to a folder of ours is not our folder.
    const std::string link = scratch.file("link");
    std::filesystem::create_directory_symlink(made, link);
    EXPECT_FALSE(isPrivateFolder(link, problem));
    EXPECT_NE(problem.find("is not a folder"), std::string::npos) << problem;

    if (::geteuid() == 0) {
        const std::string foreign = scratch.file("foreign");
        ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(isPrivateFolder(foreign, problem));
        EXPECT_NE(problem.find("belongs to another user (uid 65534)"), std::string::npos) << problem;
    }

    // The user's own, in the temporary folder.
    Environment environment;
    environment.set("TMPDIR", scratch.path().c_str());
    std::string folder;
    ASSERT_TRUE(userPrivateFolder(folder, problem)) << problem;
    EXPECT_EQ(folder, scratch.file("kvttools-" + std::to_string(::geteuid())));
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Someone else made the name first and left it open: refused, and nothing is put there.
    ::chmod(folder.c_str(), 0777);
    EXPECT_FALSE(userPrivateFolder(folder, problem));
    environment.set("KVTT_PORT_DIR", nullptr);
    environment.set("XDG_RUNTIME_DIR", nullptr);
    std::string why;
    EXPECT_EQ(PortTable::overrideFolder(why), "");
    EXPECT_EQ(why, problem);
    EXPECT_FALSE(PortTable::publish(7, "/dev/null"));
    EXPECT_EQ(PortTable::devicePath(7), "/dev/ttyUSB6");
}

TEST(PrivateFolder, WithoutRuntimeFolderOrHomeThePortsAndSettingsGoThere)
{
    ScratchDir scratch;
    Environment environment;
    environment.set("TMPDIR", scratch.path().c_str());
    environment.set("KVTT_PORT_DIR", nullptr);
    environment.set("XDG_RUNTIME_DIR", nullptr);
    environment.set("XDG_CONFIG_HOME", nullptr);
    environment.set("HOME", nullptr);
    const std::string folder = scratch.file("kvttools-" + std::to_string(::geteuid()));
    EXPECT_EQ(PortTable::overrideFolder(), folder + "/ports");
    ASSERT_TRUE(PortTable::publish(7, "/dev/null"));
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(PortTable::devicePath(7), folder + "/ports/COM7");
    // Without HOME the user database still names a home folder.
    const std::string settings = settingsFilePathFor("");
    EXPECT_EQ(settings.rfind("/.config/kvttools/Comfig.ini"), settings.size() - 28) << settings;
    EXPECT_NE(settings.rfind("/tmp/", 0), 0u) << settings;
}

TEST(PrivateFolder, ALinkAnotherUserPlantedInThePortFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user takes root";
    ScratchDir scratch;
    Environment environment;
    environment.set("KVTT_PORT_DIR", scratch.path().c_str());
    ASSERT_TRUE(PortTable::publish(7, "/dev/null"));
    EXPECT_EQ(PortTable::devicePath(7), scratch.file("COM7"));

    ASSERT_EQ(::lchown(scratch.file("COM7").c_str(), 65534, 65534), 0);
    EXPECT_EQ(PortTable::devicePath(7), "/dev/ttyUSB6") << "the planted link was followed";
    EXPECT_FALSE(linkOwnedByUserOrRoot(scratch.file("COM7")));
}
