/*
 * The Qt parameter page: it builds the grouped controls, keeps their values in values_ (a
 * PageValues), and runs four operations: reading from the board, writing through
 * WriteProgressDialog, saving to a .fig file and opening one. Each line edit is an Edit entry in
 * edits_ that holds its key, its parse kind and a member pointer into PageValues.
 * pageValuesToControls fills the controls from values_; controlsToPageValues parses them back and
 * stops at the first refused entry, and kvtt::collectParameters then checks the rules and fills
 * set_. While a read is waiting for the link or running, each operation returns at once. The read
 * worker sends its progress and result back to the GUI thread as queued calls.
 */
#include "params/ParameterPage.h"
#include "widgets/FileFolder.h"

#include "common/Version.h"
#include "widgets/PageContext.h"
#include "common/Gbk.h"
#include "params/ParameterFile.h"
#include "params/ParameterTexts.h"
#include "params/WriteProgressDialog.h"
#include "protocol/FailureAdvice.h"
#include "widgets/PortNote.h"
#include "widgets/KeyGuard.h"
#include "widgets/LinkRequest.h"
#include "widgets/Mnemonic.h"
#include "widgets/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <tuple>

namespace kvtt {

namespace {

// Converts UTF-8 texts from the label and message tables to QString.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// How an edit's text becomes its page value.
enum EditKind : int {
    Digits,  // digits only; an unsigned whole number
    Whole,   // any text; an unsigned whole number (cycle count, serial number, month, day)
    Signed,  // any text; a signed whole number (the under-temperatures)
    Tenths,  // any text, kept as text (one decimal, checked by the rules)
    Text,    // any text, kept as the board's bytes
    Counter, // read only
};

// Messages in the three page languages; fill replaces %1, %2 and %3 with the field name and range
// bounds.
const Tri NotWhole{"%1：请输入一个整数。", "%1：請輸入一個整數。", "%1: please enter a whole number."};
const Tri OutOfRange{"%1：请输入%2到%3之间的整数。", "%1：請輸入%2到%3之間的整數。",
                     "%1: please enter a whole number from %2 to %3."};
const Tri NotGbk{"%1含有板子无法保存的字符（不能用GBK编码）。\n请确认！", "%1含有板子無法保存的字符（不能用GBK編碼）。\n請確認！",
                 "%1 holds characters the board cannot keep (not in GBK). \n please confirm!"};
const Tri OpenedWithFindings{"文件已导入，但请注意：", "文件已導入，但請注意：", "The file was loaded, but note:"};
const Tri DateYear{"生产日期（年）", "生產日期（年）", "Production date (year)"};
const Tri DateMonth{"生产日期（月）", "生產日期（月）", "Production date (month)"};
const Tri DateDay{"生产日期（日）", "生產日期（日）", "Production date (day)"};
const Tri ReadProgress{"读取进度", "讀取進度", "Read progress"};
const Tri ReadingParameters{"正在读取参数…", "正在讀取參數…", "Reading the parameters …"};

// Access keys (the same letter in every language; the main window's row keeps C, S, T, U,
// H, D and E): the four buttons, the group frames in the order they are made (Alt + the key
// moves into the group; the counters' group has nothing to move to), the doubling box.
constexpr char ReadKey = 'R', WriteKey = 'W', SaveFileKey = 'V', OpenFileKey = 'O', DoublingKey = 'G';
// Indexed in the order groups_ is filled: basic, advanced, function, NTC, balance, counters,
// other, capacity. A 0 entry gives that group a plain title with no access key, so a new or
// reordered group must be matched here.
constexpr char GroupKeys[] = {'B', 'A', 'F', 'N', 'L', 0, 'M', 'P'};

// The key must be one fieldLabel knows, because its result is used without a check.
const Tri& labelOf(const char* key)
{
    return fieldLabel(key)->label;
}

// Example: OutOfRange with the name of the month edit, "1" and "12" gives the English text
// "...please enter a whole number from 1 to 12.".
QString fill(const Tri& pattern, Language language, const QString& a, const QString& b = {}, const QString& c = {})
{
    return utf8(pattern.text(language)).replace("%1", a).replace("%2", b).replace("%3", c);
}

// Runs a modal save dialog with the proposed name already selected and "fig" added when no suffix
// is typed; returns an empty string when the dialog is cancelled, which saveFile treats as
// stopping.
QString defaultSaveChooser(QWidget* parent, const QString& proposedName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({"Data files(*.fig)", "All files(*.*)"});
    dialog.setDefaultSuffix("fig");
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Same as the save chooser, but it starts in the given folder and accepts only an existing file.
QString defaultOpenChooser(QWidget* parent, const QString& folder)
{
    QFileDialog dialog(parent);
    dialog.setDirectory(folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({"Data files(*.fig)", "All files(*.*)"});
    dialog.setDefaultSuffix("fig");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Parses a whole number the way the page takes it: blanks around it allowed, a sign only
// where negative values are meant, nothing else.
bool parseWhole(const QString& text, bool allowSign, std::int64_t low, std::int64_t high, std::int64_t& value)
{
    // Blanks around the number are dropped first, so " 42 " is read as 42.
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (allowSign && i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    // An empty text, or a sign with nothing after it, is not a number.
    if (i == t.size())
        return false;
    std::int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (t[i].unicode() - '0');
        // Stopping above 2^33 keeps v far from overflowing int64, and that bound is above every
        // range the page asks for, so the low/high check below still decides.
        if (v > (std::int64_t{1} << 33))
            return false;
    }
    // Example: " -5 " with a sign allowed gives -5; "+5" with no sign allowed fails at the '+',
    // which is not a digit.
    value = negative ? -v : v;
    return value >= low && value <= high;
}

} // namespace

// One line edit and how its text maps to values_. Digits and Whole use whole, Signed uses whole32,
// Tenths and Text use text, and Counter uses counterIndex into counts. The member pointers come
// from Bindings, so every edit that is not a Counter needs its key there.
struct ParameterPage::Edit {
    QLineEdit* edit = nullptr;
    const char* key = "";
    EditKind kind = Digits;
    Tri name{};
    std::uint32_t PageValues::*whole = nullptr;
    std::int32_t PageValues::*whole32 = nullptr;
    std::string PageValues::*text = nullptr;
    int textIndex = -1;   // the board text (0..2)
    int counterIndex = -1;
    // Only the month edit (1..12) and the day edit (1..31) narrow this range; every other
    // whole-number edit accepts the full uint32 range.
    std::uint32_t low = 0; // the range the exchange accepts (month and day)
    std::uint32_t high = std::numeric_limits<std::uint32_t>::max();
};

namespace {

// The page values behind the edits, by key.
struct Binding {
    const char* key;
    std::uint32_t PageValues::*whole;
    std::int32_t PageValues::*whole32;
    std::string PageValues::*text;
};

// U, S and T build a Binding for an unsigned, signed or text member, using the member's own name
// as the key.
#define U(name) {#name, &PageValues::name, nullptr, nullptr}
#define S(name) {#name, nullptr, &PageValues::name, nullptr}
#define T(name) {#name, nullptr, nullptr, &PageValues::name}
const Binding Bindings[] = {
    U(CellOverVoltage), U(CellOVRelease), U(CellOVDelay), U(CellUnderVoltage), U(CellUVRelease), U(CellUVDelay),
    U(PackOverVoltage), U(PackOVRelease), U(PackOVDelay), U(PackUnderVoltage), U(PackUVRelease), U(PackUVDelay),
    U(ChgOverTemp), U(ChgOTRelease), U(ChgOTDelay), S(ChgLowTemp), S(ChgUTRelease), U(ChgUTDelay),
    U(DisOverTemp), U(DsgOTRelease), U(DsgOTDelay), S(DisLowTemp), S(DsgUTRelease), U(DsgUTDelay),
    U(OverChargeCurrent), U(ChgOCRDelay), U(ChgOCDelay), U(OverDisCurrent), U(DsgOCRDelay), U(DsgOCDelay),
    U(HardCellOverVoltage), U(HardCellUnderVoltage), U(BalanceStartVoltage), U(BalanceWindow),
    T(SenseResistor), U(CycleCount), U(SerialNumber), T(ManufacturerName), T(DeviceName), T(BarCode),
    {"year", &PageValues::year, nullptr, nullptr}, {"month", &PageValues::month, nullptr, nullptr},
    {"day", &PageValues::day, nullptr, nullptr},
    U(DesignCapacity), U(CycleCapacity), U(FullChargeVol), U(ChargeEndVol), T(DischargingRate),
    U(VoltageCap80), U(VoltageCap60), U(VoltageCap40), U(VoltageCap20), U(fet_ctrl_time_set), U(led_disp_time_set),
};
#undef U
#undef S
#undef T

// Linear search over Bindings; returns null for a key that is not in it.
const Binding* bindingOf(const char* key)
{
    for (const auto& b : Bindings)
        if (std::string_view(b.key) == key)
            return &b;
    return nullptr;
}

// The index matches the order of AllTextFields and is also used to index shownTexts_; -1 means the
// key is not a board text, so Text edits rely on finding their key here.
int textIndexOf(std::string_view key)
{
    for (std::size_t i = 0; i < AllTextFields.size(); ++i)
        if (key == textFieldKey(AllTextFields[i]))
            return static_cast<int>(i);
    return -1;
}

// One row of the basic protection group: value, release and delay.
struct BasicRow {
    const char* value;
    const char* release;
    const char* delay;
    const char* unit;         // of the value (and of the release, except for currents)
    const Tri* releaseLabel;
    bool signedValues;
};

// The two current rows use the ReleaseTime label: their middle field is a release delay in
// seconds, not a value in the row's unit.
const BasicRow BasicRows[] = {
    {"CellOverVoltage", "CellOVRelease", "CellOVDelay", "mV", &ParameterLabels::ReleaseVoltage, false},
    {"CellUnderVoltage", "CellUVRelease", "CellUVDelay", "mV", &ParameterLabels::ReleaseVoltage, false},
    {"PackOverVoltage", "PackOVRelease", "PackOVDelay", "mV", &ParameterLabels::ReleaseVoltage, false},
    {"PackUnderVoltage", "PackUVRelease", "PackUVDelay", "mV", &ParameterLabels::ReleaseVoltage, false},
    {"ChgOverTemp", "ChgOTRelease", "ChgOTDelay", "C", &ParameterLabels::ReleaseTemperature, false},
    {"ChgLowTemp", "ChgUTRelease", "ChgUTDelay", "C", &ParameterLabels::ReleaseTemperature, true},
    {"DisOverTemp", "DsgOTRelease", "DsgOTDelay", "C", &ParameterLabels::ReleaseTemperature, false},
    {"DisLowTemp", "DsgUTRelease", "DsgUTDelay", "C", &ParameterLabels::ReleaseTemperature, true},
    {"OverChargeCurrent", "ChgOCRDelay", "ChgOCDelay", "mA", &ParameterLabels::ReleaseTime, false},
    {"OverDisCurrent", "DsgOCRDelay", "DsgOCDelay", "mA", &ParameterLabels::ReleaseTime, false},
};

// Check box order in the function group (bits of `BatteryConfig`).
constexpr int FunctionOrder[BatteryConfigBitCount] = {SWITCH_EN, LOAD_DET, RTC, CHG_BAL, LED_EN,
                                                      LED_NUM,   BAL_EN,   NO_LIMIT, CHG_EN};
constexpr const char* FunctionNames[BatteryConfigBitCount] = {"SWITCH_EN", "LOAD_DET", "BAL_EN",   "CHG_BAL", "LED_EN",
                                                              "LED_NUM",   "RTC",      "NO_LIMIT", "CHG_EN"};

// Entry i shows values[i], so the box's current index is the same as the list index stored in
// PageValues.
template <std::size_t N>
QComboBox* makeList(QWidget* parent, const char* name, const std::array<std::uint32_t, N>& values)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (auto v : values)
        box->addItem(QString::number(v));
    return box;
}

QGridLayout* gridIn(QGroupBox* group)
{
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    return grid;
}

} // namespace

ParameterPage::ParameterPage(PageContext& context, Prompter& prompter, QWidget* parent, Clock& waitClock)
    : QWidget(parent), context_(context), prompter_(prompter), waitClock_(waitClock),
      chooseSaveFile_(defaultSaveChooser), chooseOpenFile_(defaultOpenChooser)
{
    // The link request handles waiting for the shared link; its claim callback, set in read,
    // starts the worker.
    link_ = new LinkRequest(context_, prompter_, this, waitClock_);
    connect(link_, &LinkRequest::finished, this, [this](bool ran) {
        // Gave up waiting: the busy message has been shown.
        if (!ran) {
            // When ran is false no worker started, so nothing else would re-enable the buttons or
            // report the end of the read.
            setButtonsEnabled(true);
            emit readFinished(false);
        }
    });

    // The controls must exist before the width pass and pageValuesToControls below can use
    // labels_, edits_ and the lists.
    buildControls();
    // Every label and button takes the room of its longest text in any language, so that the
    // page keeps one size (and the window one layout) whatever the language.
    auto widest = [](auto* widget, const QStringList& texts) {
        // Sets each language's text in turn and keeps the widest size hint; the widget is left
        // holding the last text until applyLanguageTexts runs.
        int width = 0;
        for (const QString& t : texts) {
            widget->setText(t);
            width = std::max(width, widget->sizeHint().width());
        }
        widget->setMinimumWidth(width);
    };
    for (auto& [label, text] : labels_)
        widest(label, QStringList{utf8(text.zhCN), utf8(text.zhTW), utf8(text.en)});
    const std::tuple<QPushButton*, Tri, char> buttons[] = {{readButton_, ParameterLabels::ReadButton, ReadKey},
                                                           {writeButton_, ParameterLabels::WriteButton, WriteKey},
                                                           {saveButton_, ParameterLabels::SaveFileButton, SaveFileKey},
                                                           {openButton_, ParameterLabels::OpenFileButton, OpenFileKey}};
    // accessKeyTexts gives the button's text with its access key in each language, so the measured
    // width includes the key marking.
    for (const auto& [button, text, key] : buttons)
        widest(button, accessKeyTexts(text, QLatin1Char(key)));

    // Initialisation: today's date, the default list entries, only LOAD_DET, then the
    // controls from the page values.
    values_ = defaultPageValues();
    // Fills the controls and shownTexts_ from the defaults before the page is shown.
    pageValuesToControls();
    // Called last because the width pass above left the English texts on the labels and buttons.
    applyLanguageTexts(context_.language);
}

ParameterPage::~ParameterPage()
{
    // A claim that is still waiting is cancelled before the page goes away.
    link_->cancel();
    // The read reports to this page and drives its bar: let it end first (when the window
    // closes, workers have been asked to stop, so this is brief).
    if (readRunning_)
        context_.lastWorker.join();
}

QLabel* ParameterPage::addLabel(const Tri& text)
{
    // Starts with the simplified Chinese text; labels_ keeps the Tri so the width pass and
    // applyLanguageTexts can set the text again.
    auto* label = new QLabel(utf8(text.zhCN), this);
    labels_.emplace_back(label, text);
    return label;
}

QLineEdit* ParameterPage::addEdit(const char* key, const Tri& name, int kind)
{
    auto e = std::make_unique<Edit>();
    e->edit = new QLineEdit(this);
    e->edit->setObjectName(key);
    e->edit->setAlignment(Qt::AlignCenter);
    e->key = key;
    // The kind arrives as an int and is cast back; the callers pass EditKind values.
    e->kind = static_cast<EditKind>(kind);
    e->name = name;
    if (const Binding* b = bindingOf(key)) {
        e->whole = b->whole;
        e->whole32 = b->whole32;
        e->text = b->text;
    }
    e->textIndex = kind == Text ? textIndexOf(key) : -1;
    const QFontMetrics fm(e->edit->font());
    const int digitWidth = fm.horizontalAdvance(QLatin1Char('0'));
    // Digits gets a validator that allows only digit characters (an empty text is still allowed
    // and refused later), then falls through to share the number width.
    switch (e->kind) {
    case Digits:
        e->edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e->edit));
        [[fallthrough]];
    case Whole:
    case Signed:
    case Tenths:
        e->edit->setFixedWidth(digitWidth * 6 + 14);
        break;
    case Counter:
        e->edit->setReadOnly(true);
        // Read-only counters take focus only by click, so Tab skips them.
        e->edit->setFocusPolicy(Qt::ClickFocus);
        e->edit->setFixedWidth(digitWidth * 5 + 14);
        break;
    case Text:
        // Room for the most the board keeps: 31 bytes (31 digits, or 15 Chinese characters).
        e->edit->setMinimumWidth(digitWidth * static_cast<int>(MaxParameterTextBytes) + 14);
        break;
    }
    QLineEdit* edit = e->edit;
    edits_.push_back(std::move(e));
    return edit;
}

// The order of the addEdit calls sets the order of edits_, which is the order in which
// controlsToPageValues refuses entries; the order of groups_ must match GroupKeys.
void ParameterPage::buildControls()
{
    using namespace ParameterLabels;
    const QFontMetrics fm(font());
    // Width of four digits plus a margin, used for delays and for the date parts.
    const int shortWidth = fm.horizontalAdvance(QLatin1Char('0')) * 4 + 14;

    // Left column: the four buttons and the read's bar.
    readButton_ = new QPushButton(this);
    writeButton_ = new QPushButton(this);
    saveButton_ = new QPushButton(this);
    openButton_ = new QPushButton(this);
    readButton_->setObjectName("read");
    writeButton_->setObjectName("write");
    saveButton_->setObjectName("saveFile");
    openButton_->setObjectName("openFile");
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    for (QPushButton* b : {readButton_, writeButton_, saveButton_, openButton_}) {
        // Turned off so no button becomes the default button that Enter would press.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(readButton_, &QPushButton::clicked, this, &ParameterPage::read);
    connect(writeButton_, &QPushButton::clicked, this, &ParameterPage::write);
    connect(saveButton_, &QPushButton::clicked, this, &ParameterPage::saveFile);
    connect(openButton_, &QPushButton::clicked, this, &ParameterPage::openFile);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("readProgress");
    bar_->setOrientation(Qt::Vertical);
    // The read's progress is posted in this range; startReadWorker sets it again for each read.
    bar_->setRange(0, ParameterProgressRange);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(22);
    buttons->addSpacing(8);
    buttons->addWidget(bar_, 1, Qt::AlignHCenter);

    // Basic protection: ten rows of value, release and delay.
    auto* basic = new QGroupBox(this);
    groups_.emplace_back(basic, BasicProtection);
    auto* basicGrid = gridIn(basic);
    basicGrid->setHorizontalSpacing(3);
    int row = 0;
    for (const BasicRow& r : BasicRows) {
        // Current rows are recognised by their release label; their release column shows the unit
        // "S" instead of mA.
        const bool current = r.releaseLabel == &ReleaseTime;
        QLabel* valueLabel = addLabel(labelOf(r.value));
        QLineEdit* value = addEdit(r.value, labelOf(r.value), r.signedValues ? Signed : Digits);
        QLabel* releaseLabel = addLabel(*r.releaseLabel);
        QLineEdit* release = addEdit(r.release, labelOf(r.release), r.signedValues ? Signed : Digits);
        QLabel* delayLabel = addLabel(Delay);
        QLineEdit* delay = addEdit(r.delay, labelOf(r.delay), Digits);
        // Delays are short numbers, so their edit is narrower than the value edits.
        delay->setFixedWidth(shortWidth);
        // The buddy lets the label's access key move focus into the edit.
        valueLabel->setBuddy(value);
        releaseLabel->setBuddy(release);
        delayLabel->setBuddy(delay);
        basicGrid->addWidget(valueLabel, row, 0);
        basicGrid->addWidget(value, row, 1);
        basicGrid->addWidget(new QLabel(utf8(r.unit), this), row, 2);
        basicGrid->addWidget(releaseLabel, row, 3);
        basicGrid->addWidget(release, row, 4);
        basicGrid->addWidget(new QLabel(utf8(current ? "S" : r.unit), this), row, 5);
        basicGrid->addWidget(delayLabel, row, 6);
        basicGrid->addWidget(delay, row, 7);
        basicGrid->addWidget(new QLabel("S", this), row, 8);
        ++row;
    }
    // Keeps the unit columns wide enough for "mV" even on rows that show a shorter unit.
    basicGrid->setColumnMinimumWidth(2, fm.horizontalAdvance("mV") + 4);
    basicGrid->setColumnMinimumWidth(5, fm.horizontalAdvance("mV") + 4);
    // Placed between the basic and advanced groups in column one below.
    doubling_ = new QCheckBox(this);
    doubling_->setObjectName("doubling");

    // Advanced protection: the hardware lists and limits, two per row.
    auto* advanced = new QGroupBox(this);
    groups_.emplace_back(advanced, AdvancedProtection);
    auto* advancedGrid = gridIn(advanced);
    overCurrent2_ = makeList(this, "overCurrent2", ParameterLists::OverCurrent2Mv);
    overCurrent2Delay_ = makeList(this, "overCurrent2Delay", ParameterLists::OverCurrent2DelayMs);
    shortCircuit_ = makeList(this, "shortCircuit", ParameterLists::ShortCircuitMv);
    shortCircuitDelay_ = makeList(this, "shortCircuitDelay", ParameterLists::ShortCircuitDelayUs);
    overVoltageDelay_ = makeList(this, "overVoltageDelay", ParameterLists::OverVoltageDelayS);
    underVoltageDelay_ = makeList(this, "underVoltageDelay", ParameterLists::UnderVoltageDelayS);
    // Entry i shows i, so the index and the release time shown are the same, 0 to 199.
    scRelease_ = new QComboBox(this);
    scRelease_->setObjectName("scRelease");
    for (int i = 0; i < ParameterLists::ScReleaseCount; ++i)
        scRelease_->addItem(QString::number(i));
    scRelease_->setMaxVisibleItems(16);
    // Column c uses grid columns c*4 to c*4+2; column 3 stays empty as a gap (its minimum width is
    // set below).
    auto placeAdvanced = [&](int r, int c, const Tri& label, QWidget* control, const char* unit) {
        QLabel* l = addLabel(label);
        l->setBuddy(control);
        advancedGrid->addWidget(l, r, c * 4);
        advancedGrid->addWidget(control, r, c * 4 + 1);
        advancedGrid->addWidget(new QLabel(utf8(unit), this), r, c * 4 + 2);
    };
    placeAdvanced(0, 0, OverCurrent2, overCurrent2_, "mV");
    placeAdvanced(0, 1, OverCurrent2Delay, overCurrent2Delay_, "mS");
    placeAdvanced(1, 0, ParameterLabels::ShortCircuit, shortCircuit_, "mV");
    placeAdvanced(1, 1, ShortCircuitDelay, shortCircuitDelay_, "uS");
    placeAdvanced(2, 0, labelOf("HardCellOverVoltage"),
                  addEdit("HardCellOverVoltage", labelOf("HardCellOverVoltage"), Digits), "mV");
    placeAdvanced(2, 1, OverVoltageDelay, overVoltageDelay_, "S");
    placeAdvanced(3, 0, labelOf("HardCellUnderVoltage"),
                  addEdit("HardCellUnderVoltage", labelOf("HardCellUnderVoltage"), Digits), "mV");
    placeAdvanced(3, 1, UnderVoltageDelay, underVoltageDelay_, "S");
    placeAdvanced(4, 0, labelOf("SCReleaseTime"), scRelease_, "S");
    advancedGrid->setColumnMinimumWidth(3, 8);

    auto* column1 = new QVBoxLayout;
    column1->setSpacing(4);
    column1->addWidget(basic);
    column1->addWidget(doubling_);
    column1->addWidget(advanced);
    column1->addStretch(1);

    // Function configuration: the nine `BatteryConfig` boxes, three to a row.
    auto* function = new QGroupBox(this);
    groups_.emplace_back(function, FunctionConfiguration);
    auto* functionGrid = gridIn(function);
    // i is the grid position (three to a row) and bitNumber is the bit the box stands for;
    // functions_ is filled by bit so reading and writing need no mapping.
    for (int i = 0; i < BatteryConfigBitCount; ++i) {
        const int bitNumber = FunctionOrder[i];
        auto* box = new QCheckBox(utf8(FunctionBoxes[bitNumber]), this);
        box->setObjectName(FunctionNames[bitNumber]);
        functions_[static_cast<std::size_t>(bitNumber)] = box;
        functionGrid->addWidget(box, i / 3, i % 3);
    }
    // NTC configuration: two rows of four.
    auto* ntc = new QGroupBox(this);
    groups_.emplace_back(ntc, NtcConfiguration);
    auto* ntcGrid = gridIn(ntc);
    for (int i = 0; i < NtcCount; ++i) {
        // The object name is the same as the shown text, NTC1 to NTC8.
        auto* box = new QCheckBox(QString("NTC%1").arg(i + 1), this);
        box->setObjectName(box->text());
        ntc_[static_cast<std::size_t>(i)] = box;
        ntcGrid->addWidget(box, i / 4, i % 4);
    }
    // Balance.
    auto* balance = new QGroupBox(this);
    groups_.emplace_back(balance, BalanceConfiguration);
    auto* balanceGrid = gridIn(balance);
    row = 0;
    for (const char* key : {"BalanceStartVoltage", "BalanceWindow"}) {
        QLabel* l = addLabel(labelOf(key));
        QLineEdit* e = addEdit(key, labelOf(key), Digits);
        l->setBuddy(e);
        balanceGrid->addWidget(l, row, 0);
        balanceGrid->addWidget(e, row, 1);
        balanceGrid->addWidget(new QLabel("mV", this), row, 2);
        ++row;
    }
    balanceGrid->setColumnStretch(3, 1);
    // Protection counters: read only, two to a row.
    auto* counts = new QGroupBox(this);
    groups_.emplace_back(counts, ProtectionCount);
    auto* countGrid = gridIn(counts);
    for (std::size_t i = 0; i < ProtectionCountCount; ++i) {
        const std::string key = "count" + std::to_string(i);
        QLabel* l = addLabel(Counters[i]);
        // The edit keeps a pointer to its key: the names live as long as the page.
        static const std::array<std::string, ProtectionCountCount> keys = [] {
            std::array<std::string, ProtectionCountCount> k;
            for (std::size_t j = 0; j < k.size(); ++j)
                k[j] = "count" + std::to_string(j);
            return k;
        }();
        QLineEdit* e = addEdit(keys[i].c_str(), Counters[i], Counter);
        // Set through edits_.back() because addEdit has just appended this edit;
        // pageValuesToControls needs it to find the counter value.
        edits_.back()->counterIndex = static_cast<int>(i);
        counters_[i] = e;
        l->setBuddy(e);
        // Two counters per row: pair i goes to columns 0-1 or 3-4, and column 2 stays empty as a
        // gap.
        const int r = static_cast<int>(i / 2), c = static_cast<int>(i % 2) * 3;
        countGrid->addWidget(l, r, c);
        countGrid->addWidget(e, r, c + 1);
    }
    countGrid->setColumnMinimumWidth(2, 8);

    auto* column2 = new QVBoxLayout;
    column2->setSpacing(4);
    column2->addWidget(function);
    column2->addWidget(ntc);
    column2->addWidget(balance);
    column2->addWidget(counts);
    column2->addStretch(1);

    // Other information.
    auto* other = new QGroupBox(this);
    groups_.emplace_back(other, OtherInformation);
    auto* otherGrid = gridIn(other);
    row = 0;
    // Places the label and a cell holding the control, an optional unit and a stretch; an empty
    // unit adds no label.
    auto otherRow = [&](const char* key, QWidget* control, const char* unit = "") {
        QLabel* l = addLabel(labelOf(key));
        l->setBuddy(control);
        auto* cell = new QHBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(control);
        if (*unit)
            cell->addWidget(new QLabel(utf8(unit), this));
        cell->addStretch(1);
        otherGrid->addWidget(l, row, 0);
        otherGrid->addLayout(cell, row, 1, 1, 2);
        ++row;
    };
    otherRow("SenseResistor", addEdit("SenseResistor", labelOf("SenseResistor"), Tenths), "mR");
    // Entry i shows i + 3 cells, so 28 entries list 3 to 30.
    packNumber_ = new QComboBox(this);
    packNumber_->setObjectName("packNumber");
    for (int i = 0; i < ParameterLists::PackNumberCount; ++i)
        packNumber_->addItem(QString::number(i + ParameterLists::FirstPackNumber));
    packNumber_->setMaxVisibleItems(16);
    otherRow("PackNum", packNumber_);
    otherRow("CycleCount", addEdit("CycleCount", labelOf("CycleCount"), Whole));
    otherRow("SerialNumber", addEdit("SerialNumber", labelOf("SerialNumber"), Whole));
    for (const char* key : {"ManufacturerName", "DeviceName"}) {
        QLabel* l = addLabel(labelOf(key));
        QLineEdit* e = addEdit(key, labelOf(key), Text);
        l->setBuddy(e);
        otherGrid->addWidget(l, row, 0);
        otherGrid->addWidget(e, row, 1, 1, 2);
        ++row;
    }
    {
        QLabel* l = addLabel(labelOf("ManufactureDate"));
        QLineEdit* year = addEdit("year", DateYear, Digits);
        QLineEdit* month = addEdit("month", DateMonth, Whole);
        // edits_.back() is the month edit just added; its range makes editToValue refuse 0 or 13.
        edits_.back()->low = 1;
        edits_.back()->high = 12;
        QLineEdit* day = addEdit("day", DateDay, Whole);
        edits_.back()->low = 1;
        edits_.back()->high = 31;
        year->setFixedWidth(shortWidth + 4);
        month->setFixedWidth(shortWidth - 6);
        day->setFixedWidth(shortWidth - 6);
        // The date label's access key moves to the year edit.
        l->setBuddy(year);
        auto* date = new QHBoxLayout;
        date->setSpacing(2);
        date->addWidget(year);
        date->addWidget(new QLabel("-", this));
        date->addWidget(month);
        date->addWidget(new QLabel("-", this));
        date->addWidget(day);
        date->addStretch(1);
        otherGrid->addWidget(l, row, 0);
        otherGrid->addLayout(date, row, 1, 1, 2);
        ++row;
    }
    {
        QLabel* l = addLabel(labelOf("BarCode"));
        QLineEdit* e = addEdit("BarCode", labelOf("BarCode"), Text);
        l->setBuddy(e);
        otherGrid->addWidget(l, row, 0);
        otherGrid->addWidget(e, row, 1, 1, 2);
    }
    otherGrid->setColumnStretch(1, 1);

    // Capacity configuration.
    auto* capacity = new QGroupBox(this);
    groups_.emplace_back(capacity, CapacityConfiguration);
    auto* capacityGrid = gridIn(capacity);
    row = 0;
    const std::pair<const char*, int> capacityRows[] = {
        {"DesignCapacity", Digits}, {"CycleCapacity", Digits}, {"FullChargeVol", Digits},
        {"ChargeEndVol", Digits},   {"DischargingRate", Tenths}, {"VoltageCap80", Digits},
        {"VoltageCap60", Digits},   {"VoltageCap40", Digits},  {"VoltageCap20", Digits},
        {"fet_ctrl_time_set", Digits}, {"led_disp_time_set", Digits},
    };
    for (const auto& [key, kind] : capacityRows) {
        QLabel* l = addLabel(labelOf(key));
        QLineEdit* e = addEdit(key, labelOf(key), kind);
        l->setBuddy(e);
        const std::string_view k = key;
        // The two capacity rows show "mAH"; every other row takes its unit from the field label
        // table.
        const char* unit = (k == "DesignCapacity" || k == "CycleCapacity") ? "mAH" : fieldLabel(key)->unit;
        capacityGrid->addWidget(l, row, 0);
        capacityGrid->addWidget(e, row, 1);
        capacityGrid->addWidget(new QLabel(utf8(unit), this), row, 2);
        ++row;
    }
    capacityGrid->setColumnStretch(3, 1);

    auto* column3 = new QVBoxLayout;
    column3->setSpacing(4);
    column3->addWidget(other);
    column3->addWidget(capacity);
    column3->addStretch(1);

    // Only the third column takes extra width.
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(8);
    root->addLayout(buttons);
    root->addLayout(column1);
    root->addLayout(column2);
    root->addLayout(column3, 1);
}

void ParameterPage::applyLanguageTexts(Language language)
{
    using namespace ParameterLabels;
    setAccessKeyText(readButton_, utf8(ReadButton.text(language)), QLatin1Char(ReadKey), language);
    setAccessKeyText(writeButton_, utf8(WriteButton.text(language)), QLatin1Char(WriteKey), language);
    setAccessKeyText(saveButton_, utf8(SaveFileButton.text(language)), QLatin1Char(SaveFileKey), language);
    setAccessKeyText(openButton_, utf8(OpenFileButton.text(language)), QLatin1Char(OpenFileKey), language);
    setAccessKeyText(doubling_, utf8(Doubling), QLatin1Char(DoublingKey), language);
    // Groups with a GroupKeys entry get an access key in their title; the counters' group has none
    // and gets the plain title.
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const QString title = utf8(groups_[g].second.text(language));
        if (GroupKeys[g])
            setAccessKeyText(groups_[g].first, title, QLatin1Char(GroupKeys[g]), language);
        else
            groups_[g].first->setTitle(title);
    }
    for (auto& [label, text] : labels_)
        label->setText(utf8(text.text(language)));
    // Accessible names follow the language so screen readers announce the field names that the
    // refusal messages use.
    for (const auto& e : edits_)
        e->edit->setAccessibleName(utf8(e->name.text(language)));
    // Lists have no label text of their own to retext, so only their accessible names change.
    const std::pair<QComboBox*, Tri> lists[] = {
        {overCurrent2_, OverCurrent2},         {overCurrent2Delay_, OverCurrent2Delay},
        {shortCircuit_, ParameterLabels::ShortCircuit},         {shortCircuitDelay_, ShortCircuitDelay},
        {overVoltageDelay_, OverVoltageDelay}, {underVoltageDelay_, UnderVoltageDelay},
        {scRelease_, labelOf("SCReleaseTime")}, {packNumber_, labelOf("PackNum")},
    };
    for (const auto& [list, text] : lists)
        list->setAccessibleName(utf8(text.text(language)));
    bar_->setAccessibleName(utf8(ReadProgress.text(language)));
}

void ParameterPage::pageValuesToControls()
{
    // Each edit is filled by its kind through its member pointer; counters read values_.counts by
    // index.
    for (const auto& e : edits_) {
        QString text;
        switch (e->kind) {
        case Digits:
        case Whole: text = QString::number(values_.*(e->whole)); break;
        case Signed: text = QString::number(values_.*(e->whole32)); break;
        case Tenths: text = utf8(values_.*(e->text)); break;
        case Text: {
            const std::string& bytes = values_.*(e->text);
            // The board keeps GBK bytes; the edit shows their UTF-8 reading.
            e->edit->setText(utf8(Gbk::toUtf8(bytes)));
            // What the edit holds now (it may have dropped what it cannot show).
            shownTexts_[static_cast<std::size_t>(e->textIndex)] = {e->edit->text(), bytes};
            // Puts the cursor at the start so a long text shows its beginning.
            e->edit->setCursorPosition(0);
            continue;
        }
        case Counter: text = QString::number(values_.counts[static_cast<std::size_t>(e->counterIndex)]); break;
        }
        e->edit->setText(text);
    }
    auto select = [](QComboBox* list, int index) {
        // An index outside the list shows no entry; currentIndex then gives -1, which goes back
        // into values_ and is refused by collectParameters as a list choice.
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    };
    select(packNumber_, values_.packNumberIndex);
    select(overCurrent2_, values_.overCurrent2Index);
    select(overCurrent2Delay_, values_.overCurrent2DelayIndex);
    select(shortCircuit_, values_.shortCircuitIndex);
    select(shortCircuitDelay_, values_.shortCircuitDelayIndex);
    select(overVoltageDelay_, values_.overVoltageDelayIndex);
    select(underVoltageDelay_, values_.underVoltageDelayIndex);
    select(scRelease_, values_.scReleaseIndex);
    doubling_->setChecked(values_.doubling);
    for (int b = 0; b < BatteryConfigBitCount; ++b)
        functions_[static_cast<std::size_t>(b)]->setChecked(values_.functions[static_cast<std::size_t>(b)]);
    for (int b = 0; b < NtcCount; ++b)
        ntc_[static_cast<std::size_t>(b)]->setChecked(values_.ntc[static_cast<std::size_t>(b)]);
}

void ParameterPage::refuseEntry(QLineEdit* edit, const std::string& message)
{
    // Shows the error prompt, then focuses and selects the entry so the user can type over it.
    prompter_.show(this, CaptionError, utf8(message), Prompter::Icon::Error);
    edit->setFocus();
    edit->selectAll();
}

bool ParameterPage::editToValue(const Edit& e)
{
    const Language language = context_.language;
    const QString name = utf8(e.name.text(language));
    const QString text = e.edit->text();
    switch (e.kind) {
    case Counter: return true;
    case Digits:
    case Whole: {
        std::int64_t v = 0;
        // Any text that is not a whole number in 0..4294967295 gets the same message, including an
        // empty edit.
        if (!parseWhole(text, false, 0, std::numeric_limits<std::uint32_t>::max(), v)) {
            refuseEntry(e.edit, fill(NotWhole, language, name).toStdString());
            return false;
        }
        // Example: month "13" passes the whole-number check but is above 12, so the message names
        // the range 1 to 12.
        if (v < e.low || v > e.high) {
            refuseEntry(e.edit, fill(OutOfRange, language, name, QString::number(e.low), QString::number(e.high))
                                    .toStdString());
            return false;
        }
        values_.*(e.whole) = static_cast<std::uint32_t>(v);
        return true;
    }
    case Signed: {
        std::int64_t v = 0;
        // Under-temperatures accept a sign and any int32 value; the rules in collectParameters
        // decide what the board can take.
        if (!parseWhole(text, true, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                        v)) {
            refuseEntry(e.edit, fill(NotWhole, language, name).toStdString());
            return false;
        }
        values_.*(e.whole32) = static_cast<std::int32_t>(v);
        return true;
    }
    // Kept as typed; parseTenths and the rules check it during collectParameters.
    case Tenths: values_.*(e.text) = text.toStdString(); return true;
    case Text: {
        const ShownText& shown = shownTexts_[static_cast<std::size_t>(e.textIndex)];
        if (text == shown.shown) {
            values_.*(e.text) = shown.bytes;
            return true;
        }
        // A changed text is converted to GBK and back; if the round trip does not give the same
        // text, some character has no GBK form and the entry is refused.
        const std::string bytes = Gbk::fromUtf8(text.toStdString());
        if (utf8(Gbk::toUtf8(bytes)) != text) {
            refuseEntry(e.edit, fill(NotGbk, language, name).toStdString());
            return false;
        }
        values_.*(e.text) = bytes;
        return true;
    }
    }
    return true;
}

bool ParameterPage::controlsToPageValues()
{
    // Stops at the first refusal. values_ then already holds the edits before it, while the
    // controls still show what was typed.
    for (const auto& e : edits_)
        if (!editToValue(*e))
            return false;
    // Lists and check boxes always give a value, so they are read only after every edit has been
    // accepted.
    values_.packNumberIndex = packNumber_->currentIndex();
    values_.overCurrent2Index = overCurrent2_->currentIndex();
    values_.overCurrent2DelayIndex = overCurrent2Delay_->currentIndex();
    values_.shortCircuitIndex = shortCircuit_->currentIndex();
    values_.shortCircuitDelayIndex = shortCircuitDelay_->currentIndex();
    values_.overVoltageDelayIndex = overVoltageDelay_->currentIndex();
    values_.underVoltageDelayIndex = underVoltageDelay_->currentIndex();
    values_.scReleaseIndex = scRelease_->currentIndex();
    values_.doubling = doubling_->isChecked();
    for (int b = 0; b < BatteryConfigBitCount; ++b)
        values_.functions[static_cast<std::size_t>(b)] = functions_[static_cast<std::size_t>(b)]->isChecked();
    for (int b = 0; b < NtcCount; ++b)
        values_.ntc[static_cast<std::size_t>(b)] = ntc_[static_cast<std::size_t>(b)]->isChecked();
    return true;
}

bool ParameterPage::collectParameters(ParameterSet& set)
{
    // An entry the page cannot take stops the operation: nothing is sent or stored with the
    // value the field held before.
    if (!controlsToPageValues())
        return false;
    // On failure set is left untouched and the message names the first rule broken; it is shown
    // with an empty caption.
    const CollectResult checked = kvtt::collectParameters(values_, context_.language, set);
    if (!checked) {
        prompter_.show(this, QString(), utf8(checked.message), Prompter::Icon::Error);
        return false;
    }
    return true;
}

void ParameterPage::showParameters(const ParameterSet& set)
{
    // Replaces every value on the page, including anything typed but not yet sent or saved.
    values_ = pageValuesFromSet(set);
    pageValuesToControls();
}

bool ParameterPage::reading() const
{
    // True from the click until onReadDone, including the time spent waiting for the link.
    return readRunning_ || link_->busy();
}

void ParameterPage::setButtonsEnabled(bool enabled)
{
    for (QPushButton* b : {readButton_, writeButton_, saveButton_, openButton_})
        b->setEnabled(enabled);
}

void ParameterPage::read()
{
    if (reading())
        return;
    // Disabled until the read ends or the link request gives up, so no second operation can start
    // meanwhile.
    setButtonsEnabled(false);
    link_->requestClaim({3000, ParameterMessages::ReadPortBusy, CaptionPrompt, Prompter::Icon::Question},
                        [this] { startReadWorker(); });
    // A free link is taken at once rather than on the first tick, 20 ms later.
    link_->tick();
}

void ParameterPage::startReadWorker()
{
    // Set before the worker starts, so the destructor knows to join it.
    readRunning_ = true;
    readBusy_.begin(this, utf8(ReadingParameters.text(context_.language)));
    bar_->setRange(0, ParameterProgressRange);
    bar_->setValue(0);
    // The worker owns what it uses: a copy of the shared (closed) port, the line settings as
    // they stand now and a set of its own, handed over with its report.
    context_.lastWorker.start([this, port = context_.serialPort, link = parameterLink(context_.commSettings),
                               &clock = context_.clock, &linkBusy = context_.linkBusy]() mutable {
        ParameterSet set;
        const ParameterProgress progress = [this](int position) {
            // Runs on the GUI thread through the queued call; the position is capped at the bar's
            // maximum.
            QMetaObject::invokeMethod(
                this, [this, position] { bar_->setValue(std::min(position, ParameterProgressRange)); },
                Qt::QueuedConnection);
        };
        const ParameterRunResult result = readParameters(port, link, set, progress, clock);
        // Cleared on the worker thread as soon as the read returns, before the result reaches the
        // page.
        linkBusy.clearLinkBusy();
        QMetaObject::invokeMethod(
            this, [this, result, set, failure = portOpenFailure(port, link.comNumber)] { onReadDone(result, set, failure); },
            Qt::QueuedConnection);
    });
}

void ParameterPage::onReadDone(const ParameterRunResult& result, const ParameterSet& set, const PortOpenFailure& failure)
{
    readRunning_ = false;
    readBusy_.end();
    setButtonsEnabled(true);
    // Only a full read replaces set_ and the page; after a failure both keep what they showed
    // before.
    if (result.ok()) {
        set_ = set;
        showParameters(set_);
        emit readFinished(true);
        return;
    }
    const Language language = context_.language;
    // A port that did not open gives its own warning first; the general read error prompt below
    // still follows it.
    if (!result.opened)
        prompter_.show(this, utf8(ProgramTitle),
                       utf8(ParameterMessages::ReadOpenFailed) + portNote(failure, language),
                       Prompter::Icon::Warning);
    QString text = utf8(ParameterMessages::ReadError.text(language));
    if (result.opened && result.failedRegister != NoFailure) {
        // Where the read stopped and what that left the board in, then why and what to do.
        using namespace ParameterMessages;
        // Register 0x00 means the setup step was refused; any other register is named, with
        // whether the board was left set up or stays in its mode.
        const std::string where =
            result.failedRegister == 0x00
                ? std::string(SetupRefused.text(language))
                : fillText(result.setupLeftAfterFailure ? ReadStoppedLeft : ReadStoppedStaying, language,
                           registerName(result.failedRegister));
        text += "\n\n" + utf8(where);
        if (const std::string detail = failureDetail(ParameterLabels::ReadButton, result.failure, language); !detail.empty())
            text += "\n" + utf8(detail);
    }
    prompter_.show(this, CaptionPrompt, text, Prompter::Icon::Question);
    emit readFinished(false);
}

void ParameterPage::write()
{
    if (reading())
        return;
    // set_ is not cleared here, so ProtectionCounts, which collectParameters does not fill, keeps
    // what the last read or opened file put there; saveFile clears it first.
    if (!collectParameters(set_))
        return;
    WriteProgressDialog dialog(context_, prompter_, set_, this, waitClock_);
    // When set, runWriteDialog_ replaces the modal exec.
    if (runWriteDialog_)
        runWriteDialog_(dialog);
    else
        dialog.exec();
}

QString ParameterPage::recentFolder() const
{
    const QString folder = QString::fromStdString(context_.recentFolders.folder(FolderKind::ParameterFiles));
    // Falls back to the current directory when no folder has been remembered yet.
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

QString ParameterPage::proposedFileName()
{
    // The prefix "Viz-", today's date as eight digits in year, month, day order, then ".fig".
    return QDate::currentDate().toString("'Viz-'yyyyMMdd'.fig'");
}

void ParameterPage::saveFile()
{
    if (reading())
        return;
    const QString path =
        chooseSaveFile_ ? chooseSaveFile_(this, QDir(recentFolder()).filePath(proposedFileName())) : QString();
    if (path.isEmpty())
        return;
    // The folder is remembered as soon as a path is chosen, even if the entries are refused below.
    context_.recentFolders.remember(FolderKind::ParameterFiles, folderOfFile(path));
    set_ = ParameterSet{};
    if (!collectParameters(set_))
        return;
    // encodeName gives the path in the local 8-bit encoding that the std file functions expect.
    const std::string file = QFile::encodeName(path).toStdString();
    ParameterSaveProblem problem;
    if (writeParameterFile(file, set_, &problem))
        return;
    const std::string why = parameterSaveProblemText(problem, path.toStdString(), context_.language);
    // A text the file cannot hold is the page's to correct; anything else is the file's.
    const QString text = problem.textWithLineBreak.empty()
                             ? utf8(ParameterMessages::SaveOpenFailed) + "\n" + utf8(why)
                             : utf8(why);
    prompter_.show(this, CaptionError, text, Prompter::Icon::Error);
}

void ParameterPage::openFile()
{
    if (reading())
        return;
    const QString path = chooseOpenFile_ ? chooseOpenFile_(this, recentFolder()) : QString();
    if (path.isEmpty())
        return;
    context_.recentFolders.remember(FolderKind::ParameterFiles, folderOfFile(path));
    const Language language = context_.language;
    // Read into a local set, so a failed open leaves set_ and the page as they were.
    ParameterSet set;
    ParameterFileReport report;
    switch (readParameterFile(QFile::encodeName(path).toStdString(), set, &report)) {
    case ParameterFileResult::CannotOpen:
        prompter_.show(this, CaptionError, utf8(ParameterMessages::OpenFailed.text(language)), Prompter::Icon::Error);
        return;
    case ParameterFileResult::WrongType:
        prompter_.show(this, CaptionError, utf8(ParameterMessages::WrongFileType.text(language)),
                       Prompter::Icon::Error);
        return;
    case ParameterFileResult::NotAFile:
        prompter_.show(this, CaptionError, utf8(notARegularFileText(path.toStdString(), report.kind, language)),
                       Prompter::Icon::Error);
        return;
    case ParameterFileResult::Ok: break;
    }
    // The loaded values are shown before any findings, so the warning describes what the page now
    // holds.
    set_ = set;
    showParameters(set_);
    const std::string findings = parameterFileReportText(report, language, FieldNaming::NamesWithKeys);
    if (!findings.empty())
        prompter_.show(this, CaptionPrompt, utf8(OpenedWithFindings.text(language)) + "\n" + utf8(findings),
                       Prompter::Icon::Warning);
}

void ParameterPage::keyPressEvent(QKeyEvent* event)
{
    // swallowEnterAndEscape returns true when it has consumed the key; any other key goes to
    // QWidget.
    if (!swallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}

} // namespace kvtt
