/*
 * Exercises the serial-port settings dialog against pseudo-terminals published as COM ports in a
 * scratch port folder. FakePorts redirects KVTT_PORT_DIR for the fixture's lifetime and restores
 * it afterwards; add opens and publishes a pty, and remove unpublishes it by COM number and closes
 * it. Tests fill CommSettings, build the dialog, inspect its lists and then click OK or Cancel to
 * see what is written back.
 */
#include "gui/QtApp.h"

#include "app/CommSettingsDialog.h"
#include "protocol/PortTable.h"
#include "support/ScratchDir.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <pty.h>
#include <unistd.h>

#include <map>
#include <string>

using namespace kvtt;
using kvtt::test::QtTest;
using kvtt::test::ScratchDir;

namespace {

// Pseudo-terminals published as COM ports in a port folder of the test's own.
class FakePorts {
public:
    FakePorts()
    {
        // The previous value is saved so that the destructor can restore it.
        if (const char* old = std::getenv("KVTT_PORT_DIR"))
            oldDir_ = old;
        // This records unset apart from set, so that the destructor removes the variable instead
        // of setting it.
        hadOld_ = std::getenv("KVTT_PORT_DIR") != nullptr;
        ::setenv("KVTT_PORT_DIR", dir_.file("ports").c_str(), 1);
    }
    ~FakePorts()
    {
        // Closing both ends of each pty makes its published device go away.
        for (auto& [com, fds] : ports_) {
            ::close(fds.first);
            ::close(fds.second);
        }
        // Either the old value is put back or the variable is removed, whichever matches how the
        // test found it.
        if (hadOld_)
            ::setenv("KVTT_PORT_DIR", oldDir_.c_str(), 1);
        else
            ::unsetenv("KVTT_PORT_DIR");
    }
    // Publishes a new pseudo-terminal as COM n; returns its device.
    std::string add(int com)
    {
        int master = -1, slave = -1;
        // openpty writes the slave device's path into this zero-filled buffer.
        char name[256] = {};
        // On failure the device comes back empty, and tests that need it assert non-empty.
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return {};
        // The descriptors stay open until remove or the destructor, so the device stays present
        // while the dialog looks.
        ports_[com] = {master, slave};
        PortTable::publish(com, name);
        return name;
    }
    void remove(int com)
    {
        // Unpublishing by COM number comes before the descriptors are closed.
        PortTable::unpublish(com);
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
};

// Returns every item text of the combo box in list order.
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
    // Fresh fake ports for each test, with the folder redirected before any dialog is built.
    FakePorts ports;
};

// With no port stored, opening selects the first entry, COM3, and writes index 2 at once, which
// Cancel keeps.
TEST_F(CommSettingsDialogTest, FirstOpeningTakesTheFirstPortEvenWhenCancelled)
{
    const std::string com3 = ports.add(3);
    ASSERT_FALSE(com3.empty());
    ports.add(5);
    CommSettings settings; // no file yet: no port, 9600 baud
    CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
    const QStringList list = entries(dialog.portList());
    ASSERT_GE(list.size(), 2);
    // An entry is "COM<n>", two spaces and then the device path.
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
    EXPECT_EQ(settings.portIndex, 2);
    EXPECT_EQ(settings.baudRate, 9600);
}

// Index 4 is COM5. The unlisted 256000 baud opens as 1200, and OK stores 1200, index 0 for parity
// and stop bits, and 8 data bits.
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
    // The summary line uses its Chinese format even in an English dialog.
    EXPECT_EQ(dialog.settingsLine(), "串口号:COM5,波特率:1200,数据位:8,校验位：0");
}

// "COM1" is a prefix of "COM12", so matching has to compare whole numbers. Opening shows the first
// entry, COM3, while a refresh leaves nothing selected and OK writes -1.
TEST_F(CommSettingsDialogTest, SelectsTheConfiguredPortByItsWholeNumber)
{
    // COM1 is configured but gone; COM12 must not pass for it.
    ports.add(3);
    ports.add(12);
    CommSettings settings;
    settings.portIndex = 0;
    CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
    EXPECT_TRUE(dialog.portList()->currentText().startsWith("COM3  "));

    dialog.refresh();
    EXPECT_EQ(dialog.portList()->currentIndex(), -1) << "a configured port that is gone is not selected";
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(settings.portIndex, -1);
    // This is the summary line for having no valid port.
    EXPECT_EQ(dialog.settingsLine(), "无有效串口!");
}

// After a refresh, COM12 and COM120 list as "COM 12" and "COM 120"; the stored baud, data bits,
// parity (2 is "Even") and stop bits (1 is "2") show and survive OK.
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

// These stored values have no entries; the baud list selects nothing, and OK must not overwrite
// any of them.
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

// No Return, Enter or Escape key on the dialog or its children closes it; portIndex 2 comes only
// from opening.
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
    EXPECT_EQ(settings.portIndex, 2) << "only the opening changed the settings";
    EXPECT_EQ(settings.baudRate, 9600);
}

// Labels switch with applyLanguageTexts, and these buttons carry no "&" mnemonic.
TEST_F(CommSettingsDialogTest, LabelsFollowTheLanguage)
{
    ports.add(3);
    CommSettings settings;
    CommSettingsDialog dialog(settings, Language::SimplifiedChinese);
    EXPECT_EQ(dialog.okButton()->text(), "确定(OK)");
    dialog.applyLanguageTexts(Language::TraditionalChinese);
    EXPECT_EQ(dialog.okButton()->text(), "確定(OK)");
    EXPECT_EQ(dialog.windowTitle(), "COM Settings(通訊設置)");
    dialog.applyLanguageTexts(Language::English);
    EXPECT_EQ(dialog.cancelButton()->text(), "返回(CANCEL)");
}
