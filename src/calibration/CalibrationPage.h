#pragma once
#include "calibration/CalibrationRequest.h"
#include "common/Clock.h"
#include "common/Language.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;

namespace kvtt {

struct PageContext;
struct PackStatus;
class LinkRequest;
class Prompter;

// The calibration tab: the board's live cell voltages, temperatures and current beside entry
// fields for the reference values, and the four buttons that write them into the board's
// calibration registers. A button checks the entries and queues one request; the request
// waits for the serial link and runs on a worker, and its result comes as one message.
class CalibrationPage : public QWidget {
    Q_OBJECT
public:
    // `waitClock` times the wait for the link (tests pass a fake one).
    CalibrationPage(PageContext& context, Prompter& prompter, QWidget* parent = nullptr,
                    Clock& waitClock = steadyClock());

    void applyLanguageTexts(Language language);
    // Shows the board's live readings beside the entries; called on every refresh of the
    // main window. Never touches the link.
    void showLiveValues(const PackStatus& status);

    // The buttons' operations.
    void calibrateVoltageTemperature();
    void calibrateIdleCurrent();
    void calibrateChargeCurrent();
    void calibrateDischargeCurrent();

    QLineEdit* cellLiveField(int cell) const { return cellLive_[static_cast<std::size_t>(cell - 1)]; }
    QLineEdit* cellTargetField(int cell) const { return cellTarget_[static_cast<std::size_t>(cell - 1)]; }
    QLineEdit* sensorLiveField(int row) const { return sensorLive_[static_cast<std::size_t>(row - 1)]; }
    QLineEdit* sensorTargetField(int row) const { return sensorTarget_[static_cast<std::size_t>(row - 1)]; }
    QLineEdit* actualCurrentField() const { return actualCurrent_; }
    QLineEdit* chargeReferenceField() const { return chargeReference_; }
    QLineEdit* dischargeReferenceField() const { return dischargeReference_; }
    QPushButton* calibrateButton() const { return calibrateButton_; }
    QPushButton* idleButton() const { return idleButton_; }
    QPushButton* chargeButton() const { return chargeButton_; }
    QPushButton* dischargeButton() const { return dischargeButton_; }
    LinkRequest* linkRequest() const { return request_; }

signals:
    // A queued request has ended (after its message).
    void requestFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    // Reads the cell targets and both current references into `job`; on a refused field
    // shows the message naming it, puts the cursor there and returns false.
    bool takeBoundFields(CalibrationJob& job);
    bool takeField(QLineEdit* field, const QString& label, std::uint32_t max, std::uint32_t& value);
    bool refuseCurrent(CurrentRefusal refusal);
    void queue(const CalibrationJob& job);
    void showOutcome(const CalibrationOutcome& outcome, CalibrationRequest request);
    void updateButtons();
    void setAccessibleNames(Language language);

    PageContext& context_;
    Prompter& prompter_;
    LinkRequest* request_ = nullptr;

    QGroupBox* voltageGroup_ = nullptr;
    QGroupBox* currentGroup_ = nullptr;
    std::array<QLabel*, CalibrationCellCount> cellLabels_{};
    std::array<QLineEdit*, CalibrationCellCount> cellLive_{};
    std::array<QLineEdit*, CalibrationCellCount> cellTarget_{};
    std::array<QLabel*, CalibrationSensorCount> sensorLabels_{};
    std::array<QLineEdit*, CalibrationSensorCount> sensorLive_{};
    std::array<QLineEdit*, CalibrationSensorCount> sensorTarget_{};
    QLabel* actualCurrentLabel_ = nullptr;
    QLineEdit* actualCurrent_ = nullptr;
    QLineEdit* chargeReference_ = nullptr;
    QLineEdit* dischargeReference_ = nullptr;
    QPushButton* calibrateButton_ = nullptr;
    QPushButton* idleButton_ = nullptr;
    QPushButton* chargeButton_ = nullptr;
    QPushButton* dischargeButton_ = nullptr;

    // The button pressed for the running request, which gets the focus back after it.
    QPointer<QPushButton> returnFocus_;
    // The last live current shown, in mA; nothing before the first refresh.
    std::optional<std::int32_t> liveCurrent_;
};

} // namespace kvtt
