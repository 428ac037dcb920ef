// Where the settings file of the Windows program lies: beside a portable copy (a folder its
// user can write, named in any script), in %APPDATA%\KVTTools for an installed one and for a
// program in a folder its user cannot write.
#include "app/SettingsFile.h"

#include "common/Utf8Path.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kvtt;
namespace fs = std::filesystem;

TEST(SettingsFile, APortableProgramKeepsItBesideAnInstalledOneInTheUsersApplicationData)
{
    test::ScratchDir scratch;
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr);
    const std::string perUser = std::string(appData) + "\\KVTTools\\Comfig.ini";

    // A portable copy, unpacked into a folder named in Chinese.
    const std::string portable = utf8Of(scratch.path()) + "\\便携 工具";
    ASSERT_TRUE(fs::create_directory(pathOf(portable)));
    EXPECT_EQ(settingsFilePathFor(portable), portable + "\\Comfig.ini");

    // The installer's copy (its uninstaller beside the program): never the program folder,
    // even where its user could write it.
    test::writeWholeFile(utf8Of(pathOf(portable) / "Uninstall.exe"), "MZ");
    EXPECT_EQ(settingsFilePathFor(portable), perUser);

    // A folder nobody can create files in (here: one that is not there).
    EXPECT_EQ(settingsFilePathFor(utf8Of(scratch.path()) + "\\gone"), perUser);
}
