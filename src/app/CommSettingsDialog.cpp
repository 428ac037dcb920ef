/*
 * A fixed-size dialog that shows the serial settings in five lists, with a red line beneath them
 * when ports are missing, and writes the choice back into the `CommSettings` it was given.
 * `listPorts` probes the ports, fills the port list and records `survey_` and `configuredState_`.
 * `showProblem` reads both through `portProblemText`, so it must run after a probe. The
 * constructor probes once; `refresh` probes again and selects the stored values. `accept` parses
 * the selected entries back into the settings. `language_` chooses the port marks and the problem
 * line's wording.
 */
#include "app/CommSettingsDialog.h"

#include "widgets/Mnemonic.h"

#include "widgets/KeyGuard.h"

#include "app/SettingsFile.h"
#include "common/Tri.h"
#include "protocol/PortTable.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kvtt {
namespace {

namespace Text {
constexpr Tri Title{"COM Settings(通讯设置)", "COM Settings（通訊設置）", "COM Settings(通讯设置)"};
constexpr Tri Port{"Com Port(串口号):", "Com Port（串口號）：", "Com Port(串口号):"};
constexpr Tri Baud{"Baud Rate(波特率):", "Baud Rate（波特率）：", "Baud Rate(波特率):"};
constexpr Tri Parity{"Parity Bit(校验位):", "Parity Bit（校驗位）：", "Parity Bit(校验位):"};
constexpr Tri DataBits{"Data Bit(数据位长度):", "Data Bit（數據位長度）：", "Data Bit(数据位长度):"};
constexpr Tri StopBits{"Stop Bit(停止位长度):", "Stop Bit（停止位長度）：", "Stop Bit(停止位长度):"};
constexpr Tri Refresh{"Refresh(刷新)", "Refresh（刷新）", "Refresh(刷新)"};
constexpr Tri Ok{"确定(OK)", "確定(OK)", "确定(OK)"};
constexpr Tri Cancel{"返回(CANCEL)", "返回(CANCEL)", "返回(CANCEL)"};

// Marks of a configured port that cannot be opened now, after its entry.
constexpr Tri MarkAbsent{"(不存在)", "（不存在）", "(not present)"};
constexpr Tri MarkBusy{"(被占用)", "（被佔用）", "(in use)"};
constexpr Tri MarkNoPermission{"(无权限)", "（無權限）", "(no permission)"};
// The line beneath the lists. %1 is the port, "COM1 (/dev/ttyUSB0)"; %1 of the lists is "COM1 (/dev/...), ...".
constexpr Tri ConfiguredAbsent{"所设置的串口 %1 不存在。", "所設置的串口 %1 不存在。",
                               "The configured port %1 is not present."};
constexpr Tri ConfiguredBusy{"所设置的串口 %1 正被其他程序占用。", "所設置的串口 %1 正被其他程序佔用。",
                             "The configured port %1 is in use by another program."};
constexpr Tri ConfiguredNoPermission{"所设置的串口 %1 无法打开: 没有权限。",
                                     "所設置的串口 %1 無法打開：沒有權限。",
                                     "The configured port %1 cannot be opened: no permission."};
constexpr Tri NothingPluggedIn{"未找到串口: 没有插入串口设备。请连接USB转串口适配器后按刷新。",
                               "未找到串口：沒有插入串口設備。請連接USB轉串口適配器後按刷新。",
                               "No serial port found: nothing is plugged in. Connect the USB-to-UART adapter "
                               "and press Refresh."};
constexpr Tri PortsNoPermission{"没有权限打开串口: %1。", "沒有權限打開串口：%1。", "No permission to open %1."};
constexpr Tri PortsBusy{"串口被其他程序占用: %1。", "串口被其他程序佔用：%1。", "In use by another program: %1."};
constexpr Tri DialoutFix{"解决方法: sudo usermod -aG dialout $USER, 然后重新登录。",
                         "解決方法：sudo usermod -aG dialout $USER，然後重新登錄。",
                         "Fix: sudo usermod -aG dialout $USER, then log in again."};
} // namespace Text

// Baud and data-bit entries are parsed back to numbers by `accept`. Parity and stop bits are
// stored by position (`parityIndex`, `stopBitIndex`), so reordering those two arrays changes what
// a stored index means.
const char* const BaudRates[] = {"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200"};
const char* const Parities[] = {"NONE", "Odd", "Even"};
const char* const DataBitCounts[] = {"8", "7", "6"};
const char* const StopBitCounts[] = {"1", "2"};

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The COM number of an entry: "COM3 ..." or "COM 12 ..." (one space skipped); 0 for others.
int entryComNumber(const QString& entry)
{
    // Anything that does not start with "COM", such as the "Invalid" entry, yields 0, which
    // `accept` turns into no port.
    if (!entry.startsWith(QLatin1String("COM")))
        return 0;
    int i = 3;
    if (i < entry.size() && entry[i] == QLatin1Char(' '))
        ++i;
    int number = 0;
    bool any = false;
    // The cap stops the loop once the number reaches 100000, so a long digit run cannot overflow:
    // "COM1234567" stops at 123456. "COM 12  /dev/ttyS11" skips the space and gives 12.
    for (; i < entry.size() && entry[i].isDigit() && number < 100000; ++i, any = true)
        number = number * 10 + entry[i].digitValue();
    return any ? number : 0;
}

// What the entry shows beside the COM name: the device the port opens (POSIX), the system's
// name for the port (Windows).
QString deviceOf(int comNumber)
{
    return QString::fromStdString(PortTable::description(comNumber));
}

// "COM3 (/dev/ttyUSB2)"; "COM3" alone when the system has no other name for it.
QString portName(int comNumber)
{
    const QString device = deviceOf(comNumber);
    // When the device is empty the entry has no brackets, so no "()" is left behind.
    return device.isEmpty() ? QStringLiteral("COM%1").arg(comNumber)
                            : QStringLiteral("COM%1 (%2)").arg(comNumber).arg(device);
}

// "COM3 (/dev/ttyUSB2), COM4 (/dev/ttyUSB3)".
QString portNames(const std::vector<int>& ports)
{
    QStringList names;
    for (int k : ports)
        names << portName(k);
    return names.join(QStringLiteral(", "));
}

bool contains(const std::vector<int>& list, int k)
{
    return std::find(list.begin(), list.end(), k) != list.end();
}

// Returns -1 when no entry matches. The constructor then falls back to the first entry; `refresh`
// passes -1 on, which leaves the list with no selection.
int indexOfText(const QComboBox* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i) == text)
            return i;
    return -1;
}

// Matches on the COM number alone, so it finds an entry in either the spaced or the unspaced form,
// with or without its mark.
int indexOfCom(const QComboBox* list, int comNumber)
{
    for (int i = 0; i < list->count(); ++i)
        if (entryComNumber(list->itemText(i)) == comNumber)
            return i;
    return -1;
}

// The array reference lets N be deduced, so each list gets exactly its table's entries in table
// order.
template <std::size_t N>
QComboBox* makeList(QWidget* parent, const char* const (&entries)[N])
{
    auto* list = new QComboBox(parent);
    for (const char* e : entries)
        list->addItem(q(e));
    return list;
}

} // namespace

CommSettingsDialog::CommSettingsDialog(CommSettings& settings, Language language, QWidget* parent)
    : QDialog(parent)
    , settings_(settings)
    , language_(language)
{
    // A fixed-size dialog: no resizing, no maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    port_ = new QComboBox(this);
    // Room for an entry with its device and mark, such as "COM3  /dev/ttyUSB2  (in use)".
    port_->setMinimumContentsLength(30);
    port_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    baud_ = makeList(this, BaudRates);
    parity_ = makeList(this, Parities);
    dataBits_ = makeList(this, DataBitCounts);
    stopBits_ = makeList(this, StopBitCounts);
    portLabel_ = new QLabel(this);
    baudLabel_ = new QLabel(this);
    parityLabel_ = new QLabel(this);
    dataBitsLabel_ = new QLabel(this);
    stopBitsLabel_ = new QLabel(this);
    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse); // the fix can be copied
    problem_->setStyleSheet(QStringLiteral("color: #b00000;"));
    problem_->hide();
    refresh_ = new QPushButton(this);
    ok_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    // With no default button, Enter presses nothing; `keyPressEvent` also keeps Enter from closing
    // the dialog.
    for (QPushButton* b : {refresh_, ok_, cancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* grid = new QGridLayout;
    const std::pair<QLabel*, QComboBox*> rows[] = {
        {portLabel_, port_}, {baudLabel_, baud_}, {parityLabel_, parity_}, {dataBitsLabel_, dataBits_},
        {stopBitsLabel_, stopBits_}};
    int row = 0;
    for (const auto& [label, list] : rows) {
        // The buddy makes each label's mnemonic move the focus to its list.
        label->setBuddy(list);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(list, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    // The dialog always takes its layout's size hint, so showing or hiding the problem line grows
    // or shrinks it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(grid);
    layout->addWidget(problem_);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(refresh_, &QPushButton::clicked, this, &CommSettingsDialog::refresh);
    connect(ok_, &QPushButton::clicked, this, &CommSettingsDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &CommSettingsDialog::reject);

    // The texts must be in place before the grid is measured, because the labels' width sets the
    // width of the line beneath. At this point `problem_` is still empty, so `applyLanguageTexts`
    // does not call `showProblem` before any probe has run.
    applyLanguageTexts(language);
    // The line beneath wraps within the width of the lists.
    problem_->setFixedWidth(grid->sizeHint().width());

    // The ports that can be opened now.
    dataBits_->setEnabled(false);
    // The shown code never enables the data-bit and stop-bit lists again: `refresh` only selects
    // the stored values in them.
    stopBits_->setEnabled(false);
    if (listPorts(false)) {
        port_->setEnabled(true);
        // No port chosen yet: the first one found is taken, even if the dialog is cancelled.
        if (settings_.portIndex == -1)
            settings_.portIndex = survey_.available.front() - 1;
        const int at = indexOfCom(port_, settings_.portIndex + 1);
        // A configured port that cannot be opened is still listed with its mark, so `at` finds it.
        port_->setCurrentIndex(at >= 0 ? at : 0);
    } else {
        port_->setEnabled(false);
        baud_->setEnabled(false);
    }
    showProblem();
    // A stored rate that is not in the table shows as "1200", and OK would then store 1200.
    const int baudAt = indexOfText(baud_, QString::number(settings_.baudRate));
    baud_->setCurrentIndex(baudAt >= 0 ? baudAt : 0);
    // On opening, these lists show their first entries whatever is stored, so OK stores NONE, 8
    // and 1. Only Refresh selects the stored values.
    parity_->setCurrentIndex(0);
    dataBits_->setCurrentIndex(0);
    stopBits_->setCurrentIndex(0);
}

bool CommSettingsDialog::listPorts(bool spaced)
{
    survey_ = surveyPorts();
    // The stored index is 0-based and COM numbers are 1-based, so `configured` is 0 when no port
    // is set.
    const int configured = settings_.portIndex + 1;
    configuredState_ = PortState::Available;
    // When the port is in several lists, in use wins over no permission, and no permission wins
    // over absent.
    if (configured > 0 && !contains(survey_.available, configured))
        configuredState_ = contains(survey_.busy, configured)           ? PortState::Busy
                           : contains(survey_.noPermission, configured) ? PortState::NoPermission
                                                                        : PortState::Absent;
    port_->clear();
    // When no port is available, a configured port is not added to the list, but
    // `configuredState_` is still set for the line beneath.
    if (survey_.available.empty()) {
        port_->addItem(QStringLiteral("Invalid"));
        return false;
    }
    // The configured port keeps its place in the list even when it cannot be opened now.
    std::vector<int> entries = survey_.available;
    if (configuredState_ != PortState::Available)
        entries.insert(std::lower_bound(entries.begin(), entries.end(), configured), configured);
    const QString form = spaced ? QStringLiteral("COM %1  %2") : QStringLiteral("COM%1  %2");
    for (int k : entries) {
        // `trimmed` drops the two trailing spaces when the port has no device, leaving "COM3".
        QString entry = form.arg(k).arg(deviceOf(k)).trimmed();
        if (k == configured && configuredState_ != PortState::Available) {
            const Tri& mark = configuredState_ == PortState::Busy           ? Text::MarkBusy
                              : configuredState_ == PortState::NoPermission ? Text::MarkNoPermission
                                                                            : Text::MarkAbsent;
            entry += QStringLiteral("  ") + q(mark.text(language_));
        }
        port_->addItem(entry);
    }
    return true;
}

QString CommSettingsDialog::portProblemText(const PortSurvey& survey, int configuredCom, PortState configuredState,
                                            Language language)
{
    QStringList lines;
    bool needsFix = false;
    // With no configured port, or a configured port that is available, this adds no line. The
    // dialout hint is added at most once, at the end.
    if (configuredCom > 0 && configuredState != PortState::Available) {
        const Tri& text = configuredState == PortState::Busy           ? Text::ConfiguredBusy
                          : configuredState == PortState::NoPermission ? Text::ConfiguredNoPermission
                                                                       : Text::ConfiguredAbsent;
        lines << q(text.text(language)).arg(portName(configuredCom));
        needsFix = configuredState == PortState::NoPermission;
    }
    // The causes for the other ports are given only when nothing at all can be opened. For
    // example, with configured COM3 absent and only COM1 denied, the lines are: COM3 is not
    // present, no permission to open COM1, then the fix.
    if (survey.available.empty()) {
        if (!survey.noPermission.empty())
            lines << q(Text::PortsNoPermission.text(language)).arg(portNames(survey.noPermission));
        if (!survey.busy.empty())
            lines << q(Text::PortsBusy.text(language)).arg(portNames(survey.busy));
        if (survey.noPermission.empty() && survey.busy.empty())
            lines << q(Text::NothingPluggedIn.text(language));
        needsFix = needsFix || !survey.noPermission.empty();
    }
    if (needsFix)
        lines << q(Text::DialoutFix.text(language));
    return lines.join(QLatin1Char('\n'));
}

void CommSettingsDialog::showProblem()
{
    const QString text = portProblemText(survey_, settings_.portIndex + 1, configuredState_, language_);
    problem_->setText(text);
    // A hidden label takes no room, so the fixed-size dialog shrinks back when there is no
    // problem.
    problem_->setVisible(!text.isEmpty());
}

void CommSettingsDialog::applyLanguageTexts(Language language)
{
    language_ = language;
    setWindowTitle(q(Text::Title.text(language)));
    // Every text here holds Latin letters: each has its mnemonic (Alt + the underlined letter).
    portLabel_->setText(withMnemonic(q(Text::Port.text(language)), 'P'));
    baudLabel_->setText(withMnemonic(q(Text::Baud.text(language)), 'B'));
    parityLabel_->setText(withMnemonic(q(Text::Parity.text(language)), 'i'));
    dataBitsLabel_->setText(withMnemonic(q(Text::DataBits.text(language)), 'D'));
    stopBitsLabel_->setText(withMnemonic(q(Text::StopBits.text(language)), 'S'));
    refresh_->setText(withMnemonic(q(Text::Refresh.text(language)), 'R'));
    ok_->setText(withMnemonic(q(Text::Ok.text(language)), 'O'));
    cancel_->setText(withMnemonic(q(Text::Cancel.text(language)), 'C'));
    // Only a line already on view is reworded. The port list's marks keep the wording they were
    // listed with.
    if (!problem_->text().isEmpty())
        showProblem();
}

void CommSettingsDialog::refresh()
{
    refresh_->setEnabled(false);
    if (listPorts(true)) {
        port_->setEnabled(true);
        baud_->setEnabled(true);
        // A configured port that cannot be opened now is listed marked, and selected.
        port_->setCurrentIndex(settings_.portIndex == -1 ? 0 : indexOfCom(port_, settings_.portIndex + 1));
        baud_->setCurrentIndex(indexOfText(baud_, QString::number(settings_.baudRate)));
        dataBits_->setCurrentIndex(indexOfText(dataBits_, QString::number(settings_.dataBits)));
        // An out-of-range index, like a value missing from a list, leaves that list without a
        // selection, and `accept` then keeps the stored value.
        parity_->setCurrentIndex(settings_.parityIndex >= 0 && settings_.parityIndex < parity_->count()
                                     ? settings_.parityIndex
                                     : -1);
        stopBits_->setCurrentIndex(settings_.stopBitIndex >= 0 && settings_.stopBitIndex < stopBits_->count()
                                       ? settings_.stopBitIndex
                                       : -1);
    } else {
        for (QComboBox* list : {port_, baud_, parity_, dataBits_, stopBits_})
            list->setEnabled(false);
    }
    showProblem();
    refresh_->setEnabled(true);
}

void CommSettingsDialog::accept()
{
    if (port_->currentIndex() < 0) {
        // `currentIndex` is -1 only when the list has no selection.
        settings_.portIndex = -1;
    } else {
        // A marked entry still parses to its COM number, so OK keeps a configured port that cannot
        // be opened now. For example, "COM 12  /dev/ttyS11  (in use)" gives `portIndex` 11.
        const int com = entryComNumber(port_->currentText());
        settings_.portIndex = com > 0 ? com - 1 : -1;
    }
    bool ok = false;
    if (baud_->currentIndex() >= 0) {
        // `ok` is reused for each parse; an entry that does not parse leaves the stored value.
        const int baud = baud_->currentText().toInt(&ok);
        if (ok)
            settings_.baudRate = baud;
    }
    if (dataBits_->currentIndex() >= 0) {
        const int bits = dataBits_->currentText().toInt(&ok);
        if (ok)
            settings_.dataBits = bits;
    }
    // A list without a selection keeps the stored value.
    if (parity_->currentIndex() >= 0)
        settings_.parityIndex = parity_->currentIndex();
    if (stopBits_->currentIndex() >= 0)
        settings_.stopBitIndex = stopBits_->currentIndex();
    // The dialog closes as accepted; saving the file is the caller's job.
    QDialog::accept();
}

QString CommSettingsDialog::settingsLine() const
{
    return QString::fromStdString(commSettingsLine(settings_));
}

void CommSettingsDialog::keyPressEvent(QKeyEvent* event)
{
    if (!swallowEnterAndEscape(event))
        QDialog::keyPressEvent(event);
}

} // namespace kvtt
