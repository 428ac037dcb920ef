/*
 * Builds and updates the pack information page: a cell table, a grid of read-only value fields
 * with labels and units, a battery gauge, two switch pictures and fifteen protection lamps. The
 * constructor sizes every label and the table header for the longest text of all three languages,
 * so switching language never moves the layout. refresh turns one PackStatus into texts: it builds
 * a stale note once for each status part, then hands each value and its note to showValue or
 * setCell. Those two change only what differs, which keeps the cursor, selection and scroll place.
 * Values whose part was not freshly read are greyed and given their note as a tooltip.
 */
#include "monitor/PackInfoPage.h"

#include "widgets/KeyGuard.h"

#include "common/Gbk.h"
#include "monitor/MonitorCycle.h"
#include "widgets/BatteryGauge.h"
#include "widgets/FetSwitch.h"
#include "widgets/IndicatorLamp.h"
#include "widgets/TextRoom.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kvtt {

using namespace MonitorText;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Fixed-point text with exactly `decimals` digits, e.g. fixed(3.7, 3) gives "3.700"; every voltage
// on the page goes through it.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Rows the table shows before the first refresh; refresh replaces them only when its cell or
// sensor count differs from the cached counts, which start at zero.
constexpr int InitialRows = 15;

// A label's texts in every language, and the caption it shows before the first switch.
QStringList allTexts(const Tri& text, const char* firstCaption = nullptr)
{
    // Handed to reserveTextRoom so the label is measured against every caption it may ever show,
    // the first caption included.
    QStringList texts{utf8(text.zhCN), utf8(text.zhTW), utf8(text.en)};
    if (firstCaption)
        texts << utf8(firstCaption);
    return texts;
}

} // namespace

PackInfoPage::PackInfoPage(Language language, QWidget* parent) : QWidget(parent), language_(language)
{
    // Cell table.
    table_ = new QTableWidget(InitialRows, static_cast<int>(Columns.size()), this);
    table_->setObjectName("cellTable");
    table_->setShowGrid(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setHighlightSections(false);
    QFont tableFont = table_->font();
    // The table's text is a third larger than the page font, e.g. 9 pt becomes 12 pt, while the
    // header keeps the page font.
    tableFont.setPointSizeF(tableFont.pointSizeF() * 4.0 / 3.0);
    table_->setFont(tableFont);
    table_->horizontalHeader()->setFont(font());
    int tableWidth = 0;
    for (std::size_t c = 0; c < ColumnWidths.size(); ++c) {
        table_->setColumnWidth(static_cast<int>(c), ColumnWidths[c]);
        tableWidth += ColumnWidths[c];
    }
    // Row height follows the enlarged font plus 6 pixels of padding, so larger digits are not
    // clipped.
    table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(tableFont).height() + 6);
    // The width is fixed to the four columns (390 px) plus the scroll bar and both frame edges;
    // the scroll bar is kept always on, so this width is always right and no horizontal bar is
    // needed.
    table_->setFixedWidth(tableWidth + table_->verticalScrollBar()->sizeHint().width() + 2 * table_->frameWidth());
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The header keeps the height of its tallest language, so the rows never move.
    int headerHeight = 0;
    // Each language's labels are set in turn and the tallest header height is kept; the fixed
    // height below then fits any language.
    for (Language l : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English}) {
        setColumnLabels(l);
        headerHeight = std::max(headerHeight, table_->horizontalHeader()->sizeHint().height());
    }
    table_->horizontalHeader()->setFixedHeight(headerHeight);
    // Must come after the loop, which leaves the English labels in place.
    setColumnLabels(language);

    // Value fields: label, read-only field, unit.
    QFont valueFont;
    // Fallback families for systems that lack the first one, so the CJK digits keep a similar
    // look.
    valueFont.setFamilies({"SimSun", "宋体", "NSimSun", "Noto Serif CJK SC", "Droid Sans Fallback"});
    valueFont.setPointSize(14);
    auto* values = new QGridLayout;
    values->setHorizontalSpacing(6);
    values->setVerticalSpacing(4);
    // One grid row for each field in enum order: label in column 0, value in column 1, unit in
    // column 2; the hardware text spans columns 1 and 2 and has no unit.
    for (int f = 0; f < FieldCount; ++f) {
        const FieldText& t = Fields[f];
        // The first caption may differ from the Simplified label and is replaced on the first
        // language switch.
        fieldLabels_[f] = new QLabel(utf8(t.firstCaption ? t.firstCaption : t.label.zhCN), this);
        fieldLabels_[f]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        reserveTextRoom(fieldLabels_[f], allTexts(t.label, t.firstCaption));
        fields_[f] = new QLineEdit(utf8(t.initial), this);
        fields_[f]->setReadOnly(true);
        fields_[f]->setFont(valueFont);
        fields_[f]->setMinimumWidth(f == HardwareInfoField ? 220 : 130);
        // Click focus keeps these read-only fields out of the Tab order, while a click still
        // allows selecting and copying.
        fields_[f]->setFocusPolicy(Qt::ClickFocus);
        fieldLabels_[f]->setBuddy(fields_[f]);
        values->addWidget(fieldLabels_[f], f, 0);
        if (f == HardwareInfoField) {
            values->addWidget(fields_[f], f, 1, 1, 2);
        } else {
            values->addWidget(fields_[f], f, 1);
            values->addWidget(new QLabel(utf8(t.unit), this), f, 2);
        }
    }
    // The empty row after the last field takes the spare height, so the fields stay packed at the
    // top.
    values->setRowStretch(FieldCount, 1);
    // The stale palette is the live one with the active and inactive text colour set to the
    // disabled colour, so old values look greyed while the field stays enabled and selectable.
    livePalette_ = fields_[0]->palette();
    stalePalette_ = livePalette_;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        stalePalette_.setColor(group, QPalette::Text, livePalette_.color(QPalette::Disabled, QPalette::Text));

    // Gauge and switches.
    gauge_ = new BatteryGauge(this);
    gauge_->setFixedSize(64, 150);
    gauge_->setBackgroundColour(QColor(200, 200, 200));
    // Full until the first refresh sets the real charge.
    gauge_->setLevel(100);

    chargeFetLabel_ = new QLabel(utf8(ChargeFet.zhCN), this);
    dischargeFetLabel_ = new QLabel(utf8(DischargeFet.zhCN), this);
    reserveTextRoom(chargeFetLabel_, allTexts(ChargeFet));
    reserveTextRoom(dischargeFetLabel_, allTexts(DischargeFet));
    chargeFet_ = new FetSwitch(this);
    dischargeFet_ = new FetSwitch(this);
    chargeFetLabel_->setBuddy(chargeFet_);
    dischargeFetLabel_->setBuddy(dischargeFet_);
    auto* switches = new QGridLayout;
    switches->addWidget(chargeFetLabel_, 0, 0, Qt::AlignRight);
    switches->addWidget(chargeFet_, 0, 1);
    switches->addWidget(dischargeFetLabel_, 1, 0, Qt::AlignRight);
    switches->addWidget(dischargeFet_, 1, 1);
    switches->setRowStretch(2, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(gauge_);
    top->addSpacing(12);
    top->addLayout(switches);
    top->addStretch(1);

    // Protection lamps in two columns: bits 0..7 left, 8..14 right.
    auto* lamps = new QGridLayout;
    lamps->setHorizontalSpacing(6);
    lamps->setVerticalSpacing(5);
    for (int bit = 0; bit < ProtectionLampCount; ++bit) {
        const LampText& t = Lamps[bit];
        lampLabels_[bit] = new QLabel(utf8(t.firstCaption ? t.firstCaption : t.label.zhCN), this);
        lampLabels_[bit]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        reserveTextRoom(lampLabels_[bit], allTexts(t.label, t.firstCaption));
        lamps_[bit] = new IndicatorLamp(this);
        lampLabels_[bit]->setBuddy(lamps_[bit]);
        // Bits 0..7 fill column pair 0-1 and bits 8..14 fill pair 3-4; e.g. bit 10 lands in row 2,
        // label in column 3, lamp in column 4. Column 2 stays empty as a 10 px gap and column 5
        // takes the spare width.
        const int row = bit % 8, column = (bit / 8) * 3;
        lamps->addWidget(lampLabels_[bit], row, column);
        lamps->addWidget(lamps_[bit], row, column + 1);
    }
    lamps->setColumnMinimumWidth(2, 10);
    lamps->setColumnStretch(5, 1);

    auto* right = new QVBoxLayout;
    right->addLayout(top);
    right->addSpacing(10);
    right->addLayout(lamps);
    right->addStretch(1);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(14);
    root->addWidget(table_);
    root->addLayout(values);
    // Stretch factor 1 gives any extra width to the gauge and lamps side, not to the table or
    // fields.
    root->addLayout(right, 1);
    setAccessibleTexts(language);
}

// Called by the constructor and by each language switch, so assistive technology reads names and
// on/off words in the current language.
void PackInfoPage::setAccessibleTexts(Language language)
{
    gauge_->setAccessibleName(utf8(GaugeName.text(language)));
    table_->setAccessibleName(utf8(CellTableName.text(language)));
    for (FetSwitch* fet : {chargeFet_, dischargeFet_})
        fet->setStateWords(utf8(FetOn.text(language)), utf8(FetOff.text(language)));
    for (IndicatorLamp* lamp : lamps_)
        lamp->setStateWords(utf8(LampOn.text(language)), utf8(LampOff.text(language)));
}

void PackInfoPage::setColumnLabels(Language language)
{
    QStringList labels;
    for (const Tri& column : Columns)
        labels << utf8(column.text(language));
    table_->setHorizontalHeaderLabels(labels);
}

// Shows `text` from its first character (a long text is not scrolled to its end) and leaves
// the field alone when the text is unchanged, so a reader's place in it stays put. The whole
// text is the tooltip, for a text longer than the field; an old value is greyed and says why.
void PackInfoPage::showValue(QLineEdit* field, const QString& text, const QString& staleNote)
{
    if (field->text() != text) {
        field->setText(text);
        field->setCursorPosition(0);
    }
    field->setToolTip(staleNote.isEmpty() ? text : text + QLatin1Char('\n') + staleNote);
    field->setAccessibleDescription(staleNote);
    // A value going from stale to live gets its normal colour back here; the tooltip and
    // description are rewritten on every call.
    field->setPalette(staleNote.isEmpty() ? livePalette_ : stalePalette_);
}

// Items are created lazily, centred, because a row reset in refresh drops them all. Text, tooltip,
// accessible description and colour are changed only when they differ, so repainting an unchanged
// table disturbs nothing.
void PackInfoPage::setCell(int row, int column, const QString& text, const QString& staleNote)
{
    QTableWidgetItem* item = table_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        table_->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
    if (item->toolTip() != staleNote) {
        item->setToolTip(staleNote);
        item->setData(Qt::AccessibleDescriptionRole, staleNote);
        if (staleNote.isEmpty())
            item->setData(Qt::ForegroundRole, QVariant());
        else
            item->setForeground(stalePalette_.color(QPalette::Active, QPalette::Text));
    }
}

// A fresh part gets an empty note. A part never read gets the never-read text. Otherwise the note
// gives the clock time of the last read and its age.
QString PackInfoPage::staleNote(const PackStatus& s, StatusPart part, const std::array<LinkFailure, StatusPartCount>& failures,
                                std::uint32_t nowTick) const
{
    const PartReading& reading = s.part(part);
    if (reading.fresh)
        return {};
    const std::string why = partFailureText(part, failures[static_cast<std::size_t>(part)], language_);
    if (!reading.everRead)
        return QString::fromStdString(fillText(NeverReadTip, language_, why));
    // Unsigned subtraction keeps the age right even when the 32-bit tick count has wrapped between
    // the read and now.
    const std::uint32_t ageMs = nowTick - reading.tick;
    // Wall-clock time of the read is now minus its age, e.g. an age of 90000 ms at 12:00:00 gives
    // "11:58:30".
    const QString at = QDateTime::currentDateTime().addMSecs(-static_cast<qint64>(ageMs)).toString(QStringLiteral("HH:mm:ss"));
    // The age is rounded to whole seconds: 2499 ms shows 2 and 2500 ms shows 3.
    return QString::fromStdString(
        fillText(StaleTip, language_, why, at.toStdString(), std::to_string((ageMs + 500) / 1000)));
}

void PackInfoPage::refresh(const PackStatus& s, const std::array<LinkFailure, StatusPartCount>& failures,
                           std::uint32_t nowTick)
{
    const std::size_t cells = shownCellCount(s);
    const std::size_t sensors = shownTemperatureCount(s);
    const QString basicNote = staleNote(s, StatusPart::BasicInfo, failures, nowTick);
    const QString cellNote = staleNote(s, StatusPart::CellVoltages, failures, nowTick);
    const QString hardwareNote = staleNote(s, StatusPart::HardwareVersion, failures, nowTick);
    const bool basicKnown = s.part(StatusPart::BasicInfo).everRead;
    // Until basic information has been read once, every value taken from it shows empty rather
    // than a zero that was never reported.
    auto basicValue = [&](const QString& text) { return basicKnown ? text : QString(); };

    // The pack voltage is in 10 mV units, e.g. 5230 shows "52.30"; the current uses the same
    // scale.
    showValue(fields_[TotalVoltageField], basicValue(fixed(s.totalVoltage * 0.01, 2)), basicNote);
    showValue(fields_[CurrentField], basicValue(fixed(signedCurrent(s) * 0.01, 2)), basicNote);
    showValue(fields_[RemainingCapacityField], basicValue(QString::fromStdString(formatCapacity(s.remainingCapacity))), basicNote);
    showValue(fields_[NominalCapacityField], basicValue(QString::fromStdString(formatCapacity(s.nominalCapacity))), basicNote);
    showValue(fields_[CycleCountField], basicValue(QString::number(s.cycleCount)), basicNote);
    showValue(fields_[SoftwareVersionField], basicValue(QString::fromStdString(formatSoftwareVersion(s.softwareVersion))), basicNote);
    showValue(fields_[ProductionDateField], basicValue(QString::fromStdString(formatProductionDate(s.productionDate))), basicNote);

    gauge_->setLevel(s.stateOfCharge); // a value above 100 is ignored by the gauge
    gauge_->setStaleNote(basicNote);

    // The board's text is GBK; a NUL ends it.
    std::string hardware = hardwareVersionText(s);
    // find returns npos when there is no NUL, so min keeps the whole text; "ABC\0\0" becomes
    // "ABC".
    hardware.resize(std::min(hardware.size(), hardware.find('\0')));
    showValue(fields_[HardwareInfoField], QString::fromStdString(Gbk::toUtf8(hardware)), hardwareNote);

    // The rows are rebuilt when either count changes, so a row past the new sensor count cannot
    // keep an old temperature. Clearing to zero first drops every item and its tooltip before the
    // new rows are made.
    if (cells != cachedCells_ || sensors != cachedSensors_) {
        cachedCells_ = cells;
        cachedSensors_ = sensors;
        table_->setRowCount(0);
        table_->setRowCount(static_cast<int>(cells));
    }
    const bool cellsKnown = s.part(StatusPart::CellVoltages).everRead;
    for (std::size_t i = 0; i < cells; ++i) {
        const int row = static_cast<int>(i);
        setCell(row, 0, QString::number(row + 1));
        // A cell the reply did not deliver keeps an older value: old, though its request answered.
        const QString note = cellFresh(s, i) || !cellNote.isEmpty() ? cellNote : utf8(CellNotDelivered.text(language_));
        // Cell voltages are in millivolts, e.g. 3312 shows "3.312".
        setCell(row, 1, cellsKnown ? fixed(s.cellVoltages[i] * 0.001, 3) : QString(), note);
        // Bit i of the balance flags marks cell i as balancing.
        setCell(row, 2, basicKnown && (s.balanceFlags >> i & 1u) ? utf8(BalanceOn) : QString(), basicNote);
    }
    // A sensor without a row (more sensors than cells) is not shown.
    for (std::size_t j = 0; j < sensors && j < cells; ++j)
        setCell(static_cast<int>(j), 3, QString::fromStdString(formatTemperature(s.temperatures[j])),
                temperatureFresh(s, j) ? QString() : basicNote);

    // Highest, lowest and spread of the cells this cycle read (of the old values, greyed, when
    // the cell request failed).
    std::uint16_t highest = 0, lowest = 0;
    std::size_t read = 0;
    // When the cell request answered, only the cells it delivered count; when it failed, all the
    // old values count, and the fields are greyed. The first counted cell seeds both extremes.
    // E.g. 3300, an undelivered cell and 3280 give highest 3300, lowest 3280 and a spread of 20
    // mV.
    for (std::size_t i = 0; i < cells; ++i) {
        if (cellNote.isEmpty() && !cellFresh(s, i))
            continue;
        highest = read ? std::max(highest, s.cellVoltages[i]) : s.cellVoltages[i];
        lowest = read ? std::min(lowest, s.cellVoltages[i]) : s.cellVoltages[i];
        ++read;
    }
    // A reply that delivered none of the shown cells leaves max, min and spread empty rather than
    // showing zeros.
    const bool spreadKnown = cellsKnown && read > 0;
    showValue(fields_[MaxCellField], spreadKnown ? fixed(highest * 0.001, 3) : QString(), cellNote);
    showValue(fields_[MinCellField], spreadKnown ? fixed(lowest * 0.001, 3) : QString(), cellNote);
    showValue(fields_[DiffVoltageField], spreadKnown ? QString::number(highest - lowest) : QString(), cellNote);
    // The average comes from the pack voltage, not from the cells; with no cells there is none.
    const std::uint32_t averageMv = s.cellCount ? s.totalVoltage * 10 / s.cellCount : 0;
    showValue(fields_[AverageCellField], basicValue(fixed(averageMv * 0.001, 3)), basicNote);

    chargeFet_->setOn(s.fetFlags & ChargeFetOn);
    dischargeFet_->setOn(s.fetFlags & DischargeFetOn);
    chargeFet_->setStaleNote(basicNote);
    dischargeFet_->setStaleNote(basicNote);
    // Lamp n is lit by bit n of the protection flags; all lamps share the basic-information note.
    for (int bit = 0; bit < ProtectionLampCount; ++bit) {
        lamps_[bit]->setLit(s.protectionFlags >> bit & 1u);
        lamps_[bit]->setStaleNote(basicNote);
    }
}

// Stores the language first, so notes built by later refreshes use it; notes and texts already
// shown stay in the old language until the next refresh. First captions are not shown again.
void PackInfoPage::applyLanguageTexts(Language language)
{
    language_ = language;
    setColumnLabels(language);
    for (int f = 0; f < FieldCount; ++f)
        fieldLabels_[f]->setText(utf8(Fields[f].label.text(language)));
    chargeFetLabel_->setText(utf8(ChargeFet.text(language)));
    dischargeFetLabel_->setText(utf8(DischargeFet.text(language)));
    for (int bit = 0; bit < ProtectionLampCount; ++bit)
        lampLabels_[bit]->setText(utf8(Lamps[bit].label.text(language)));
    setAccessibleTexts(language);
}

// An index outside 0..14 gives false rather than reading past the array.
bool PackInfoPage::lampLit(int bit) const
{
    return bit >= 0 && bit < ProtectionLampCount && lamps_[bit]->isLit();
}

bool PackInfoPage::chargeFetOn() const
{
    return chargeFet_->isOn();
}

bool PackInfoPage::dischargeFetOn() const
{
    return dischargeFet_->isOn();
}

void PackInfoPage::keyPressEvent(QKeyEvent* event)
{
    // Only a key that swallowEnterAndEscape does not take goes on to the default handling.
    if (!swallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}

} // namespace kvtt
