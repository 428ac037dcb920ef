// Where the settings file of a program on Linux lies: beside a program built in place, in the
// user's folder for an installed one.
#include "app/SettingsFile.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kvtt;
using kvtt::test::ScratchDir;
using kvtt::test::writeWholeFile;

TEST(SettingsFile, AProgramBuiltInPlaceKeepsItBesideAnInstalledOneInTheUsersFolder)
{
    ScratchDir scratch;
    const std::filesystem::path root = scratch.file("usr");
    std::filesystem::create_directories(root / "bin");
    const std::string config = scratch.file("config");
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // A writable folder without an installation around it (a build tree): beside the program.
    EXPECT_EQ(settingsFilePathFor((root / "bin").string()), (root / "bin" / "Comfig.ini").string());

    // Installed (the README in ../share/doc/kvttools): the user's file, even where the
    // program's folder could be written (root, a user's own prefix).
    std::filesystem::create_directories(root / "share/doc/kvttools");
    writeWholeFile((root / "share/doc/kvttools/README.md").string(), "# KVTTools\n");
    EXPECT_EQ(settingsFilePathFor((root / "bin").string()), config + "/kvttools/Comfig.ini");
    if (before)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
