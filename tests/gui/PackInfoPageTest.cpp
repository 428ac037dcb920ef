/*
 * Checks the pack information page by refreshing it with PackStatus values and reading back what
 * its cell table, fields, battery gauge, protection lamps and FET indicators show. One helper
 * builds a thirteen-cell, four-sensor pack whose every value has a known expected text. Each test
 * gets a new Simplified Chinese page and refreshes it with that pack, sometimes after changing a
 * few fields. Between them the tests cover the untouched page, a full refresh, refreshes that keep
 * or change the row count, a pack with no cells, an overlong hardware text and relabelling for
 * each language.
 */
#include "monitor/PackInfoPage.h"
#include "widgets/BatteryGauge.h"

#include "gui/QtApp.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace kvtt {
namespace {

using namespace MonitorText;

// Builds the one pack every test starts from: thirteen cells 10 mV apart so that minimum, maximum
// and difference all differ, four sensors so that rows past the fourth get no temperature, a
// negative current, and flags with chosen set bits.
PackStatus thirteenCellPack()
{
    PackStatus s;
    s.cellCount = 13;
    s.temperatureCount = 4;
    for (int i = 0; i < 13; ++i)
        s.cellVoltages[i] = static_cast<std::uint16_t>(3300 + 10 * i); // 3.300 .. 3.420
    // Temperatures are tenths of a kelvin above 2731, as the refresh test expects: 2981 shows as
    // 25.0, 2631 as -10.0 and 3000 as 26.9.
    s.temperatures = {2981, 2631, 2731, 3000};
    s.totalVoltage = 4355;       // 43.55 V
    s.current = 0xFFCE;          // -0.50 A
    s.remainingCapacity = 5000;  // 50000 mAh
    // The page shows capacities at ten times the raw value, so 10000 becomes 100000.
    s.nominalCapacity = 10000;
    s.cycleCount = 37;
    s.softwareVersion = 0x0A;
    s.productionDate = 0x2C8E;   // 2022-04-14
    s.protectionFlags = 0x1001;  // CELL OVP and SOFT LOCK
    s.balanceFlags = 0x0005;     // cells 1 and 3
    s.fetFlags = DischargeFetOn;
    s.stateOfCharge = 50;
    // hw holds six bytes with its terminator, but only five are copied, and the length byte is set
    // to match.
    const char hw[] = "HW-V2";
    s.hardwareVersionLength = 5;
    std::copy(hw, hw + 5, s.hardwareVersion.begin());
    markAllRead(s);
    return s;
}

// A cell with no item reads as an empty string, so blank cells and cells that were never filled
// are checked the same way.
QString cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

class PackInfoPageTest : public test::QtTest {
protected:
    // Simplified Chinese is the language whose initial captions the relabelling test expects.
    PackInfoPage page{Language::SimplifiedChinese};
};

TEST_F(PackInfoPageTest, StartsWithFifteenEmptyRowsAndTheInitialFields)
{
    EXPECT_EQ(page.cellTable()->rowCount(), 15);
    EXPECT_EQ(cell(page.cellTable(), 0, 1), "");
    EXPECT_EQ(page.field(TotalVoltageField)->text(), "0.0");
    EXPECT_EQ(page.field(DiffVoltageField)->text(), "0");
    EXPECT_EQ(page.field(SoftwareVersionField)->text(), "");
    EXPECT_EQ(page.field(ProductionDateField)->text(), "2016-01-01");
    EXPECT_EQ(page.gauge()->level(), 100);
    EXPECT_EQ(page.gauge()->backgroundColour(), QColor(200, 200, 200));
    for (int bit = 0; bit < ProtectionLampCount; ++bit)
        EXPECT_FALSE(page.lampLit(bit)) << bit;
    EXPECT_FALSE(page.chargeFetOn());
    EXPECT_FALSE(page.dischargeFetOn());
}

TEST_F(PackInfoPageTest, RefreshShowsEveryValueOfThePack)
{
    page.refresh(thirteenCellPack());

    const QTableWidget* table = page.cellTable();
    ASSERT_EQ(table->rowCount(), 13);
    EXPECT_EQ(cell(table, 0, 0), "1");
    EXPECT_EQ(cell(table, 12, 0), "13");
    EXPECT_EQ(cell(table, 0, 1), "3.300");
    EXPECT_EQ(cell(table, 12, 1), "3.420");
    // balanceFlags 0x0005 has bits 0 and 2 set, so rows 1 and 3 show ON and row 2 stays blank.
    EXPECT_EQ(cell(table, 0, 2), "ON");
    EXPECT_EQ(cell(table, 1, 2), "");
    EXPECT_EQ(cell(table, 2, 2), "ON");
    // Sensor i goes into row i, in the same rows as the first cells.
    EXPECT_EQ(cell(table, 0, 3), "25.0");
    EXPECT_EQ(cell(table, 1, 3), "-10.0");
    EXPECT_EQ(cell(table, 3, 3), "26.9");
    EXPECT_EQ(cell(table, 4, 3), ""); // four sensors, rows 1 to 4

    // The difference field is maximum minus minimum in millivolts, 3420 - 3300 = 120; the software
    // version is the byte as two hex digits, so 0x0A shows as 0A.
    const std::pair<Field, const char*> expected[] = {
        {TotalVoltageField, "43.55"},  {CurrentField, "-0.50"},
        {AverageCellField, "3.350"},   // 43550 mV / 13 from the pack voltage, not the cells
        {MaxCellField, "3.420"},       {MinCellField, "3.300"},
        {DiffVoltageField, "120"},     {CycleCountField, "37"},
        {NominalCapacityField, "100000"}, {RemainingCapacityField, "50000"},
        {SoftwareVersionField, "0A"},  {ProductionDateField, "2022-04-14"},
        {HardwareInfoField, "HW-V2"},
    };
    for (const auto& [field, text] : expected)
        EXPECT_EQ(page.field(field)->text(), text) << field;

    // protectionFlags 0x1001 sets bits 0 and 12, so exactly those two lamps are lit.
    for (int bit = 0; bit < ProtectionLampCount; ++bit)
        EXPECT_EQ(page.lampLit(bit), bit == 0 || bit == 12) << bit;
    EXPECT_FALSE(page.chargeFetOn());
    EXPECT_TRUE(page.dischargeFetOn());
    EXPECT_EQ(page.gauge()->level(), 50);
}

TEST_F(PackInfoPageTest, SameCountsUpdateRowsInPlaceAndNewCountsRebuildThem)
{
    PackStatus s = thirteenCellPack();
    page.refresh(s);
    // A selection survives only if the rows are updated in place; a rebuild would drop it.
    page.cellTable()->selectRow(5);

    s.cellVoltages[5] = 3999;
    s.balanceFlags = 0;
    s.stateOfCharge = 150; // out of range: the gauge keeps 50
    page.refresh(s);
    EXPECT_EQ(page.cellTable()->rowCount(), 13);
    EXPECT_EQ(cell(page.cellTable(), 5, 1), "3.999");
    EXPECT_EQ(cell(page.cellTable(), 0, 2), "");
    EXPECT_TRUE(page.cellTable()->selectionModel()->isRowSelected(5, {}));
    EXPECT_EQ(page.gauge()->level(), 50);

    // Fewer cells than sensors: a sensor without a row is not shown.
    s.cellCount = 2;
    // Rebuilding to two rows removes row 5 and its selection, while row 1 still shows sensor 1 at
    // -10.0.
    page.refresh(s);
    EXPECT_EQ(page.cellTable()->rowCount(), 2);
    EXPECT_EQ(cell(page.cellTable(), 1, 3), "-10.0");
    EXPECT_FALSE(page.cellTable()->selectionModel()->isRowSelected(5, {}));
}

TEST_F(PackInfoPageTest, APackReportingNoCellsShowsNoRowsAndAZeroAverage)
{
    PackStatus s = thirteenCellPack();
    page.refresh(s);
    s.cellCount = 0;
    // With no cells the average has nothing to divide by, and the page is expected to show 0.000.
    page.refresh(s);
    EXPECT_EQ(page.cellTable()->rowCount(), 0);
    EXPECT_EQ(page.field(AverageCellField)->text(), "0.000");
}

TEST_F(PackInfoPageTest, ALongHardwareTextShowsFromItsStartAndStaysPutBetweenRefreshes)
{
    PackStatus s = thirteenCellPack();
    const std::string hw = "KVT-BMS-16S-150A-V3.2.1"; // 23 characters, wider than the field
    s.hardwareVersionLength = static_cast<std::uint8_t>(hw.size());
    std::copy(hw.begin(), hw.end(), s.hardwareVersion.begin());
    QLineEdit* field = page.field(HardwareInfoField);
    page.refresh(s);
    EXPECT_EQ(field->text(), QString::fromStdString(hw));
    // The cursor at 0 keeps the start of the overlong text in view, and the tooltip carries the
    // whole of it.
    EXPECT_EQ(field->cursorPosition(), 0) << "shown from its first character";
    EXPECT_EQ(field->toolTip(), QString::fromStdString(hw));

    // A reader who moved into the text keeps the place while the text stays the same.
    field->setCursorPosition(15);
    page.refresh(s);
    EXPECT_EQ(field->cursorPosition(), 15);

    // Changing the last byte makes the text differ, so the cursor goes back to 0 and the tooltip
    // follows.
    s.hardwareVersion[22] = '2';
    page.refresh(s);
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_EQ(field->toolTip(), QString::fromStdString(hw.substr(0, 22) + "2"));
}

TEST_F(PackInfoPageTest, LanguageTextsRelabelWithoutTouchingTheRows)
{
    // Until the first switch the page carries its original captions.
    EXPECT_EQ(page.fieldLabel(CurrentField)->text(), QString::fromUtf8("  电流:"));
    EXPECT_EQ(page.fieldLabel(HardwareInfoField)->text(), QString::fromUtf8("硬件版本:"));
    EXPECT_EQ(page.lampLabel(2)->text(), QString::fromUtf8("Pack过压保护:"));

    // The rows are filled first so that each pass can confirm that relabelling leaves the row
    // count and the cell texts alone.
    page.refresh(thirteenCellPack());
    struct Case {
        Language language;
        const char* column1;
        const char* current;
        const char* hardware;
        const char* lamp7;
        const char* chargeFet;
    };
    // Simplified Chinese comes last, and its captions differ from the initial ones, for example
    // 硬件信息 rather than 硬件版本.
    const Case cases[] = {
        {Language::English, "Voltage)", "Current:", "HardwareInfo:", "DSG UVP:", "CHG_FET:"},
        {Language::TraditionalChinese, "單體電壓(V)", "電流:", "硬件信息:", "放電低溫保護:", "充電開關:"},
        {Language::SimplifiedChinese, "单体电压(V)", "电流:", "硬件信息:", "放电低温保护:", "充电开关:"},
    };
    for (const Case& c : cases) {
        page.applyLanguageTexts(c.language);
        const auto tr = [](const char* t) { return QString::fromUtf8(t); };
        EXPECT_EQ(page.cellTable()->horizontalHeaderItem(1)->text(), tr(c.column1));
        EXPECT_EQ(page.fieldLabel(CurrentField)->text(), tr(c.current));
        EXPECT_EQ(page.fieldLabel(HardwareInfoField)->text(), tr(c.hardware));
        EXPECT_EQ(page.lampLabel(7)->text(), tr(c.lamp7));
        EXPECT_EQ(page.chargeFetLabel()->text(), tr(c.chargeFet));
        EXPECT_EQ(page.cellTable()->rowCount(), 13);
        EXPECT_EQ(cell(page.cellTable(), 12, 1), "3.420");
    }
}

} // namespace
} // namespace kvtt
