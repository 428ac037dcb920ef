// The communication settings on Windows (under Wine): the ports the system reports are listed
// under their own COM numbers, here simulated boards made COM ports of the Wine prefix, and the
// configured one is selected. (A port that another program holds is marked as in the POSIX
// test; Wine lets a device be opened twice, so that case is not shown here.)
#include "gui/QtApp.h"

#include "app/CommSettingsDialog.h"
#include "support/SimProcess.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kvtt;

TEST(CommSettingsDialogWin32, TheSystemsPortsAreListedUnderTheirOwnNumbers)
{
    test::qtApp();
    test::SimProcess first({"--com", "211"});
    test::SimProcess second({"--com", "213"});
    ASSERT_EQ(first.devicePath(), "\\\\.\\COM211");
    ASSERT_EQ(second.devicePath(), "\\\\.\\COM213");

    CommSettings settings;
    settings.portIndex = 212;
    CommSettingsDialog dialog(settings, Language::English);
    QStringList list;
    for (int i = 0; i < dialog.portList()->count(); ++i)
        list << dialog.portList()->itemText(i);
    EXPECT_TRUE(list.contains("COM211")) << list.join(" | ").toStdString();
    EXPECT_EQ(dialog.portList()->currentText(), "COM213");
    EXPECT_TRUE(dialog.problemLine()->isHidden());
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(settings.portIndex, 212);

    // Gone (the adapter pulled out): listed, marked, and named beneath.
    second.stop();
    CommSettingsDialog again(settings, Language::English);
    EXPECT_EQ(again.portList()->currentText(), "COM213  (not present)");
    EXPECT_EQ(again.problemLine()->text(), "The configured port COM213 is not present.");
}
