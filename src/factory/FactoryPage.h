#pragma once
#include "common/Clock.h"
#include "common/Language.h"
#include "factory/ClockPasswords.h"
#include "factory/CloudProvisioning.h"
#include "factory/DeviceCommands.h"
#include "widgets/LinkRequest.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kvtt {

struct PageContext;
class Prompter;

// The factory tab ("Other functions"): device commands (remaining capacity, the switches,
// balancing, leaving setup mode, ship mode), the Modbus register test panel, the hour value
// and passwords (shown in Simplified Chinese only), the Bluetooth password and device
// provisioning (log in to the provisioning service, create the device, write its serial
// number and key into the board).
//
// Each function has its own link request (the page's timers 1 to 10), each with its own
// waiting limit; several may wait at once, and they run one after another as the link comes
// free. The requests share one request time: starting any of them restarts the waiting limit
// of every one still waiting. The buttons that start a request are disabled while it waits
// or runs; the entries it sends are taken when the button is pressed.
class FactoryPage : public QWidget {
    Q_OBJECT
public:
    // `clock` times the waiting limits only (tests pass a fake one).
    FactoryPage(PageContext& context, Prompter& prompter, QWidget* parent = nullptr, Clock& clock = steadyClock());
    // Stops a running web request and waits for its worker (a stop is seen within moments).
    ~FactoryPage() override;

    void applyLanguageTexts(Language language);
    // Where the Bluetooth clear code and the provisioning service's address come from: the
    // program reads them from its settings file at each use. Without a reader the page uses
    // the defaults (DefaultBluetoothClearCode, DefaultCloudService).
    struct SettingsReaders {
        std::function<std::string()> bluetoothClearCode;
        std::function<std::string()> cloudService;
    };
    void setSettingsReaders(SettingsReaders readers) { settingsReaders_ = std::move(readers); }

    // The page's requests, numbered as its timers.
    enum Timer {
        DeviceTimer = 1,
        ModbusTimer = 2,
        SetTimeTimer = 3,
        ReadTimeTimer = 4,
        PasswordsTimer = 5,
        ProvisionTimer = 6, // saving the serial number and key (the cloud group)
        PairTimer = 7,
        ChangeTimer = 8,
        ClearTimer = 9,
        ShipModeTimer = 10,
    };
    static constexpr int TimerCount = 10;
    LinkRequest* request(Timer timer) const { return requests_[timer - 1]; }
    bool anyRequestBusy() const;

    // Controls, for the tests and for whoever drives the page.
    QLineEdit* capacityEdit() const { return capacity_; }
    QCheckBox* chargeOffBox() const { return chargeOff_; }
    QCheckBox* dischargeOffBox() const { return dischargeOff_; }
    QPushButton* deviceButton(DeviceCommand command) const { return deviceButtons_[static_cast<int>(command)]; }
    QPushButton* shipModeButton() const { return shipMode_; }

    enum ModbusField { AddressField, CodeField, RegisterField, DataField, ModbusFieldCount };
    QLineEdit* modbusField(ModbusField field) const { return modbusFields_[field]; }
    QLabel* modbusLabel(ModbusField field) const { return modbusLabels_[field]; }
    QPushButton* sendButton() const { return send_; }
    QLineEdit* txField() const { return tx_; }
    QPlainTextEdit* rxField() const { return rx_; }

    QGroupBox* timeGroup() const { return timeGroup_; }
    QLineEdit* hoursToSetEdit() const { return hoursToSet_; }
    QLineEdit* timePasswordEdit() const { return timePassword_; }
    QLineEdit* hoursReadEdit() const { return hoursRead_; }
    // 0: the permission password, 1..5: passwords 1 to 5.
    QLineEdit* passwordEdit(int index) const { return passwords_[static_cast<std::size_t>(index)]; }
    QPushButton* setTimeButton() const { return setTime_; }
    QPushButton* readTimeButton() const { return readTime_; }
    QPushButton* setPasswordsButton() const { return setPasswords_; }

    QGroupBox* bluetoothGroup() const { return bluetoothGroup_; }
    QLineEdit* currentBluetoothEdit() const { return currentBluetooth_; }
    QLineEdit* newBluetoothEdit() const { return newBluetooth_; }
    QPushButton* pairButton() const { return pair_; }
    QPushButton* changeButton() const { return change_; }
    QPushButton* clearButton() const { return clear_; }

    // Device provisioning.
    QGroupBox* cloudGroup() const { return cloudGroup_; }
    QLineEdit* cloudAccountEdit() const { return cloudAccount_; }
    QLineEdit* cloudPasswordEdit() const { return cloudPassword_; }
    QLineEdit* cloudConfirmationEdit() const { return cloudConfirmation_; }
    QComboBox* providerBox() const { return providers_; }
    QLineEdit* modelEdit() const { return model_; }
    QPlainTextEdit* provisioningTextField() const { return provisioningText_; }
    QPushButton* loginButton() const { return login_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* saveProvisioningButton() const { return saveProvisioning_; }
    // The provider ids, in the order of the list's entries.
    const std::vector<Provider>& providers() const { return providerList_; }
    // A web request of the group is running.
    bool webBusy() const { return webBusy_; }
    // The web client's time limits (tests shorten them).
    WebClient& webClient() { return web_; }

public slots:
    // The buttons' handlers: check the entries, then queue the request.
    void requestDeviceCommand(kvtt::DeviceCommand command);
    void requestShipMode();
    void sendModbus();
    void requestReadTime();
    void requestSetTime();
    void requestSetPasswords();
    void requestPair();
    void requestChange();
    void requestClear();
    void requestLogin();
    void requestCreate();
    void requestSaveProvisioning();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void startRequest(Timer timer, LinkRequest::Exchange exchange);
    void updateEnabled();
    // Shows a refusal of the entries (caption "Error").
    void refuse(const std::string& text);
    void refuse(const Tri& text);
    // Reads a number field; refuses it naming the field when it is not a number up to `max`.
    // The field's number, at most `max`; a text that is none is refused naming the range up to
    // `shownMax` (when not 0) or `max`.
    bool takeNumber(QLineEdit* edit, const Tri& name, std::uint32_t max, std::uint32_t& value,
                    std::uint32_t shownMax = 0);
    // A text field's bytes in the board's code page.
    // The field's text in the board's code page; false after refusing a character it lacks.
    bool boardBytes(const QLineEdit* edit, const Tri& name, std::string& bytes);
    // Shows the result of an exchange (caption "Prompt"), with `detail` below it (why it
    // failed, what to do); nothing for nullptr.
    void showResult(const Tri* message, const std::string& detail = {});
    void runClockRequest(Timer timer, ClockOperation operation, std::vector<std::uint8_t> block);
    void buildCloudGroup();
    std::string cloudService() const;
    // Runs `job` on the group's web worker; the completion it returns runs on the window thread.
    using WebJob = std::function<std::function<void()>(WebClient& client)>;
    void startWebRequest(WebJob job);
    void showCloudMessage(const CloudMessage& message);
    void finishLogin(const LoginOutcome& outcome);
    void finishCreate(const CreationOutcome& outcome);

    PageContext& context_;
    Prompter& prompter_;
    Clock& clock_;
    SettingsReaders settingsReaders_;
    std::array<LinkRequest*, TimerCount> requests_{};
    // The buttons each request disables while busy.
    std::array<std::vector<QWidget*>, TimerCount> requestControls_;

    QLineEdit* capacity_ = nullptr;
    QLabel* capacityUnit_ = nullptr;
    QCheckBox* chargeOff_ = nullptr;
    QCheckBox* dischargeOff_ = nullptr;
    std::array<QPushButton*, 6> deviceButtons_{};
    QPushButton* shipMode_ = nullptr;

    std::array<QLineEdit*, ModbusFieldCount> modbusFields_{};
    std::array<QLabel*, ModbusFieldCount> modbusLabels_{};
    QPushButton* send_ = nullptr;
    QLineEdit* tx_ = nullptr;
    QPlainTextEdit* rx_ = nullptr;

    QGroupBox* timeGroup_ = nullptr;
    QLineEdit* hoursToSet_ = nullptr;
    QLineEdit* timePassword_ = nullptr;
    QLineEdit* hoursRead_ = nullptr;
    std::array<QLineEdit*, 6> passwords_{};
    QPushButton* setTime_ = nullptr;
    QPushButton* readTime_ = nullptr;
    QPushButton* setPasswords_ = nullptr;

    QGroupBox* bluetoothGroup_ = nullptr;
    QLineEdit* currentBluetooth_ = nullptr;
    QLineEdit* newBluetooth_ = nullptr;
    QPushButton* pair_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* clear_ = nullptr;

    QVBoxLayout* provisioningPlace_ = nullptr;

    QGroupBox* cloudGroup_ = nullptr;
    QLineEdit* cloudAccount_ = nullptr;
    QLineEdit* cloudPassword_ = nullptr;
    QLineEdit* cloudConfirmation_ = nullptr;
    QComboBox* providers_ = nullptr;
    QLineEdit* model_ = nullptr;
    QPlainTextEdit* provisioningText_ = nullptr;
    QPushButton* login_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* saveProvisioning_ = nullptr;
    // The button that had the focus when it was disabled for its request.
    QPointer<QWidget> returnFocus_;
    std::vector<Provider> providerList_;
    std::string serialNumber_;
    std::string deviceKey_;
    bool provisioned_ = false; // a device was created: its serial number and key may be saved

    // The program's web client and the worker that runs its requests, one at a time.
    WebClient web_;
    std::thread webWorker_;
    bool webBusy_ = false;
    BusyWait webWait_; // a web request shows on the window's busy indicator
    std::atomic<bool> webStop_{false};
};

} // namespace kvtt
