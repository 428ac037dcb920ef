/*
 * Builds the factory test page: device commands, a Modbus register test panel, hour-value and
 * password settings, Bluetooth passwords and a cloud provisioning group. Each serial-link command
 * checks its fields on the window thread, then passes startRequest an exchange closure that works
 * on the Port and returns a completion closure that shows the outcome. Each LinkRequest is tied to
 * one timer, and updateEnabled disables only the controls of a busy timer. Cloud requests run one
 * at a time on webWorker_ and post their completion back queued to the page; the destructor stops
 * that worker and joins it. Captions start in Simplified Chinese, and applyLanguageTexts switches
 * them.
 */
#include "factory/FactoryPage.h"

#include "widgets/KeyGuard.h"

#include "widgets/PageContext.h"
#include "common/Gbk.h"
#include "factory/EntryNumber.h"
#include "factory/FactoryTexts.h"
#include "factory/ModbusFrame.h"
#include "protocol/FailureAdvice.h"
#include "widgets/Mnemonic.h"
#include "widgets/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <QMetaObject>

#include <utility>

#include <limits>

namespace kvtt {

using namespace FactoryText;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Passed as a takeNumber maximum when the real limit is checked afterwards, so only text that does
// not fit in 32 bits is refused by parsing.
constexpr std::uint32_t AnyUnsigned = std::numeric_limits<std::uint32_t>::max();

// The name of a field that has one caption in every language.
constexpr Tri HoursToSetName{Caption::SetTime, Caption::SetTime, Caption::SetTime};

// The order (address, code, register, data length) is the field index used by modbusFields_, the
// start values in buildControls and the limits in sendModbus; field must be 0 to 3.
const Tri& modbusCaption(int field)
{
    static const Tri* const captions[] = {&AddressCaption, &CodeCaption, &RegisterCaption, &DataLengthCaption};
    return *captions[field];
}

// Indexed by the DeviceCommand value cast to int, in the same order as DeviceKeys; command must be
// 0 to 5.
const Tri& deviceButtonText(int command)
{
    static const Tri* const texts[] = {&EditCapacityButton, &MosControlButton, &OddBalanceButton,
                                       &EvenBalanceButton,  &CloseAllButton,   &ExitModeButton};
    return *texts[command];
}

// Access keys, the same letter in every language. The main window's row keeps C, S, T, U, H,
// D and E; the page has nineteen commands, so every other letter is taken.
constexpr char DeviceKeys[] = {'M', 'O', 'B', 'V', 'L', 'X'};
constexpr char ShipModeKey = 'P', SendKey = 'N', ChargeOffKey = 'G', DischargeOffKey = 'F', SetTimeKey = 'K',
               ReadTimeKey = 'R', SetPasswordsKey = 'W', PairKey = 'A', ChangeKey = 'J', ClearKey = 'Q',
               LoginKey = 'I', CreateKey = 'Z', SaveProvisioningKey = 'Y';

// Which request failed, in the words of its button (the Chinese-only ones named in every language).
constexpr Tri ShipModeName{"进入SHIPMODE", "進入SHIPMODE", "Ship mode"};
constexpr Tri SaveProvisioningName{"保存SN码", "保存SN碼", "Saving the serial number and key"};

// Every operation is matched by its own case; BluetoothClear, and any value outside the enum,
// falls through to the last entry.
const Tri& clockOperationName(ClockOperation operation)
{
    static constexpr Tri names[] = {
        {"读取时间", "讀取時間", "Reading the hour value"},   {"设置时间", "設置時間", "Setting the hour value"},
        {"设置密码", "設置密碼", "Setting the passwords"},     {"密码配对", "密碼配對", "Bluetooth password check"},
        {"修改密码", "修改密碼", "Bluetooth password change"}, {"清空密码", "清空密碼", "Bluetooth password clear"}};
    switch (operation) {
    case ClockOperation::ReadTime: return names[0];
    case ClockOperation::SetTime: return names[1];
    case ClockOperation::SetPasswords: return names[2];
    case ClockOperation::BluetoothPair: return names[3];
    case ClockOperation::BluetoothChange: return names[4];
    case ClockOperation::BluetoothClear: break;
    }
    return names[5];
}

// The busy indicator's line while the provisioning service is asked.
constexpr Tri WaitingForService{"正在等待注册服务器应答…", "正在等待註冊服務器應答…", "Waiting for the provisioning service …"};

// The five passwords' names (their labels only number them).
constexpr Tri PasswordName{"密码%1", "密碼%1", "Password %1"};

// A caption that is the same in every language, with its access key.
QPushButton* keyedButton(const char* caption, char key, QWidget* parent)
{
    // autoDefault is off so Enter in a field never presses this button. The caption is applied
    // once, in Simplified Chinese, and applyLanguageTexts never revisits these buttons.
    auto* b = new QPushButton(parent);
    b->setAutoDefault(false);
    setAccessKeyText(b, QString::fromUtf8(caption), QLatin1Char(key), Language::SimplifiedChinese);
    return b;
}

QLineEdit* numberEdit(const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    // Typing and pasting are limited to ASCII digits. An empty text still passes the validator, so
    // whether the field holds a usable number is left to takeNumber.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    return edit;
}

// Screen readers get the field's caption as its accessible name, and the label's access key moves
// focus to the buddy field.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// One LinkRequest is created per timer, and each one's finished signal re-runs updateEnabled so
// its controls come back. The controls are built before requestControls_ is filled, because the
// lists hold their pointers. requestControls_ is indexed by timer minus one, the slot
// updateEnabled pairs with requests_ at the same index; all six device buttons share the device
// timer's slot.
FactoryPage::FactoryPage(PageContext& context, Prompter& prompter, QWidget* parent, Clock& clock)
    : QWidget(parent), context_(context), prompter_(prompter), clock_(clock)
{
    for (int t = 0; t < TimerCount; ++t) {
        requests_[static_cast<std::size_t>(t)] = new LinkRequest(context_, prompter_, this, clock_);
        connect(requests_[static_cast<std::size_t>(t)], &LinkRequest::finished, this, &FactoryPage::updateEnabled);
    }
    buildControls();
    for (QPushButton* b : deviceButtons_)
        requestControls_[DeviceTimer - 1].push_back(b);
    requestControls_[ModbusTimer - 1] = {send_};
    requestControls_[SetTimeTimer - 1] = {setTime_};
    requestControls_[ReadTimeTimer - 1] = {readTime_};
    requestControls_[PasswordsTimer - 1] = {setPasswords_};
    requestControls_[PairTimer - 1] = {pair_};
    requestControls_[ChangeTimer - 1] = {change_};
    requestControls_[ClearTimer - 1] = {clear_};
    requestControls_[ShipModeTimer - 1] = {shipMode_};
    requestControls_[ProvisionTimer - 1] = {saveProvisioning_};
    // The web client polls this check, which becomes true once the destructor raises webStop_ or
    // the application asks to stop.
    web_.setStopCheck([this] {
        return webStop_.load(std::memory_order_acquire) || context_.stopping.requested();
    });
    applyLanguageTexts(Language::SimplifiedChinese);
}

FactoryPage::~FactoryPage()
{
    // The release store pairs with the acquire load in the stop check, so a running web job sees
    // the flag and ends. Joining then keeps the worker from outliving the page it captured.
    webStop_.store(true, std::memory_order_release);
    if (webWorker_.joinable())
        webWorker_.join();
}

void FactoryPage::buildControls()
{
    // Device commands: capacity, switches, balancing, ship mode.
    capacity_ = numberEdit("0", this);
    // Set here in Chinese to match the starting captions; applyLanguageTexts replaces it.
    capacity_->setAccessibleName(utf8(CapacityName.zhCN));
    capacityUnit_ = new QLabel(utf8(Caption::CapacityUnit), this);
    // Button c is cast to DeviceCommand on click, so the array order must match the enum order
    // used by deviceButtonText and DeviceKeys.
    for (int c = 0; c < 6; ++c) {
        deviceButtons_[static_cast<std::size_t>(c)] = button(utf8(deviceButtonText(c).zhCN), this);
        connect(deviceButtons_[static_cast<std::size_t>(c)], &QPushButton::clicked, this,
                [this, c] { requestDeviceCommand(static_cast<DeviceCommand>(c)); });
    }
    auto* capacityRow = new QHBoxLayout;
    capacityRow->addWidget(capacity_, 1);
    capacityRow->addWidget(capacityUnit_);
    capacityRow->addWidget(deviceButton(DeviceCommand::EditCapacity));

    auto* mosGroup = new QGroupBox(utf8(Caption::MosGroup), this);
    chargeOff_ = new QCheckBox(mosGroup);
    dischargeOff_ = new QCheckBox(mosGroup);
    setAccessKeyText(chargeOff_, utf8(Caption::ChargeOff), QLatin1Char(ChargeOffKey), Language::SimplifiedChinese);
    setAccessKeyText(dischargeOff_, utf8(Caption::DischargeOff), QLatin1Char(DischargeOffKey),
                     Language::SimplifiedChinese);
    auto* mosLayout = new QHBoxLayout(mosGroup);
    mosLayout->addWidget(chargeOff_);
    mosLayout->addWidget(dischargeOff_);
    mosLayout->addStretch(1);
    mosLayout->addWidget(deviceButton(DeviceCommand::MosControl));

    auto* balanceGroup = new QGroupBox(utf8(Caption::BalanceGroup), this);
    auto* balanceLayout = new QGridLayout(balanceGroup);
    balanceLayout->addWidget(deviceButton(DeviceCommand::OddBalance), 0, 0);
    balanceLayout->addWidget(deviceButton(DeviceCommand::EvenBalance), 0, 1);
    balanceLayout->addWidget(deviceButton(DeviceCommand::CloseAll), 1, 0);
    balanceLayout->addWidget(deviceButton(DeviceCommand::ExitMode), 1, 1);

    shipMode_ = keyedButton(Caption::ShipMode, ShipModeKey, this);
    connect(shipMode_, &QPushButton::clicked, this, &FactoryPage::requestShipMode);

    auto* deviceColumn = new QVBoxLayout;
    deviceColumn->addLayout(capacityRow);
    deviceColumn->addWidget(mosGroup);
    deviceColumn->addWidget(balanceGroup);
    deviceColumn->addWidget(shipMode_);
    deviceColumn->addStretch(1);

    // Register test panel.
    auto* modbusGroup = new QGroupBox(utf8(Caption::ModbusGroup), this);
    // Start values of address, code, register and data length. For example, 3, 3, 0, 1 reads one
    // register at 0 from unit 3 with code 3.
    const char* const starts[] = {"3", "3", "0", "1"};
    auto* fieldsLayout = new QGridLayout;
    for (int f = 0; f < ModbusFieldCount; ++f) {
        modbusFields_[static_cast<std::size_t>(f)] = numberEdit(starts[f], modbusGroup);
        modbusLabels_[static_cast<std::size_t>(f)] =
            buddyLabel(utf8(modbusCaption(f).zhCN), modbusFields_[static_cast<std::size_t>(f)], modbusGroup);
        // Two fields per row, each using a label column and a field column. For example, f = 3
        // gives row 1, label in column 2 and field in column 3.
        fieldsLayout->addWidget(modbusLabels_[static_cast<std::size_t>(f)], f / 2, (f % 2) * 2);
        fieldsLayout->addWidget(modbusFields_[static_cast<std::size_t>(f)], f / 2, (f % 2) * 2 + 1);
    }
    // Only the two field columns grow when the group widens.
    fieldsLayout->setColumnStretch(1, 1);
    fieldsLayout->setColumnStretch(3, 1);
    send_ = button(utf8(SendButton.zhCN), modbusGroup);
    connect(send_, &QPushButton::clicked, this, &FactoryPage::sendModbus);
    tx_ = new QLineEdit(modbusGroup);
    tx_->setReadOnly(true);
    rx_ = new QPlainTextEdit(modbusGroup);
    // Tab moves the focus on instead of typing a tab into the received text.
    rx_->setTabChangesFocus(true);
    rx_->setMinimumHeight(90);
    auto* modbusLayout = new QGridLayout(modbusGroup);
    modbusLayout->addLayout(fieldsLayout, 0, 0, 1, 2);
    modbusLayout->addWidget(send_, 0, 2, Qt::AlignBottom);
    modbusLayout->addWidget(buddyLabel(utf8(Caption::TxData), tx_, modbusGroup), 1, 0);
    modbusLayout->addWidget(tx_, 1, 1, 1, 2);
    modbusLayout->addWidget(buddyLabel(utf8(Caption::RxData), rx_, modbusGroup), 2, 0, Qt::AlignTop);
    modbusLayout->addWidget(rx_, 2, 1, 1, 2);
    modbusLayout->setColumnStretch(1, 1);

    provisioningPlace_ = new QVBoxLayout;
    buildCloudGroup();
    provisioningPlace_->addWidget(cloudGroup_);
    auto* middleColumn = new QVBoxLayout;
    middleColumn->addWidget(modbusGroup);
    middleColumn->addLayout(provisioningPlace_);
    middleColumn->addStretch(1);

    // Hour value and passwords.
    timeGroup_ = new QGroupBox(utf8(Caption::TimeGroup), this);
    hoursToSet_ = numberEdit("0", timeGroup_);
    hoursToSet_->setAccessibleName(utf8(Caption::SetTime));
    timePassword_ = new QLineEdit(timeGroup_);
    timePassword_->setEchoMode(QLineEdit::Password);
    hoursRead_ = new QLineEdit("0", timeGroup_);
    hoursRead_->setReadOnly(true);
    hoursRead_->setAccessibleName(utf8(Caption::ReadTime));
    setTime_ = keyedButton(Caption::SetTime, SetTimeKey, timeGroup_);
    readTime_ = keyedButton(Caption::ReadTime, ReadTimeKey, timeGroup_);
    setPasswords_ = keyedButton(Caption::SetPasswords, SetPasswordsKey, timeGroup_);
    connect(setTime_, &QPushButton::clicked, this, &FactoryPage::requestSetTime);
    connect(readTime_, &QPushButton::clicked, this, &FactoryPage::requestReadTime);
    connect(setPasswords_, &QPushButton::clicked, this, &FactoryPage::requestSetPasswords);
    auto* timeLayout = new QGridLayout(timeGroup_);
    timeLayout->addWidget(setTime_, 0, 0);
    timeLayout->addWidget(hoursToSet_, 0, 1);
    timeLayout->addWidget(new QLabel(utf8(Caption::Hours), timeGroup_), 0, 2);
    timeLayout->addWidget(buddyLabel(utf8(Caption::TimePassword), timePassword_, timeGroup_), 1, 0, Qt::AlignRight);
    timeLayout->addWidget(timePassword_, 1, 1);
    timeLayout->addWidget(readTime_, 2, 0);
    timeLayout->addWidget(hoursRead_, 2, 1);
    timeLayout->addWidget(new QLabel(utf8(Caption::Hours), timeGroup_), 2, 2);
    // Entry 0 is the permission password; the others take their numbered captions from
    // PasswordNumbers[i - 1]. The rows start at 3, below the set, password and read rows, and
    // setPasswords_ sits in row 9 beneath them.
    for (std::size_t i = 0; i < passwords_.size(); ++i) {
        passwords_[i] = new QLineEdit(timeGroup_);
        const char* caption = i == 0 ? Caption::PermissionPassword : Caption::PasswordNumbers[i - 1];
        const int row = 3 + static_cast<int>(i);
        timeLayout->addWidget(buddyLabel(utf8(caption), passwords_[i], timeGroup_), row, 0, Qt::AlignRight);
        timeLayout->addWidget(passwords_[i], row, 1, 1, 2);
    }
    // Only the permission password is masked; the numbered passwords show as typed.
    passwords_[0]->setEchoMode(QLineEdit::Password);
    timeLayout->addWidget(setPasswords_, 9, 1, 1, 2);
    timeLayout->setColumnStretch(1, 1);

    // Bluetooth password.
    bluetoothGroup_ = new QGroupBox(utf8(Caption::BluetoothGroup), this);
    currentBluetooth_ = new QLineEdit(bluetoothGroup_);
    currentBluetooth_->setEchoMode(QLineEdit::Password);
    newBluetooth_ = new QLineEdit(bluetoothGroup_);
    pair_ = keyedButton(Caption::Pair, PairKey, bluetoothGroup_);
    change_ = keyedButton(Caption::Change, ChangeKey, bluetoothGroup_);
    clear_ = keyedButton(Caption::Clear, ClearKey, bluetoothGroup_);
    connect(pair_, &QPushButton::clicked, this, &FactoryPage::requestPair);
    connect(change_, &QPushButton::clicked, this, &FactoryPage::requestChange);
    connect(clear_, &QPushButton::clicked, this, &FactoryPage::requestClear);
    auto* bluetoothLayout = new QGridLayout(bluetoothGroup_);
    bluetoothLayout->addWidget(buddyLabel(utf8(Caption::CurrentBluetooth), currentBluetooth_, bluetoothGroup_), 0, 0);
    bluetoothLayout->addWidget(currentBluetooth_, 0, 1, 1, 2);
    bluetoothLayout->addWidget(buddyLabel(utf8(Caption::NewBluetooth), newBluetooth_, bluetoothGroup_), 1, 0);
    bluetoothLayout->addWidget(newBluetooth_, 1, 1, 1, 2);
    bluetoothLayout->addWidget(pair_, 2, 0);
    bluetoothLayout->addWidget(change_, 2, 1);
    bluetoothLayout->addWidget(clear_, 2, 2);

    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(timeGroup_);
    rightColumn->addWidget(bluetoothGroup_);
    rightColumn->addStretch(1);

    // The three columns share the extra width in a 3:4:3 ratio.
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(14);
    root->addLayout(deviceColumn, 3);
    root->addLayout(middleColumn, 4);
    root->addLayout(rightColumn, 3);
}

void FactoryPage::buildCloudGroup()
{
    using namespace CloudText;
    // Account and password start from the default values, and the confirmation repeats the default
    // password, so the defaults already match.
    cloudGroup_ = new QGroupBox(utf8(GroupCaption), this);
    cloudAccount_ = new QLineEdit(utf8(DefaultCloudAccount), cloudGroup_);
    cloudPassword_ = new QLineEdit(utf8(DefaultCloudPassword), cloudGroup_);
    cloudPassword_->setEchoMode(QLineEdit::Password);
    cloudConfirmation_ = new QLineEdit(utf8(DefaultCloudPassword), cloudGroup_);
    cloudConfirmation_->setEchoMode(QLineEdit::Password);
    providers_ = new QComboBox(cloudGroup_);
    providers_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    providers_->setMinimumContentsLength(8);
    model_ = new QLineEdit(cloudGroup_);
    provisioningText_ = new QPlainTextEdit(cloudGroup_);
    provisioningText_->setReadOnly(true);
    provisioningText_->setTabChangesFocus(true);
    provisioningText_->setMinimumHeight(60);
    // This accessible name is fixed text and does not follow the language.
    provisioningText_->setAccessibleName("sn/key");
    login_ = keyedButton(LoginButton, LoginKey, cloudGroup_);
    create_ = keyedButton(CreateButton, CreateKey, cloudGroup_);
    saveProvisioning_ = keyedButton(SaveButton, SaveProvisioningKey, cloudGroup_);
    connect(login_, &QPushButton::clicked, this, &FactoryPage::requestLogin);
    connect(create_, &QPushButton::clicked, this, &FactoryPage::requestCreate);
    connect(saveProvisioning_, &QPushButton::clicked, this, &FactoryPage::requestSaveProvisioning);

    auto* layout = new QGridLayout(cloudGroup_);
    layout->addWidget(buddyLabel(utf8(AccountCaption), cloudAccount_, cloudGroup_), 0, 0);
    layout->addWidget(cloudAccount_, 0, 1);
    layout->addWidget(buddyLabel(utf8(PasswordCaption), cloudPassword_, cloudGroup_), 1, 0);
    layout->addWidget(cloudPassword_, 1, 1);
    layout->addWidget(buddyLabel(utf8(ConfirmationCaption), cloudConfirmation_, cloudGroup_), 2, 0);
    layout->addWidget(cloudConfirmation_, 2, 1);
    // Login spans the three account rows and Create spans the provider and model rows. The
    // expanding vertical policies set at the end make each button fill its span.
    layout->addWidget(login_, 0, 2, 3, 1);
    layout->addWidget(buddyLabel(utf8(ProviderCaption), providers_, cloudGroup_), 3, 0);
    layout->addWidget(providers_, 3, 1);
    layout->addWidget(buddyLabel(utf8(ModelCaption), model_, cloudGroup_), 4, 0);
    layout->addWidget(model_, 4, 1);
    layout->addWidget(create_, 3, 2, 2, 1);
    layout->addWidget(provisioningText_, 5, 0, 1, 3);
    layout->addWidget(saveProvisioning_, 6, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    login_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    create_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

// Only controls whose captions differ by language are updated here; the fixed-caption keyed
// buttons and the check boxes keep what they were built with.
void FactoryPage::applyLanguageTexts(Language language)
{
    // Each field's accessible name follows its label, so the two stay the same text.
    for (int f = 0; f < ModbusFieldCount; ++f) {
        const QString caption = utf8(modbusCaption(f).text(language));
        modbusLabels_[static_cast<std::size_t>(f)]->setText(caption);
        modbusFields_[static_cast<std::size_t>(f)]->setAccessibleName(caption);
    }
    // SendKey and DeviceKeys keep the same letter in every language; only the caption changes.
    setAccessKeyText(send_, utf8(SendButton.text(language)), QLatin1Char(SendKey), language);
    for (int c = 0; c < 6; ++c)
        setAccessKeyText(deviceButtons_[static_cast<std::size_t>(c)], utf8(deviceButtonText(c).text(language)),
                         QLatin1Char(DeviceKeys[c]), language);
    capacity_->setAccessibleName(utf8(CapacityName.text(language)));
    // Numbered passwords are named with their index, for example "Password 2" for i = 2 in
    // English. Entry 0 keeps the name its buddy label gave it.
    for (std::size_t i = 1; i < passwords_.size(); ++i)
        passwords_[i]->setAccessibleName(utf8(PasswordName.text(language)).arg(i));
    // The hour value and the passwords are a Simplified-Chinese function.
    timeGroup_->setVisible(language == Language::SimplifiedChinese);
}

bool FactoryPage::anyRequestBusy() const
{
    // True as soon as one timer's request is busy; the web worker is not counted.
    for (const LinkRequest* r : requests_)
        if (r->busy())
            return true;
    return false;
}

void FactoryPage::updateEnabled()
{
    // The states are collected first so the focus can be moved before any widget is disabled.
    std::vector<std::pair<QWidget*, bool>> states;
    for (int t = 0; t < TimerCount; ++t) {
        const bool idle = !requests_[static_cast<std::size_t>(t)]->busy();
        for (QWidget* w : requestControls_[static_cast<std::size_t>(t)])
            states.emplace_back(w, idle && !(webBusy_ && w == saveProvisioning_));
    }
    // While the service is asked, the whole provisioning group waits for the answer.
    states.emplace_back(login_, !webBusy_);
    states.emplace_back(create_, !webBusy_);
    // A button that is disabled with the focus would hand it on to the next entry field
    // (selecting its text): the page holds the focus meanwhile and gives it back.
    for (const auto& [w, enabled] : states)
        if (!enabled && w->hasFocus()) {
            // Only one widget can hold the focus, so at most one is remembered. returnFocus_ stays
            // set across calls until that widget is enabled again.
            returnFocus_ = w;
            setFocus(Qt::OtherFocusReason);
        }
    for (const auto& [w, enabled] : states)
        w->setEnabled(enabled);
    // For example, Send is pressed from the keyboard: it is disabled and the page takes the focus.
    // When the exchange finishes it is enabled again and gets the focus back. If the user clicked
    // into another field meanwhile, the focus stays there and the memory is dropped.
    if (returnFocus_ && returnFocus_->isEnabled()) {
        // The window may not be active again yet after a message box: what counts is that the
        // page still is the window's focus widget.
        if (hasFocus() || window()->focusWidget() == this)
            returnFocus_->setFocus(Qt::OtherFocusReason);
        returnFocus_ = nullptr;
    }
}

void FactoryPage::startRequest(Timer timer, LinkRequest::Exchange exchange)
{
    // One request time for the whole page: a new request restarts every waiting limit.
    for (LinkRequest* r : requests_)
        r->restartWaiting();
    // Device commands wait up to 5000 ms and take their port-busy text from LinkRequest. The
    // Modbus test waits 2000 ms; every other request waits 3000 ms and uses the Chinese-only busy
    // text.
    LinkRequest::Waiting waiting;
    if (timer == DeviceTimer) {
        waiting.limitMs = 5000;
        waiting.busyText = LinkRequest::portOccupiedText();
    } else {
        waiting.limitMs = timer == ModbusTimer ? 2000 : 3000;
        waiting.busyText = PortOccupiedChinese;
    }
    // updateEnabled follows, so the buttons of this timer are disabled as soon as the request is
    // handed over.
    request(timer)->requestExchange(waiting, OpenFailed, std::move(exchange));
    updateEnabled();
}

void FactoryPage::refuse(const std::string& text)
{
    // Every refusal and failed check on this page is shown as an error box with the error caption.
    prompter_.show(this, CaptionError, utf8(text), Prompter::Icon::Error);
}

void FactoryPage::refuse(const Tri& text)
{
    // The Tri is resolved in the page's current language before display.
    refuse(std::string(text.text(context_.language)));
}

bool FactoryPage::takeNumber(QLineEdit* edit, const Tri& name, std::uint32_t max, std::uint32_t& value,
                             std::uint32_t shownMax)
{
    // On refusal the message names shownMax when it is nonzero, otherwise max. The field is then
    // focused with its text selected, so the user can retype at once.
    if (parseEntryNumber(edit->text().toStdString(), max, value))
        return true;
    refuse(entryNumberMessage(name, shownMax ? shownMax : max, context_.language));
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool FactoryPage::boardBytes(const QLineEdit* edit, const Tri& name, std::string& bytes)
{
    // A character the board's code page lacks would reach the board as '?'.
    if (Gbk::fromUtf8Exact(edit->text().toStdString(), bytes))
        return true;
    // The message is NotGbkPassword with the field's name filled in, in the current language.
    // bytes is not used when false is returned.
    refuse(fillText(NotGbkPassword, context_.language, name.text(context_.language)));
    return false;
}

void FactoryPage::showResult(const Tri* message, const std::string& detail)
{
    // A null message shows nothing at all. A non-empty detail is added after a blank line.
    if (message)
        prompter_.show(this, CaptionPrompt,
                       utf8(message->text(context_.language)) + (detail.empty() ? QString() : "\n\n" + utf8(detail)),
                       Prompter::Icon::Information);
}

void FactoryPage::requestDeviceCommand(DeviceCommand command)
{
    // The job is filled from the widgets on the window thread; the exchange closure only sees this
    // copy.
    DeviceCommandRequest job;
    job.command = command;
    if (command == DeviceCommand::EditCapacity) {
        // Any number is taken here, so that one too large gets its own message; the range the
        // refusal of a text names is the range checked.
        if (!takeNumber(capacity_, CapacityName, AnyUnsigned, job.capacityMah, MaxRemainingCapacityMah))
            return;
        // For example, text too long for 32 bits is refused above with the MaxRemainingCapacityMah
        // range. A number that parses but fails capacityInRange gets CapacityTooLarge instead.
        if (!capacityInRange(job.capacityMah)) {
            refuse(CapacityTooLarge);
            return;
        }
    }
    // The check boxes are read only for the switch command; other commands leave the job's flags
    // at their defaults.
    if (command == DeviceCommand::MosControl) {
        job.chargeOff = chargeOff_->isChecked();
        job.dischargeOff = dischargeOff_->isChecked();
    }
    startRequest(DeviceTimer, [this, job](Port& port, Clock& clock) -> LinkRequest::Completion {
        const DeviceCommandResult result = kvtt::runDeviceCommand(port, job, clock);
        // The result and the command are captured by value, because the completion runs after the
        // exchange's locals are gone.
        return [this, result, command = job.command] {
            const Language language = context_.language;
            // The exit button's caption is quoted in the language's own marks: straight quotes in
            // English, corner brackets in Traditional Chinese, curly quotes in Simplified Chinese.
            const std::string exitButton = std::string(language == Language::English ? "\"" : language == Language::TraditionalChinese ? "「" : "“") +
                                           ExitModeButton.text(language) +
                                           (language == Language::English ? "\"" : language == Language::TraditionalChinese ? "」" : "”");
            std::string text = deviceCommandResultText(command, result, language, exitButton);
            // A command that failed says which, why and what to do (a board left in setup mode
            // has said so already).
            if (result.outcome == DeviceCommandOutcome::SetupRefused || result.outcome == DeviceCommandOutcome::Failed)
                if (const std::string detail = failureDetail(deviceButtonText(static_cast<int>(command)), result.failure,
                                                             language);
                    !detail.empty())
                    text += "\n\n" + detail;
            // A board left in setup mode is an error, whatever the command did.
            if (result.outcome == DeviceCommandOutcome::SetupRefused || result.outcome == DeviceCommandOutcome::StayedInSetup)
                refuse(text);
            else
                prompter_.show(this, CaptionPrompt, utf8(text), Prompter::Icon::Information);
        };
    });
}

void FactoryPage::requestShipMode()
{
    // The send result is captured by value; its bool test picks the Ok or Failed message, and its
    // failure() feeds the detail text.
    startRequest(ShipModeTimer, [this](Port& port, Clock& clock) -> LinkRequest::Completion {
        const LinkResult sent = kvtt::enterShipMode(port, clock);
        return [this, sent] {
            showResult(sent ? &ShipModeOk : &ShipModeFailed,
                       failureDetail(ShipModeName, sent.failure(), context_.language));
        };
    });
}

void FactoryPage::sendModbus()
{
    std::uint32_t values[ModbusFieldCount] = {};
    // Address and register limits match the widths they are cast to below. The code accepts any
    // number, so an unsupported one gets WrongFunctionCode rather than a range message.
    const std::uint32_t limits[ModbusFieldCount] = {0xFF, AnyUnsigned, 0xFFFF, 0xFFFF};
    // Fields are checked in order, and the first refused one stops the send with the focus on it.
    for (int f = 0; f < ModbusFieldCount; ++f)
        if (!takeNumber(modbusFields_[static_cast<std::size_t>(f)], modbusCaption(f), limits[f], values[f]))
            return;
    if (!modbusCodeSupported(values[CodeField])) {
        refuse(WrongFunctionCode);
        return;
    }
    const ModbusRequest frame =
        buildModbusRequest(static_cast<std::uint8_t>(values[AddressField]), static_cast<std::uint8_t>(values[CodeField]),
                           static_cast<std::uint16_t>(values[RegisterField]), static_cast<std::uint16_t>(values[DataField]));
    // The frame is shown before it is sent, so it stays visible even when the exchange fails.
    tx_->setText(utf8(modbusSpacedHex(frame)));
    startRequest(ModbusTimer, [this, frame](Port& port, Clock& clock) -> LinkRequest::Completion {
        const ModbusReply reply = exchangeModbus(port, frame, clock);
        return [this, reply] {
            std::string text;
            // The received field changes only when modbusReceivedText produces text; a message box
            // appears only when modbusResultMessage gives one.
            if (modbusReceivedText(reply, text))
                rx_->setPlainText(utf8(text));
            std::string message;
            if (modbusResultMessage(reply, context_.language, message))
                prompter_.show(this, CaptionPrompt, utf8(message), Prompter::Icon::Information);
        };
    });
}

void FactoryPage::runClockRequest(Timer timer, ClockOperation operation, std::vector<std::uint8_t> block)
{
    // The block is moved into the closure. hours is filled only by the exchange and is used only
    // by a successful read.
    startRequest(timer, [this, operation, block = std::move(block)](Port& port, Clock& clock) -> LinkRequest::Completion {
        std::uint16_t hours = 0;
        const LinkResult done = runClockOperation(port, operation, block, hours, clock);
        return [this, operation, done, hours] {
            // A failed read leaves the field as it was.
            if (operation == ClockOperation::ReadTime && done)
                hoursRead_->setText(QString::number(hours));
            // clockMessage may return null, and then showResult shows nothing, not even the
            // failure detail.
            const Tri* message = clockMessage(operation, done);
            // The message says it failed; below it, why and what to do (a failed read has its
            // own message too).
            showResult(message, failureDetail(clockOperationName(operation), done.failure(), context_.language));
        };
    });
}

void FactoryPage::requestReadTime()
{
    // Reading needs no input, so the block is empty.
    runClockRequest(ReadTimeTimer, ClockOperation::ReadTime, {});
}

void FactoryPage::requestSetTime()
{
    std::uint32_t hours = 0;
    // Any 32-bit number passes here; the refusal names HoursToSetName and the full 32-bit range.
    if (!takeNumber(hoursToSet_, HoursToSetName, AnyUnsigned, hours))
        return;
    std::string password;
    // The password is converted to the board's bytes first, then checkSetTime may refuse it with
    // its own message.
    if (!boardBytes(timePassword_, TimePasswordName, password))
        return;
    if (const Tri* refusal = checkSetTime(password)) {
        refuse(*refusal);
        return;
    }
    runClockRequest(SetTimeTimer, ClockOperation::SetTime, setTimeBlock(hours, password));
}

void FactoryPage::requestSetPasswords()
{
    PasswordSet set;
    // The fields are converted in order. The first that fails stops the request, and later fields
    // are not checked.
    for (std::size_t i = 0; i < set.size(); ++i)
        if (!boardBytes(passwords_[i], i == 0 ? PermissionPasswordName : PasswordNames[i - 1], set[i]))
            return;
    if (const Tri* refusal = checkSetPasswords(set)) {
        refuse(*refusal);
        return;
    }
    runClockRequest(PasswordsTimer, ClockOperation::SetPasswords, setPasswordsBlock(set));
}

void FactoryPage::requestPair()
{
    std::string current;
    if (!boardBytes(currentBluetooth_, CurrentBluetoothName, current))
        return;
    if (const Tri* refusal = checkBluetoothPair(current)) {
        refuse(*refusal);
        return;
    }
    runClockRequest(PairTimer, ClockOperation::BluetoothPair, bluetoothPairBlock(current));
}

void FactoryPage::requestChange()
{
    std::string current, next;
    // The || short-circuits, so the new password is not converted when the current one already
    // failed, and only one message appears.
    if (!boardBytes(currentBluetooth_, CurrentBluetoothName, current) || !boardBytes(newBluetooth_, NewBluetoothName, next))
        return;
    if (const Tri* refusal = checkBluetoothChange(current, next)) {
        refuse(*refusal);
        return;
    }
    runClockRequest(ChangeTimer, ClockOperation::BluetoothChange, bluetoothChangeBlock(current, next));
}

void FactoryPage::requestClear()
{
    // An installed settings reader supplies the code; without one the built-in default is used. No
    // field is read, so nothing can be refused here.
    const std::string code = settingsReaders_.bluetoothClearCode ? settingsReaders_.bluetoothClearCode()
                                                                 : std::string(DefaultBluetoothClearCode);
    runClockRequest(ClearTimer, ClockOperation::BluetoothClear, bluetoothClearBlock(code));
}

std::string FactoryPage::cloudService() const
{
    // Read on each call, so a changed setting applies to the next web request.
    return settingsReaders_.cloudService ? settingsReaders_.cloudService() : std::string(DefaultCloudService);
}

void FactoryPage::showCloudMessage(const CloudMessage& message)
{
    prompter_.show(this, utf8(message.caption), utf8(message.text),
                   message.error ? Prompter::Icon::Error : Prompter::Icon::Information);
}

void FactoryPage::startWebRequest(WebJob job)
{
    // Only one web request runs at a time; a second click while busy does nothing.
    if (webBusy_)
        return;
    // Its last step is posting the completion, so this join waits at most for that thread to exit.
    if (webWorker_.joinable())
        webWorker_.join(); // the previous request's worker, already at its end
    webBusy_ = true;
    webWait_.begin(this, utf8(WaitingForService.text(context_.language)));
    updateEnabled();
    // The job runs on the worker against web_ and returns a completion closure, which is posted
    // back to the page's thread.
    webWorker_ = std::thread([this, job = std::move(job)] {
        std::function<void()> completion = job(web_);
        // Runs on the window thread; dropped if the page is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, completion = std::move(completion)] {
                // Busy is cleared, the wait indicator ends and the buttons are enabled again
                // before the completion shows its message.
                webBusy_ = false;
                webWait_.end();
                updateEnabled();
                completion();
            },
            Qt::QueuedConnection);
    });
}

void FactoryPage::requestLogin()
{
    // The entries are copied on the window thread; the worker only sees this copy.
    const CloudAccount account{cloudAccount_->text().toStdString(), cloudPassword_->text().toStdString(),
                               cloudConfirmation_->text().toStdString()};
    if (const auto refusal = checkLoginEntries(account)) {
        showCloudMessage(*refusal);
        return;
    }
    const std::string service = cloudService();
    startWebRequest([this, account, service](WebClient& client) -> std::function<void()> {
        const LoginOutcome outcome = runLogin(client, service, account, context_.clock);
        return [this, outcome] { finishLogin(outcome); };
    });
}

void FactoryPage::finishLogin(const LoginOutcome& outcome)
{
    // The service's answer to the login goes to the received-bytes field, also when the
    // provider list then fails.
    if (outcome.loggedIn)
        rx_->setPlainText(utf8(outcome.loginReply));
    // A successful outcome replaces the provider list. An empty list leaves the box at index -1,
    // which requestCreate then refuses.
    if (outcome.ok) {
        provisioningText_->setPlainText(utf8(outcome.providerReply));
        providerList_ = outcome.providers;
        providers_->clear();
        for (const Provider& p : providerList_)
            providers_->addItem(utf8(p.name));
        providers_->setCurrentIndex(providerList_.empty() ? -1 : 0);
    }
    // The message is shown for every outcome, success or not.
    showCloudMessage(outcome.message);
}

void FactoryPage::requestCreate()
{
    // The id comes from providerList_ at the box's index. Index -1, an index past the list, or an
    // empty id all end in the NoProvider error.
    const int index = providers_->currentIndex();
    const std::string id =
        index >= 0 && static_cast<std::size_t>(index) < providerList_.size() ? providerList_[static_cast<std::size_t>(index)].id
                                                                              : std::string();
    if (id.empty()) {
        showCloudMessage({CloudText::CaptionError, CloudText::NoProvider, true});
        return;
    }
    // The model text is sent as typed, even when empty.
    const std::string model = model_->text().toStdString();
    const std::string service = cloudService();
    startWebRequest([this, service, model, id](WebClient& client) -> std::function<void()> {
        const CreationOutcome outcome = runCreation(client, service, model, id);
        return [this, outcome] { finishCreate(outcome); };
    });
}

void FactoryPage::finishCreate(const CreationOutcome& outcome)
{
    // A failed creation keeps the previous serial number, key and permission to save.
    if (outcome.ok) {
        serialNumber_ = outcome.serialNumber;
        deviceKey_ = outcome.deviceKey;
        // "sn:...\r\nkey:...": the field shows it on two lines.
        provisioningText_->setPlainText(utf8(provisioningText(serialNumber_, deviceKey_)).replace("\r\n", "\n"));
        provisioned_ = true;
    }
    showCloudMessage(outcome.message);
}

void FactoryPage::requestSaveProvisioning()
{
    // Saving is refused until a creation has succeeded.
    if (!provisioned_) {
        showCloudMessage({CloudText::CaptionOk, CloudText::NothingCreated, true});
        return;
    }
    // The serial number and key are captured by value at click time, so a creation that finishes
    // meanwhile does not change the save in flight.
    startRequest(ProvisionTimer, [this, sn = serialNumber_, key = deviceKey_](Port& port, Clock& clock) -> LinkRequest::Completion {
        LinkFailure why = LinkFailure::None;
        const SaveResult result = writeProvisioning(port, sn, key, clock, &why);
        return [this, result, why] {
            // why stays None unless writeProvisioning reports a link failure; the detail is added
            // below the save result only when non-empty.
            const std::string detail = failureDetail(SaveProvisioningName, why, context_.language);
            prompter_.show(this, CaptionPrompt,
                           utf8(saveResultText(result)) + (detail.empty() ? QString() : "\n\n" + utf8(detail)),
                           Prompter::Icon::Information);
        };
    });
}

void FactoryPage::keyPressEvent(QKeyEvent* event)
{
    // QWidget sees the key only when swallowEnterAndEscape does not take it.
    if (!swallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}

} // namespace kvtt
