#include "app/CommSettingsDialog.h"

#include "widgets/KeyGuard.h"

#include "app/SettingsFile.h"
#include "common/Tri.h"
#include "protocol/PortTable.h"
#include "protocol/SerialPort.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <vector>

namespace kvtt {
namespace {

namespace Text {
constexpr Tri Title{"COM Settings(通讯设置)", "COM Settings(通訊設置)", "COM Settings(通讯设置)"};
constexpr Tri Port{"Com Port(串口号):", "Com Port(串口號):", "Com Port(串口号):"};
constexpr Tri Baud{"Baud Rate(波特率):", "Baud Rate(波特率):", "Baud Rate(波特率):"};
constexpr Tri Parity{"Parity Bit(校验位):", "Parity Bit(校驗位):", "Parity Bit(校验位):"};
constexpr Tri DataBits{"Data Bit(数据位长度):", "Data Bit(數據位長度):", "Data Bit(数据位长度):"};
constexpr Tri StopBits{"Stop Bit(停止位长度):", "Stop Bit(停止位長度):", "Stop Bit(停止位长度):"};
constexpr Tri Refresh{"Refresh(刷新)", "Refresh(刷新)", "Refresh(刷新)"};
constexpr Tri Ok{"确定(OK)", "確定(OK)", "确定(OK)"};
constexpr Tri Cancel{"返回(CANCEL)", "返回(CANCEL)", "返回(CANCEL)"};
} // namespace Text

const char* const BaudRates[] = {"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200"};
const char* const Parities[] = {"NONE", "Odd", "Even"};
const char* const DataBitCounts[] = {"8", "7", "6"};
const char* const StopBitCounts[] = {"1", "2"};

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The COM number of an entry: "COM3 ..." or "COM 12 ..." (one space skipped); 0 for others.
int entryComNumber(const QString& entry)
{
    if (!entry.startsWith(QLatin1String("COM")))
        return 0;
    int i = 3;
    if (i < entry.size() && entry[i] == QLatin1Char(' '))
        ++i;
    int number = 0;
    bool any = false;
    for (; i < entry.size() && entry[i].isDigit() && number < 100000; ++i, any = true)
        number = number * 10 + entry[i].digitValue();
    return any ? number : 0;
}

// What the entry shows beside the COM name: the device the port opens.
QString deviceOf(int comNumber)
{
    const std::string path = PortTable::devicePath(comNumber);
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const auto target = std::filesystem::read_symlink(path, ec);
        if (!ec)
            return QString::fromStdString(target.string());
    }
    return QString::fromStdString(path);
}

std::vector<int> openablePorts()
{
    std::vector<int> found;
    for (int k = 1; k <= PortTable::MaxCom; ++k)
        if (SerialPort::probe(k))
            found.push_back(k);
    return found;
}

int indexOfText(const QComboBox* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i) == text)
            return i;
    return -1;
}

int indexOfCom(const QComboBox* list, int comNumber)
{
    for (int i = 0; i < list->count(); ++i)
        if (entryComNumber(list->itemText(i)) == comNumber)
            return i;
    return -1;
}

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
{
    port_ = new QComboBox(this);
    port_->setMinimumContentsLength(22);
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
    refresh_ = new QPushButton(this);
    ok_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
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
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(refresh_, &QPushButton::clicked, this, &CommSettingsDialog::refresh);
    connect(ok_, &QPushButton::clicked, this, &CommSettingsDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &CommSettingsDialog::reject);

    applyLanguageTexts(language);

    // The ports that can be opened now.
    const std::vector<int> found = openablePorts();
    dataBits_->setEnabled(false);
    stopBits_->setEnabled(false);
    if (!found.empty()) {
        for (int k : found)
            port_->addItem(QStringLiteral("COM%1  %2").arg(k).arg(deviceOf(k)));
        port_->setEnabled(true);
        // No port chosen yet: the first one found is taken, even if the dialog is cancelled.
        if (settings_.portIndex == -1)
            settings_.portIndex = found.front() - 1;
        const int at = indexOfCom(port_, settings_.portIndex + 1);
        port_->setCurrentIndex(at >= 0 ? at : 0);
    } else {
        port_->addItem(QStringLiteral("Invalid"));
        port_->setEnabled(false);
        baud_->setEnabled(false);
    }
    const int baudAt = indexOfText(baud_, QString::number(settings_.baudRate));
    baud_->setCurrentIndex(baudAt >= 0 ? baudAt : 0);
    parity_->setCurrentIndex(0);
    dataBits_->setCurrentIndex(0);
    stopBits_->setCurrentIndex(0);
}

void CommSettingsDialog::applyLanguageTexts(Language language)
{
    setWindowTitle(q(Text::Title.text(language)));
    portLabel_->setText(q(Text::Port.text(language)));
    baudLabel_->setText(q(Text::Baud.text(language)));
    parityLabel_->setText(q(Text::Parity.text(language)));
    dataBitsLabel_->setText(q(Text::DataBits.text(language)));
    stopBitsLabel_->setText(q(Text::StopBits.text(language)));
    refresh_->setText(q(Text::Refresh.text(language)));
    ok_->setText(q(Text::Ok.text(language)));
    cancel_->setText(q(Text::Cancel.text(language)));
}

void CommSettingsDialog::refresh()
{
    refresh_->setEnabled(false);
    port_->clear();
    const std::vector<int> found = openablePorts();
    if (!found.empty()) {
        for (int k : found)
            port_->addItem(QStringLiteral("COM %1  %2").arg(k).arg(deviceOf(k)));
        port_->setEnabled(true);
        baud_->setEnabled(true);
        // A configured port that is gone leaves the list without a selection.
        port_->setCurrentIndex(settings_.portIndex == -1 ? 0 : indexOfCom(port_, settings_.portIndex + 1));
        baud_->setCurrentIndex(indexOfText(baud_, QString::number(settings_.baudRate)));
        dataBits_->setCurrentIndex(indexOfText(dataBits_, QString::number(settings_.dataBits)));
        parity_->setCurrentIndex(settings_.parityIndex >= 0 && settings_.parityIndex < parity_->count()
                                     ? settings_.parityIndex
                                     : -1);
        stopBits_->setCurrentIndex(settings_.stopBitIndex >= 0 && settings_.stopBitIndex < stopBits_->count()
                                       ? settings_.stopBitIndex
                                       : -1);
    } else {
        port_->addItem(QStringLiteral("Invalid"));
        for (QComboBox* list : {port_, baud_, parity_, dataBits_, stopBits_})
            list->setEnabled(false);
    }
    refresh_->setEnabled(true);
}

void CommSettingsDialog::accept()
{
    if (port_->currentIndex() < 0) {
        settings_.portIndex = -1;
    } else {
        const int com = entryComNumber(port_->currentText());
        settings_.portIndex = com > 0 ? com - 1 : -1;
    }
    bool ok = false;
    if (baud_->currentIndex() >= 0) {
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
