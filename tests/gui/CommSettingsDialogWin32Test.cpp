// The communication settings on Windows (under Wine): the ports the system reports are listed
// under their own COM numbers, here simulated boards made COM ports of the Wine prefix; a
// configured port that another program holds stays listed, marked, and is named beneath.
#include "gui/QtApp.h"

#include "app/CommSettingsDialog.h"
#include "protocol/SerialPort.h"
#include "support/SimProcess.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kvtt;

TEST(CommSettingsDialogWin32, TheSystemsPortsAreListedAndAHeldOneIsMarked)
{
    test::qtApp();
    test::SimProcess first({"--com", "211"});
    test::SimProcess second({"--com", "213"});
    ASSERT_EQ(first.devicePath(), "\\\\.\\COM211");
    ASSERT_EQ(second.devicePath(), "\\\\.\\COM213");
    SerialPort other; // another program has COM213
    ASSERT_TRUE(other.open(213, 9600, 0));

    CommSettings settings;
    settings.portIndex = 212;
    CommSettingsDialog dialog(settings, Language::English);
    QStringList list;
    for (int i = 0; i < dialog.portList()->count(); ++i)
        list << dialog.portList()->itemText(i);
    EXPECT_TRUE(list.contains("COM211")) << list.join(" | ").toStdString();
    EXPECT_EQ(dialog.portList()->currentText(), "COM213  (in use)");
    EXPECT_EQ(dialog.problemLine()->text(), "The configured port COM213 is in use by another program.");

    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(settings.portIndex, 212) << "OK keeps the configured port";

    // Once it is free, the next opening lists it plainly.
    other.close();
    CommSettingsDialog again(settings, Language::English);
    EXPECT_EQ(again.portList()->currentText(), "COM213");
    EXPECT_TRUE(again.problemLine()->isHidden());
}
