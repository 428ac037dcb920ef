/*
 * Tests the settings file: serial settings, the cloud service address and recent folders, each
 * read from and saved to an INI file. Several tests write a file with foreign sections, comments,
 * LF or CR LF line ends or a byte order mark. They then check that loading picks only the right
 * section and that saving rewrites just its own keys, keeping everything else byte for byte. Other
 * tests cover paths that cannot be used: missing folders, read-only folders, named pipes and
 * oversized files.
 */
#include "app/SettingsFile.h"

#include "common/FileKind.h"
#include "factory/CloudProvisioning.h"

#include "support/Platform.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kvtt;
using kvtt::test::readOnlyFoldersRefuseWrites;
using kvtt::test::readWholeFile;
using kvtt::test::ScratchDir;
using kvtt::test::writeWholeFile;

namespace {

// Checks all five fields in one call, in the argument order port, baud, parity, data bits, stop.
void expectSettings(const CommSettings& s, int port, int baud, int parity, int data, int stop)
{
    EXPECT_EQ(s.portIndex, port);
    EXPECT_EQ(s.baudRate, baud);
    EXPECT_EQ(s.parityIndex, parity);
    EXPECT_EQ(s.dataBits, data);
    EXPECT_EQ(s.stopBitIndex, stop);
}

// Counts entries of any kind, so a leftover temporary file beside the settings shows up as a
// second entry.
std::size_t filesIn(const std::filesystem::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(SettingsFile, MissingFileGivesDefaults)
{
    ScratchDir dir;
    // The defaults: port -1 (none), 9600 baud, parity 0, 8 data bits, stop index 0.
    expectSettings(loadCommSettings(dir.file("Comfig.ini")), -1, 9600, 0, 8, 0);
}

TEST(SettingsFile, NewFileIsWrittenWithBothSectionsAndReadBack)
{
    ScratchDir dir;
    const std::string path = dir.file("Comfig.ini");
    CommSettings s;
    s.portIndex = 119;
    s.baudRate = 115200;
    s.parityIndex = 2;
    s.dataBits = 7;
    s.stopBitIndex = 1;
    ASSERT_TRUE(saveCommSettings(path, s));
    // A new file gets an empty [Communication] section first, then [SerilSet] with CR LF endings
    // in the order port, baud, parity, data, stop.
    EXPECT_EQ(readWholeFile(path), "[Communication]\r\nCommPort=\r\n[SerilSet]\r\nCommPortNum=119\r\nBaudRate=115200\r\n"
                                   "ParityBit=2\r\nDataBit=7\r\nStopBit=1\r\n");
    expectSettings(loadCommSettings(path), 119, 115200, 2, 7, 1);

    // A port of -1 must survive the round trip as -1.
    s.portIndex = -1;
    s.baudRate = 256000;
    ASSERT_TRUE(saveCommSettings(path, s));
    expectSettings(loadCommSettings(path), -1, 256000, 2, 7, 1);
    EXPECT_EQ(filesIn(dir.path()), 1u) << "no temporary file is left beside the settings";
}

TEST(SettingsFile, ReadsLfFilesWithOtherContentAndKeepsItWhenSaving)
{
    ScratchDir dir;
    const std::string path = dir.file("Comfig.ini");
    // [Other] also has a baudrate key, and it must not count. ParityBit and DataBit are absent, so
    // they read as 0 and 8.
    writeWholeFile(path, "; settings\n[Other]\nbaudrate=1\n\n[serilset]\n commportnum = 4 \nBaudRate=19200\n"
                         "StopBit=1\n\n[Tail]\nx=1\n");
    // Keys and sections match without case.
    expectSettings(loadCommSettings(path), 4, 19200, 0, 8, 1);

    CommSettings s;
    s.portIndex = 2;
    s.baudRate = 9600;
    ASSERT_TRUE(saveCommSettings(path, s));
    // Keys already present are rewritten in place, and the missing ParityBit and DataBit are added
    // after them, before the section's blank line. The LF endings are kept, and [Communication] is
    // appended at the end.
    EXPECT_EQ(readWholeFile(path), "; settings\n[Other]\nbaudrate=1\n\n[serilset]\nCommPortNum=2\nBaudRate=9600\n"
                                   "StopBit=0\nParityBit=0\nDataBit=8\n\n[Tail]\nx=1\n[Communication]\nCommPort=\n");
    expectSettings(loadCommSettings(path), 2, 9600, 0, 8, 0);
}

TEST(SettingsFile, ValuesReadAsAProfileReaderReadsThem)
{
    // The digits after blanks and a sign count, up to the first other character; no digits
    // give 0; an empty value gives the default.
    const std::pair<const char*, int> cases[] = {
        {"2abc", 2}, {"abc", 0}, {"  7", 7}, {"-1", -1}, {"+5", 5}, {"0x10", 0}, {"19200 baud", 19200}, {"", 9600},
    };
    ScratchDir dir;
    const std::string path = dir.file("Comfig.ini");
    for (const auto& [value, expected] : cases) {
        writeWholeFile(path, std::string("[SerilSet]\r\nBaudRate=") + value + "\r\n");
        EXPECT_EQ(loadCommSettings(path).baudRate, expected) << '"' << value << '"';
    }
}

TEST(SettingsFile, AByteOrderMarkBeforeTheFirstSectionIsIgnoredAndKept)
{
    ScratchDir dir;
    const std::string path = dir.file("Comfig.ini");
    // The three UTF-8 byte order mark bytes come before the first section.
    writeWholeFile(path, "\xEF\xBB\xBF[SerilSet]\r\nCommPortNum=4\r\nBaudRate=19200\r\n");
    expectSettings(loadCommSettings(path), 4, 19200, 0, 8, 0);

    CommSettings s;
    s.portIndex = 6;
    ASSERT_TRUE(saveCommSettings(path, s));
    // 15 bytes are the 3 mark bytes, the 10 of "[SerilSet]" and the CR LF.
    EXPECT_EQ(readWholeFile(path).substr(0, 15), "\xEF\xBB\xBF[SerilSet]\r\n");
    EXPECT_EQ(loadCommSettings(path).portIndex, 6);
}

TEST(SettingsFile, SaveCreatesItsFolderAndFailsCleanly)
{
    ScratchDir dir;
    CommSettings s;
    s.portIndex = 0;
    // The missing folders on the way are created.
    ASSERT_TRUE(saveCommSettings(dir.file("config/kvttools/Comfig.ini"), s));
    EXPECT_EQ(loadCommSettings(dir.file("config/kvttools/Comfig.ini")).portIndex, 0);

    writeWholeFile(dir.file("plain"), "x");
    // The save reports failure when a regular file stands where a folder of the path is needed.
    EXPECT_FALSE(saveCommSettings(dir.file("plain/Comfig.ini"), s)) << "a file where the folder should be";

    // A folder that cannot be written to: the old file stays as it was.
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(locked);
    writeWholeFile(locked + "/Comfig.ini", "[SerilSet]\r\nCommPortNum=5\r\n");
    // Owner read and execute only, so no file can be created in the folder.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Checked only where the system does refuse such writes, as readOnlyFoldersRefuseWrites
    // reports.
    if (readOnlyFoldersRefuseWrites()) {
        EXPECT_FALSE(saveCommSettings(locked + "/Comfig.ini", s));
        EXPECT_EQ(readWholeFile(locked + "/Comfig.ini"), "[SerilSet]\r\nCommPortNum=5\r\n");
    }
    // Write permission is restored so the scratch folder can be removed.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(SettingsFile, WhatIsNoRegularFileIsNeitherReadNorReplaced)
{
    ScratchDir dir;
    const kvtt::test::NamedPipe pipe(dir.path().string(), "Comfig.ini");
    ASSERT_FALSE(pipe.path().empty());
    // A named pipe would hold the program at start until someone wrote into it.
    const CommSettings defaults;
    EXPECT_EQ(loadCommSettings(pipe.path()).portIndex, defaults.portIndex);
    EXPECT_EQ(loadCloudService(pipe.path()), DefaultCloudService);
    // The problem text names the path and its kind, and the same text is what a refused save hands
    // back.
    EXPECT_EQ(settingsFileProblem(pipe.path(), Language::English),
              pipe.path() + " is a named pipe (FIFO), not a regular file, and cannot be used.");
    CommSettings s;
    s.portIndex = 4;
    std::string problem;
    EXPECT_FALSE(saveCommSettings(pipe.path(), s, &problem, Language::English));
    EXPECT_EQ(problem, settingsFileProblem(pipe.path(), Language::English));
    EXPECT_EQ(fileKind(pipe.path()), FileKind::NamedPipe) << "left as it was";

    // A missing file is no problem and gives an empty string.
    EXPECT_EQ(settingsFileProblem(dir.file("missing.ini"), Language::English), "") << "a first start";
    // 300 KiB of newlines is reported as too large.
    std::string tooLarge(300 * 1024, '\n');
    writeWholeFile(dir.file("large.ini"), tooLarge);
    EXPECT_NE(settingsFileProblem(dir.file("large.ini"), Language::English).find("too large"), std::string::npos);
}

TEST(SettingsFile, SettingsLineInEveryForm)
{
    CommSettings none;
    CommSettings com3;
    com3.portIndex = 2;
    com3.baudRate = 9600;
    com3.dataBits = 8;
    com3.parityIndex = 1;
    struct Case {
        const CommSettings& settings;
        Language language;
        const char* expected;
    };
    // portIndex 2 is shown as COM3. An unset port gives only the invalid-port message, and none of
    // these language forms include the parity.
    const Case cases[] = {
        {none, Language::SimplifiedChinese, "无有效串口!"},
        {none, Language::TraditionalChinese, "無效串口!"},
        {none, Language::English, "Invalid serial port!"},
        {com3, Language::SimplifiedChinese, "串口号:COM3,波特率:9600,数据位:8"},
        {com3, Language::TraditionalChinese, "串口號:COM3,波特率:9600,數據比特:8"},
        {com3, Language::English, "ComPort:COM3,Baudrate:9600,data length:8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commSettingsLine(c.settings, c.language), c.expected);
    // Without a language the Simplified Chinese form is used, and that form also appends the
    // parity index.
    EXPECT_EQ(commSettingsLine(none), "无有效串口!");
    EXPECT_EQ(commSettingsLine(com3), "串口号:COM3,波特率:9600,数据位:8,校验位：1");
}

TEST(SettingsFile, CloudServiceAddress)
{
    ScratchDir dir;
    const std::string path = dir.file("Comfig.ini");
    // The default address applies when there is no file.
    EXPECT_EQ(loadCloudService(path), "http://127.0.0.1:8080") << "no file";
    writeWholeFile(path, "[SerilSet]\r\nCloudService=http://wrong.section\r\n[KVTTools]\r\nCloudService = \r\n");
    EXPECT_EQ(loadCloudService(path), "http://127.0.0.1:8080") << "only the tool's own section counts; empty is unset";
    // The value is trimmed of its surrounding blanks, and the serial section beside it still reads
    // normally.
    writeWholeFile(path, "[SerilSet]\r\nCommPortNum=2\r\n[KVTTools]\r\nCloudService = https://provision.example/api \r\n");
    EXPECT_EQ(loadCloudService(path), "https://provision.example/api");
    EXPECT_EQ(loadCommSettings(path).portIndex, 2);
}

TEST(SettingsFile, TheFileDialogsFoldersLiveInTheToolsOwnSectionBesideEverythingElse)
{
    ScratchDir dir;
    const std::string path = dir.file("Comfig.ini");
    const std::string before = "[Communication]\r\nCommPort=\r\n[SerilSet]\r\nCommPortNum=2\r\nBaudRate=19200\r\n"
                               "[KVTTools]\r\nCloudService=https://provision.example\r\n";
    writeWholeFile(path, before);
    // Each folder goes into [KVTTools] as its own line. Saving HexFiles again replaces its line in
    // place, which is why HexFolder still precedes LogFolder.
    ASSERT_TRUE(saveRecentFolder(path, FolderKind::HexFiles, "/home/tech/固件"));
    ASSERT_TRUE(saveRecentFolder(path, FolderKind::DataLogs, "/media/stick/logs"));
    ASSERT_TRUE(saveRecentFolder(path, FolderKind::HexFiles, "/home/tech/hex"));
    // Added to the section, one line each, CR LF like the rest; nothing else changed.
    EXPECT_EQ(readWholeFile(path), before + "HexFolder=/home/tech/hex\r\nLogFolder=/media/stick/logs\r\n");
    RecentFolders folders;
    loadRecentFolders(path, folders);
    EXPECT_EQ(folders.folder(FolderKind::HexFiles), "/home/tech/hex");
    EXPECT_EQ(folders.folder(FolderKind::DataLogs), "/media/stick/logs");
    EXPECT_EQ(folders.folder(FolderKind::ParameterFiles), "");
    expectSettings(loadCommSettings(path), 2, 19200, 0, 8, 0);
    EXPECT_EQ(loadCloudService(path), "https://provision.example");

    // A folder whose name holds a line break would spoil the file: it is not kept.
    EXPECT_FALSE(saveRecentFolder(path, FolderKind::Exports, "/tmp/a\nCommPortNum=9"));
    EXPECT_EQ(loadCommSettings(path).portIndex, 2);

    // Every change is passed on; loading is not.
    RecentFolders watched;
    std::vector<std::string> changes;
    // Records the kind's number followed by the folder.
    watched.setOnChange([&](FolderKind kind, const std::string& folder) {
        changes.push_back(std::to_string(static_cast<int>(kind)) + folder);
    });
    loadRecentFolders(path, watched);
    watched.remember(FolderKind::Exports, "/tmp/pictures");
    watched.remember(FolderKind::Exports, "/tmp/pictures"); // the same again
    watched.remember(FolderKind::DataLogs, "");               // nothing
    // Loading, repeating the same folder and an empty folder produce no change, so only the first
    // Exports call (kind 3) is passed on.
    EXPECT_EQ(changes, std::vector<std::string>{"3/tmp/pictures"});
}
