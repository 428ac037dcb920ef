/*
 * Checks how the Bluetooth clear code is read from the [KVTTools] section, that saving the serial
 * settings leaves it in place, and that malformed values fall back to DefaultBluetoothClearCode.
 */
#include "app/SettingsFile.h"
#include "factory/ClockPasswords.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

using namespace kvtt;
using kvtt::test::ScratchDir;
using kvtt::test::readWholeFile;
using kvtt::test::writeWholeFile;

TEST(ClearCodeSetting, ReadFromItsOwnSectionWithTheDefaultForAnythingElse)
{
    ScratchDir dir;
    const std::string path = dir.file("Comfig.ini");
    EXPECT_EQ(loadBluetoothClearCode(path), DefaultBluetoothClearCode) << "no file";

    // The same key under [SerilSet] is ignored, and the blanks round the '=' in the tool's section
    // are trimmed.
    writeWholeFile(path, "[SerilSet]\r\nBluetoothClearCode=AAAAAA\r\n[KVTTools]\r\nBluetoothClearCode = Ab12Cd\r\n");
    EXPECT_EQ(loadBluetoothClearCode(path), "Ab12Cd");
    // Saving the serial settings keeps it.
    CommSettings settings;
    settings.portIndex = 2;
    ASSERT_TRUE(saveCommSettings(path, settings));
    EXPECT_EQ(loadBluetoothClearCode(path), "Ab12Cd");
    EXPECT_NE(readWholeFile(path).find("CommPortNum=2"), std::string::npos);

    // Refused in turn: a hyphen among six characters, seven characters, three characters, and an
    // empty value.
    for (const char* bad : {"AB-12C", "ABCDEFG", "ABC", ""}) {
        writeWholeFile(path, std::string("[KVTTools]\nBluetoothClearCode=") + bad + "\n");
        EXPECT_EQ(loadBluetoothClearCode(path), DefaultBluetoothClearCode) << bad;
    }
    writeWholeFile(path, "[SerilSet]\nBluetoothClearCode=XY1234\n");
    EXPECT_EQ(loadBluetoothClearCode(path), DefaultBluetoothClearCode) << "another section's key";
}
