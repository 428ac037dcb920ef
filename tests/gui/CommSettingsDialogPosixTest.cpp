/*
 * Exercises the serial-port settings dialog against pseudo-terminals that stand as COM ports in a
 * port folder of the test's own. FakePorts points KVTT_PORT_DIR at a scratch folder when built and
 * restores the old value when destroyed. add opens a pty pair and publishes its device under a COM
 * number, hold opens and locks a device as another program would, and remove unpublishes the port
 * and closes it. Each fixture owns one FakePorts, so ports live only for their test. Tests fill
 * CommSettings, build the dialog, read its lists and lines, then click OK or Cancel to see what is
 * written back.
 */
#include "gui/QtApp.h"

#include "app/CommSettingsDialog.h"
#include "protocol/PortTable.h"
#include "support/ScratchDir.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

using namespace kvtt;
using kvtt::test::QtTest;
using kvtt::test::ScratchDir;

namespace {

// Pseudo-terminals published as COM ports in a port folder of the test's own.
class FakePorts {
public:
    FakePorts()
    {
        // The old value is read before it is overwritten so that the destructor can put back the
        // environment the process started with.
        if (const char* old = std::getenv("KVTT_PORT_DIR"))
            oldDir_ = old;
        // This records unset apart from set, because an unset variable has to be removed again
        // rather than set to a value.
        hadOld_ = std::getenv("KVTT_PORT_DIR") != nullptr;
        ::setenv("KVTT_PORT_DIR", dir_.file("ports").c_str(), 1);
    }
    ~FakePorts()
    {
        // Holder descriptors are closed first, which drops their locks, and then both ends of
        // every pty are closed so the published devices go away.
        for (int fd : holders_)
            ::close(fd);
        for (auto& [com, fds] : ports_) {
            ::close(fds.first);
            ::close(fds.second);
        }
        // Overwriting with the saved value, or unsetting the variable, leaves later code seeing
        // the port folder it had before this test.
        if (hadOld_)
            ::setenv("KVTT_PORT_DIR", oldDir_.c_str(), 1);
        else
            ::unsetenv("KVTT_PORT_DIR");
    }
    // Publishes a new pseudo-terminal as COM n; returns its device.
    std::string add(int com)
    {
        int master = -1, slave = -1;
        // openpty writes the slave device's path into this zero-filled buffer, and that path is
        // both published and returned.
        char name[256] = {};
        // On failure the device comes back empty, so tests that need the path assert it is
        // non-empty.
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return {};
        // Both descriptors stay open so the device stays present while the dialog surveys ports.
        ports_[com] = {master, slave};
        // The device path is remembered so that remove can unpublish the same name it published.
        devices_[com] = name;
        PortTable::publish(com, name);
        return name;
    }
    // Another program takes the device (opens and locks it).
    void hold(const std::string& device)
    {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal. The exclusive
        // non-blocking lock makes the dialog report the port as in use by another program.
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        ::flock(fd, LOCK_EX | LOCK_NB);
        // Holder descriptors stay open, and so keep their locks, until the destructor closes them.
        holders_.push_back(fd);
    }
    void remove(int com)
    {
        PortTable::unpublish(com, devices_[com]);
        auto it = ports_.find(com);
        if (it != ports_.end()) {
            ::close(it->second.first);
            ::close(it->second.second);
            ports_.erase(it);
        }
    }

private:
    ScratchDir dir_;
    std::string oldDir_;
    bool hadOld_ = false;
    // Maps a COM number to its master and slave descriptors.
    std::map<int, std::pair<int, int>> ports_;
    std::map<int, std::string> devices_;
    std::vector<int> holders_;
};

// Returns every item text of a combo box in order, so a test can index into the whole list or
// filter it.
QStringList entries(const QComboBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

} // namespace

class CommSettingsDialogTest : public QtTest {
protected:
    // A fresh set of fake ports for each test, with the port folder redirected before any dialog
    // is built.
    FakePorts ports;
};

// Default settings hold no port, so on opening the dialog selects the first entry, COM3, and
// writes its zero-based index 2 at once; Cancel does not undo this.
TEST_F(CommSettingsDialogTest, FirstOpeningTakesTheFirstPortEvenWhenCancelled)
{
    const std::string com3 = ports.add(3);
    ASSERT_FALSE(com3.empty());
    ports.add(5);
    CommSettings settings; // no file yet: no port, 9600 baud
    CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
    const QStringList list = entries(dialog.portList());
    ASSERT_GE(list.size(), 2);
    // Each entry is "COM<n>", two spaces and then the device path.
    EXPECT_EQ(list[0], QString::fromStdString("COM3  " + com3)) << "each entry shows its device";
    EXPECT_TRUE(list[1].startsWith("COM5  "));
    EXPECT_EQ(dialog.portList()->currentIndex(), 0);
    EXPECT_TRUE(dialog.portList()->isEnabled());
    EXPECT_EQ(dialog.baudList()->currentText(), "9600");
    EXPECT_FALSE(dialog.dataBitsList()->isEnabled());
    EXPECT_FALSE(dialog.stopBitsList()->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "COM Settings(通讯设置)");

    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // COM3 gives portIndex 3 - 1 = 2.
    EXPECT_EQ(settings.portIndex, 2);
    EXPECT_EQ(settings.baudRate, 9600);
}

// portIndex 4 selects COM5. The stored 256000 baud has no entry, so the list opens at 1200, and OK
// writes 1200 back along with the first parity and stop-bit entries (index 0) and 8 data bits.
TEST_F(CommSettingsDialogTest, OkStoresTheChoiceAndABaudRateNotListedBecomes1200)
{
    ports.add(3);
    ports.add(5);
    CommSettings settings;
    settings.portIndex = 4;
    settings.baudRate = 256000;
    settings.parityIndex = 2;
    settings.stopBitIndex = 1;
    CommSettingsDialog dialog(settings, Language::English);
    EXPECT_TRUE(dialog.portList()->currentText().startsWith("COM5  "));
    EXPECT_EQ(dialog.baudList()->currentText(), "1200");
    // Parity, data bits and stop bits open at their first entries whatever is stored.
    EXPECT_EQ(dialog.parityList()->currentText(), "NONE");
    EXPECT_EQ(dialog.stopBitsList()->currentText(), "1");
    EXPECT_EQ(settings.portIndex, 4) << "opening changes nothing when a port is configured";

    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings.portIndex, 4);
    EXPECT_EQ(settings.baudRate, 1200);
    EXPECT_EQ(settings.parityIndex, 0);
    EXPECT_EQ(settings.dataBits, 8);
    EXPECT_EQ(settings.stopBitIndex, 0);
    // The summary line keeps its Chinese format even though the dialog was built in English.
    EXPECT_EQ(dialog.settingsLine(), "串口号:COM5,波特率:1200,数据位:8,校验位：0");
}

// COM3 and COM12 open and COM5 is locked by a holder. A configured port that is gone or locked
// stays selected with a mark, and a line beneath says why.
TEST_F(CommSettingsDialogTest, AConfiguredPortThatCannotBeOpenedStaysSelectedAndSaysWhy)
{
    ports.add(3);
    ports.add(12);
    const std::string com5 = ports.add(5);
    ports.hold(com5);
    struct Case {
        int configured;
        const char* mark;
        QString line;
    };
    const Case cases[] = {
        // COM1 is gone; COM12 must not pass for it.
        {1, "(不存在)", QString::fromUtf8("所设置的串口 COM1 (/dev/ttyUSB0) 不存在。")},
        {5, "(被占用)", QString::fromUtf8("所设置的串口 COM5 (%1) 正被其他程序占用。").arg(QString::fromStdString(com5))},
    };
    for (const Case& c : cases) {
        CommSettings settings;
        // COM numbers are stored zero-based: COM1 is 0 and COM5 is 4.
        settings.portIndex = c.configured - 1;
        CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
        const QString opened = dialog.portList()->currentText();
        // The configured entry has to carry both its own COM number and the mark for its state.
        EXPECT_TRUE(opened.startsWith(QStringLiteral("COM%1  ").arg(c.configured)) &&
                    opened.endsWith(QString::fromUtf8(c.mark)))
            << opened.toStdString();
        EXPECT_EQ(dialog.problemLine()->text(), c.line);
        EXPECT_FALSE(dialog.problemLine()->isHidden());
        // The ports that open are still listed once each beside the configured one.
        EXPECT_TRUE(entries(dialog.portList()).filter("COM3  ").size() == 1) << "the openable ports stay listed";

        // A refresh surveys the ports again; the configured entry and the problem line must
        // survive it.
        dialog.refresh();
        EXPECT_TRUE(dialog.portList()->currentText().startsWith(QStringLiteral("COM %1  ").arg(c.configured)));
        EXPECT_EQ(dialog.problemLine()->text(), c.line);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // OK keeps the configured index even though that port cannot be opened.
        EXPECT_EQ(settings.portIndex, c.configured - 1) << "OK keeps the configured port";
    }

    // A configured port that is there says nothing.
    CommSettings settings;
    // Index 2 is COM3, which opens, so the line is empty and hidden.
    settings.portIndex = 2;
    CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
    EXPECT_EQ(dialog.problemLine()->text(), "");
    EXPECT_TRUE(dialog.problemLine()->isHidden());
}

// portProblemText is called directly. As the cases show, its survey lists openable,
// permission-denied and in-use COM numbers, and it takes the configured COM number and state and a
// language.
TEST_F(CommSettingsDialogTest, WhenNoPortOpensTheLineSaysWhy)
{
    // This is the group-membership fix appended in Simplified Chinese when permission is denied.
    const QString fix = QString::fromUtf8("解决方法: sudo usermod -aG dialout $USER, 然后重新登录。");
    struct Case {
        PortSurvey survey;
        int configured;
        PortState state;
        Language language;
        QString text;
    };
    const Case cases[] = {
        {{}, 0, PortState::Available, Language::SimplifiedChinese,
         QString::fromUtf8("未找到串口: 没有插入串口设备。请连接USB转串口适配器后按刷新。")},
        {{}, 0, PortState::Available, Language::English,
         "No serial port found: nothing is plugged in. Connect the USB-to-UART adapter and press Refresh."},
        {{{}, {1}, {}}, 0, PortState::Available, Language::SimplifiedChinese,
         QString::fromUtf8("没有权限打开串口: COM1 (/dev/ttyUSB0)。\n") + fix},
        {{{}, {}, {1, 2}}, 0, PortState::Available, Language::TraditionalChinese,
         QString::fromUtf8("串口被其他程序佔用：COM1 (/dev/ttyUSB0), COM2 (/dev/ttyUSB1)。")},
        {{{}, {1}, {2}}, 1, PortState::NoPermission, Language::English,
         "The configured port COM1 (/dev/ttyUSB0) cannot be opened: no permission.\n"
         "No permission to open COM1 (/dev/ttyUSB0).\nIn use by another program: COM2 (/dev/ttyUSB1).\n"
         "Fix: sudo usermod -aG dialout $USER, then log in again."},
        {{{3}, {1}, {2}}, 0, PortState::Available, Language::English, ""},
    };
    // Streaming the expected text names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(CommSettingsDialog::portProblemText(c.survey, c.configured, c.state, c.language), c.text)
            << c.text.toStdString();
}

// portIndex 0 is COM1, which is absent, so the problem line shows and the fixed size has to hold
// it.
TEST_F(CommSettingsDialogTest, HasAFixedSizeAndNoMaximiseButton)
{
    ports.add(3);
    CommSettings settings;
    settings.portIndex = 0; // gone: the line beneath shows
    CommSettingsDialog dialog(settings, Language::English);
    dialog.show();
    // Processing events lets the shown dialog lay itself out before its geometry is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.size(), dialog.minimumSize());
    // The line fits within the dialog, all of it.
    EXPECT_TRUE(dialog.rect().contains(dialog.problemLine()->geometry()));
    // The height has to reach heightForWidth at the current width, so no wrapped line is cut off.
    EXPECT_GE(dialog.problemLine()->height(), dialog.problemLine()->heightForWidth(dialog.problemLine()->width()));
}

// After a refresh the entries for COM12 and COM120 start "COM 12" and "COM 120". Indexes 11 and
// 119 select them by their whole number, and the stored parity index 2 shows as "Even" and
// stop-bit index 1 as "2".
TEST_F(CommSettingsDialogTest, RefreshListsSpacedNamesAndSelectsTheStoredValues)
{
    ports.add(12);
    ports.add(120);
    struct Case {
        int portIndex;
        const char* entryStart;
    };
    const Case cases[] = {{11, "COM 12  "}, {119, "COM 120  "}};
    for (const auto& c : cases) {
        CommSettings settings;
        settings.portIndex = c.portIndex;
        settings.baudRate = 115200;
        settings.dataBits = 7;
        settings.parityIndex = 2;
        settings.stopBitIndex = 1;
        CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
        dialog.refresh();
        EXPECT_TRUE(dialog.refreshButton()->isEnabled());
        EXPECT_TRUE(dialog.portList()->currentText().startsWith(c.entryStart)) << c.portIndex;
        EXPECT_EQ(dialog.baudList()->currentText(), "115200");
        EXPECT_EQ(dialog.dataBitsList()->currentText(), "7");
        EXPECT_EQ(dialog.parityList()->currentText(), "Even");
        EXPECT_EQ(dialog.stopBitsList()->currentText(), "2");
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(settings.portIndex, c.portIndex);
        EXPECT_EQ(settings.baudRate, 115200);
        EXPECT_EQ(settings.dataBits, 7);
        EXPECT_EQ(settings.parityIndex, 2);
        EXPECT_EQ(settings.stopBitIndex, 1);
    }
}

// None of these stored values has a list entry, so the baud list selects nothing (-1) and OK
// writes back the stored values unchanged.
TEST_F(CommSettingsDialogTest, StoredValuesWithoutAnEntryAreKeptByOk)
{
    ports.add(3);
    CommSettings settings;
    settings.portIndex = 2;
    settings.baudRate = 256000;
    settings.dataBits = 5;
    settings.parityIndex = 7;
    settings.stopBitIndex = 3;
    CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
    dialog.refresh();
    EXPECT_EQ(dialog.baudList()->currentIndex(), -1);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(settings.portIndex, 2);
    EXPECT_EQ(settings.baudRate, 256000);
    EXPECT_EQ(settings.dataBits, 5);
    EXPECT_EQ(settings.parityIndex, 7);
    EXPECT_EQ(settings.stopBitIndex, 3);
}

// Return, Enter and Escape are sent to the dialog and to three of its children; none of them may
// close it.
TEST_F(CommSettingsDialogTest, EnterAndEscDoNotCloseIt)
{
    ports.add(3);
    CommSettings settings;
    CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QWidget* target : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(dialog.okButton()),
                            static_cast<QWidget*>(dialog.cancelButton()), static_cast<QWidget*>(dialog.baudList())}) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
        EXPECT_TRUE(dialog.isVisible()) << target->metaObject()->className();
    }
    // portIndex 2 comes from opening, which selected COM3; the keys changed nothing.
    EXPECT_EQ(settings.portIndex, 2) << "only the opening changed the settings";
    EXPECT_EQ(settings.baudRate, 9600);
}

// applyLanguageTexts relabels the dialog for Traditional Chinese, with "&" marking the mnemonic.
TEST_F(CommSettingsDialogTest, LabelsFollowTheLanguage)
{
    ports.add(3);
    CommSettings settings;
    CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
    EXPECT_EQ(dialog.okButton()->text(), "确定(&OK)");
    dialog.applyLanguageTexts(Language::TraditionalChinese);
    EXPECT_EQ(dialog.okButton()->text(), "確定(&OK)");
    EXPECT_EQ(dialog.windowTitle(), "COM Settings（通訊設置）");
    dialog.applyLanguageTexts(Language::English);
    EXPECT_EQ(dialog.cancelButton()->text(), "返回(&CANCEL)");
}
