/*
 * Builds the calibration tab and carries each button press from its entry fields to the board and
 * back. The grid holds 32 cell rows in four columns of eight, with the sensors in a fifth column.
 * `showLiveValues` fills the read-only live fields and keeps the last live current, which the
 * charge and discharge checks then read. Each button copies the checked entries into a
 * `CalibrationJob`, and `queue` hands that job to the `LinkRequest`; its worker runs
 * `runCalibration`, and the completion it returns shows the outcome through `showOutcome`.
 * `updateButtons` disables every button while a request is busy, keeps the focus on the page
 * meanwhile and gives it back afterwards.
 */
#include "calibration/CalibrationPage.h"

#include "calibration/CalibrationTexts.h"
#include "widgets/PageContext.h"
#include "protocol/FailureAdvice.h"
#include "widgets/KeyGuard.h"
#include "widgets/LinkRequest.h"
#include "widgets/Mnemonic.h"
#include "widgets/Prompter.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvtt {

using namespace CalibrationText;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QString cellLabel(int cell)
{
    // The ninth label has always read this way.
    return cell == 9 ? QStringLiteral("Cell 9") : QStringLiteral("Cell%1").arg(cell);
}

QString sensorLabel(int row)
{
    return QStringLiteral("NTC%1").arg(row);
}

constexpr int RowsPerColumn = 8;

// Access keys (the same letter in every language; the main window's row keeps C, S, T, U,
// H, D and E).
constexpr char VoltageGroupKey = 'V', CurrentGroupKey = 'N', CalibrateKey = 'L', IdleKey = 'I', ChargeKey = 'G',
               DischargeKey = 'R';

} // namespace

CalibrationPage::CalibrationPage(PageContext& context, Prompter& prompter, QWidget* parent, Clock& waitClock)
    : QWidget(parent), context_(context), prompter_(prompter)
{
    request_ = new LinkRequest(context_, prompter_, this, waitClock);
    // Buttons are re-enabled before `requestFinished` is emitted, so anything listening to that
    // signal already sees the page idle.
    connect(request_, &LinkRequest::finished, this, [this] {
        updateButtons();
        emit requestFinished();
    });
    buildControls();
    // The page starts with Simplified Chinese texts until the window applies its own language
    // through `applyLanguageTexts`.
    applyLanguageTexts(Language::SimplifiedChinese);
}

void CalibrationPage::buildControls()
{
    const QFontMetrics metrics(font());
    // Sized for the widest live text, a temperature like "-3276.8C", plus 14 px of frame.
    const int liveWidth = metrics.horizontalAdvance(QStringLiteral("-3276.8C")) + 14;
    const int targetWidth = metrics.horizontalAdvance(QStringLiteral("000000")) + 14;
    auto makeLive = [&](int width) {
        auto* field = new QLineEdit(this);
        field->setReadOnly(true);
        // Click focus only, so Tab skips the read-only live fields and moves between the editable
        // targets.
        field->setFocusPolicy(Qt::ClickFocus);
        field->setFixedWidth(width);
        return field;
    };
    auto makeTarget = [&](const QString& text) {
        auto* field = new QLineEdit(text, this);
        field->setFixedWidth(targetWidth);
        return field;
    };

    // Cells in four columns of eight, the sensors in a fifth; each row: label, live value,
    // target.
    voltageGroup_ = new QGroupBox(this);
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(4);
    rows->setVerticalSpacing(5);
    // Each block uses four grid columns: label, live value, target, and a 14 px spacer; block 4,
    // the sensor column, is the last and gets no spacer.
    auto place = [&](int block, int row, QLabel* label, QLineEdit* live, QLineEdit* target) {
        const int column = block * 4;
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(target);
        rows->addWidget(label, row, column);
        rows->addWidget(live, row, column + 1);
        rows->addWidget(target, row, column + 2);
        if (block < 4)
            rows->setColumnMinimumWidth(column + 3, 14);
    };
    for (int n = 1; n <= static_cast<int>(CalibrationCellCount); ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        cellLabels_[i] = new QLabel(cellLabel(n), this);
        cellLive_[i] = makeLive(liveWidth);
        cellLive_[i]->setObjectName(QStringLiteral("cellLive%1").arg(n));
        cellTarget_[i] = makeTarget(QStringLiteral("0"));
        cellTarget_[i]->setObjectName(QStringLiteral("cellTarget%1").arg(n));
        // Cell n goes to block (n-1)/8, row (n-1)%8; for example, cell 19 lands in block 2, row 2,
        // at grid columns 8 to 10.
        place((n - 1) / RowsPerColumn, (n - 1) % RowsPerColumn, cellLabels_[i], cellLive_[i], cellTarget_[i]);
    }
    for (int k = 1; k <= static_cast<int>(CalibrationSensorCount); ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        sensorLabels_[i] = new QLabel(sensorLabel(k), this);
        sensorLive_[i] = makeLive(liveWidth);
        sensorLive_[i]->setObjectName(QStringLiteral("sensorLive%1").arg(k));
        // Sensor targets start empty and cell targets start at "0"; both mean "leave as is", since
        // empty sensor fields are skipped and zero cell targets are never written.
        sensorTarget_[i] = makeTarget(QString());
        sensorTarget_[i]->setObjectName(QStringLiteral("sensorTarget%1").arg(k));
        place(4, k - 1, sensorLabels_[i], sensorLive_[i], sensorTarget_[i]);
    }
    calibrateButton_ = new QPushButton(this);
    calibrateButton_->setObjectName("calibrateButton");
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(calibrateButton_);
    auto* voltageLayout = new QVBoxLayout(voltageGroup_);
    voltageLayout->addLayout(rows);
    voltageLayout->addSpacing(4);
    voltageLayout->addLayout(buttonRow);

    // The current row.
    currentGroup_ = new QGroupBox(this);
    actualCurrentLabel_ = new QLabel(this);
    actualCurrent_ = makeLive(liveWidth);
    actualCurrent_->setObjectName("actualCurrent");
    actualCurrentLabel_->setBuddy(actualCurrent_);
    idleButton_ = new QPushButton(this);
    idleButton_->setObjectName("idleButton");
    chargeButton_ = new QPushButton(this);
    chargeButton_->setObjectName("chargeButton");
    dischargeButton_ = new QPushButton(this);
    dischargeButton_->setObjectName("dischargeButton");
    chargeReference_ = makeTarget(QStringLiteral("0"));
    chargeReference_->setObjectName("chargeReference");
    dischargeReference_ = makeTarget(QStringLiteral("0"));
    dischargeReference_->setObjectName("dischargeReference");
    auto* currentLayout = new QHBoxLayout(currentGroup_);
    currentLayout->setSpacing(6);
    currentLayout->addWidget(actualCurrentLabel_);
    currentLayout->addWidget(actualCurrent_);
    currentLayout->addWidget(new QLabel(utf8(MilliampUnit), this));
    currentLayout->addSpacing(24);
    currentLayout->addWidget(idleButton_);
    currentLayout->addSpacing(24);
    currentLayout->addWidget(chargeButton_);
    currentLayout->addWidget(chargeReference_);
    currentLayout->addWidget(new QLabel(utf8(MilliampUnit), this));
    currentLayout->addSpacing(24);
    currentLayout->addWidget(dischargeButton_);
    currentLayout->addWidget(dischargeReference_);
    currentLayout->addWidget(new QLabel(utf8(MilliampUnit), this));
    currentLayout->addStretch(1);

    for (QPushButton* b : {calibrateButton_, idleButton_, chargeButton_, dischargeButton_}) {
        // Not auto-default, so Enter in an entry field cannot trigger a calibration;
        // `keyPressEvent` swallows Enter and Escape as well.
        b->setAutoDefault(false);
        b->setMinimumWidth(96);
    }
    connect(calibrateButton_, &QPushButton::clicked, this, &CalibrationPage::calibrateVoltageTemperature);
    connect(idleButton_, &QPushButton::clicked, this, &CalibrationPage::calibrateIdleCurrent);
    connect(chargeButton_, &QPushButton::clicked, this, &CalibrationPage::calibrateChargeCurrent);
    connect(dischargeButton_, &QPushButton::clicked, this, &CalibrationPage::calibrateDischargeCurrent);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(10);
    root->addWidget(voltageGroup_);
    root->addWidget(currentGroup_);
    root->addStretch(1);
}

void CalibrationPage::applyLanguageTexts(Language language)
{
    // The access-key letter stays the same in every language; only the caption text changes.
    setAccessKeyText(voltageGroup_, utf8(VoltageTemperatureGroup.text(language)), QLatin1Char(VoltageGroupKey),
                     language);
    setAccessKeyText(currentGroup_, utf8(CurrentGroup.text(language)), QLatin1Char(CurrentGroupKey), language);
    actualCurrentLabel_->setText(utf8(ActualCurrent.text(language)));
    setAccessKeyText(calibrateButton_, utf8(CalibrateButton.text(language)), QLatin1Char(CalibrateKey), language);
    setAccessKeyText(idleButton_, utf8(IdleButton.text(language)), QLatin1Char(IdleKey), language);
    setAccessKeyText(chargeButton_, utf8(ChargeButton.text(language)), QLatin1Char(ChargeKey), language);
    setAccessKeyText(dischargeButton_, utf8(DischargeButton.text(language)), QLatin1Char(DischargeKey), language);
    // Must come after the label texts are set, because the accessible names are built from those
    // texts.
    setAccessibleNames(language);
}

void CalibrationPage::setAccessibleNames(Language language)
{
    const QString live = utf8(LiveSuffix.text(language));
    const QString target = utf8(TargetSuffix.text(language));
    for (std::size_t i = 0; i < CalibrationCellCount; ++i) {
        // A name such as "Cell3" plus a space and the live suffix of the current language.
        cellLive_[i]->setAccessibleName(cellLabels_[i]->text() + ' ' + live);
        cellTarget_[i]->setAccessibleName(cellLabels_[i]->text() + ' ' + target);
    }
    for (std::size_t i = 0; i < CalibrationSensorCount; ++i) {
        sensorLive_[i]->setAccessibleName(sensorLabels_[i]->text() + ' ' + live);
        sensorTarget_[i]->setAccessibleName(sensorLabels_[i]->text() + ' ' + target);
    }
    actualCurrent_->setAccessibleName(actualCurrentLabel_->text());
    chargeReference_->setAccessibleName(utf8(ChargeButton.text(language)) + ' ' + utf8(MilliampUnit));
    dischargeReference_->setAccessibleName(utf8(DischargeButton.text(language)) + ' ' + utf8(MilliampUnit));
}

void CalibrationPage::showLiveValues(const PackStatus& status)
{
    // Only what the last cycle read: a calibration against an old value would be wrong.
    const std::size_t cells = shownCellCount(status);
    // A field shows a value only when the status still reports that cell and the last cycle
    // actually read it; otherwise it is cleared, so a stale reading is never shown beside a
    // target.
    for (std::size_t i = 0; i < CalibrationCellCount; ++i)
        cellLive_[i]->setText(i < cells && cellFresh(status, i) ? QString::fromStdString(liveCellText(status.cellVoltages[i]))
                                                                : QString());
    const std::size_t sensors = shownTemperatureCount(status);
    for (std::size_t i = 0; i < CalibrationSensorCount; ++i)
        sensorLive_[i]->setText(i < sensors && temperatureFresh(status, i)
                                    ? QString::fromStdString(liveTemperatureText(status.temperatures[i]))
                                    : QString());
    if (status.fresh(StatusPart::BasicInfo)) {
        // Kept for the direction checks of the current buttons; when basic info is not fresh it is
        // reset, and those checks then skip the direction test.
        liveCurrent_ = liveCurrentMilliamps(status);
        actualCurrent_->setText(QString::number(*liveCurrent_));
    } else {
        liveCurrent_.reset();
        actualCurrent_->clear();
    }
}

bool CalibrationPage::takeField(QLineEdit* field, const QString& label, std::uint32_t max, std::uint32_t& value)
{
    // On refusal the message names the field and its maximum, and the cursor is put back there
    // with the text selected for retyping.
    if (parseUnsignedEntry(field->text().toStdString(), max, value))
        return true;
    const Language language = context_.language;
    prompter_.show(this, CaptionError,
                   utf8(NotAWholeNumber.text(language)).arg(label).arg(max), Prompter::Icon::Error);
    field->setFocus();
    field->selectAll();
    return false;
}

bool CalibrationPage::takeBoundFields(CalibrationJob& job)
{
    // Cells are checked in order and the first refused field stops the run. The two current
    // references are read for every request that calls this, so an invalid charge field also
    // blocks a voltage calibration.
    for (std::size_t i = 0; i < CalibrationCellCount; ++i)
        if (!takeField(cellTarget_[i], cellLabels_[i]->text(), MaxCellTargetMv, job.cellTargets[i]))
            return false;
    return takeField(chargeReference_, chargeButton_->accessibleName(), MaxCurrentReferenceMa, job.chargeReference) &&
           takeField(dischargeReference_, dischargeButton_->accessibleName(), MaxCurrentReferenceMa, job.dischargeReference);
}

bool CalibrationPage::refuseCurrent(CurrentRefusal refusal)
{
    // `false` means "not refused": callers go on to queue the job.
    if (refusal == CurrentRefusal::None)
        return false;
    const Language language = context_.language;
    prompter_.show(this, utf8(ErrorCaption.text(language)), utf8(currentRefusalText(refusal).text(language)),
                   Prompter::Icon::Error);
    return true;
}

void CalibrationPage::calibrateVoltageTemperature()
{
    CalibrationJob job;
    job.request = CalibrationRequest::VoltageTemperature;
    if (!takeBoundFields(job))
        return;
    for (std::size_t k = 0; k < CalibrationSensorCount; ++k) {
        const QString text = sensorTarget_[k]->text().trimmed();
        // A sensor field that is empty after trimming leaves its target unset, so nothing is
        // written for that sensor.
        if (text.isEmpty())
            continue;
        // Text that is not a number reads as 0 rather than being refused; only the range is
        // checked here.
        const std::int32_t tenths = parseTemperatureEntry(text.toStdString());
        if (!temperatureInRange(tenths)) {
            prompter_.show(this, CaptionError,
                           utf8(TemperatureOutOfRange.text(context_.language)).arg(sensorLabels_[k]->text()),
                           Prompter::Icon::Error);
            sensorTarget_[k]->setFocus();
            sensorTarget_[k]->selectAll();
            return;
        }
        // Stored by field index; the worker maps field k onto the k-th fitted sensor in the mask
        // it reads from the board.
        job.temperatureTargets[k] = tenths;
    }
    queue(job);
}

void CalibrationPage::calibrateIdleCurrent()
{
    CalibrationJob job;
    job.request = CalibrationRequest::IdleCurrent;
    // The zero-current point needs no entry and no check.
    queue(job);
}

void CalibrationPage::calibrateChargeCurrent()
{
    CalibrationJob job;
    job.request = CalibrationRequest::ChargeCurrent;
    // The fields are checked first; the direction refusal is shown only when every field passes,
    // because of `||` short-circuiting.
    if (!takeBoundFields(job) || refuseCurrent(checkChargeCalibration(job.chargeReference, liveCurrent_)))
        return;
    queue(job);
}

void CalibrationPage::calibrateDischargeCurrent()
{
    CalibrationJob job;
    job.request = CalibrationRequest::DischargeCurrent;
    if (!takeBoundFields(job) || refuseCurrent(checkDischargeCalibration(job.dischargeReference, liveCurrent_)))
        return;
    queue(job);
}

void CalibrationPage::queue(const CalibrationJob& job)
{
    // The job is a copy: the worker reads nothing the window may change meanwhile.
    request_->requestExchange({CalibrationWaitLimitMs, LinkRequest::portOccupiedText()}, OpenFailed,
                              [this, job](Port& port, Clock& clock) -> LinkRequest::Completion {
                                  const CalibrationOutcome outcome = runCalibration(port, job, clock);
                                  return [this, outcome, request = job.request] { showOutcome(outcome, request); };
                              });
    // Called after queuing so the buttons turn disabled while the request waits or runs.
    updateButtons();
}

void CalibrationPage::showOutcome(const CalibrationOutcome& outcome, CalibrationRequest request)
{
    const Language language = context_.language;
    // Below the system's message: which request, what went wrong, what to do.
    const Tri& name = request == CalibrationRequest::IdleCurrent       ? IdleButton
                      : request == CalibrationRequest::ChargeCurrent    ? ChargeButton
                      : request == CalibrationRequest::DischargeCurrent ? DischargeButton
                                                                        : CalibrateButton;
    const std::string detail = failureDetail(name, outcome.failure, language);
    // The detail is separated by a blank line, and nothing is added when the failure has no
    // detail.
    const QString below = detail.empty() ? QString() : "\n\n" + QString::fromStdString(detail);
    // Setup mode was never entered, so nothing was written and no exit was attempted; only the
    // setup failure is reported.
    if (!outcome.setupEntered) {
        prompter_.show(this, CaptionError, utf8(SetupFailed.text(language)) + below, Prompter::Icon::Error);
        return;
    }
    // A board left in setup mode is an error: it says so, why, and how to leave it.
    std::string text = calibrationMessage(outcome, language, ExitHint.text(language));
    // The detail goes only onto failed runs that did leave setup mode; for a board still in setup
    // mode, `calibrationMessage` already carries the exit failure and the hint.
    if (!outcome.successful() && !outcome.stayedInSetup)
        text += below.toStdString();
    // Staying in setup mode is shown as an error even though the text comes from the normal result
    // message.
    if (outcome.stayedInSetup)
        prompter_.show(this, CaptionError, QString::fromStdString(text), Prompter::Icon::Error);
    else
        prompter_.show(this, CaptionPrompt, QString::fromStdString(text), Prompter::Icon::Information);
}

void CalibrationPage::updateButtons()
{
    const bool idle = !request_->busy();
    const auto buttons = {calibrateButton_, idleButton_, chargeButton_, dischargeButton_};
    // A button that is disabled with the focus would hand it on to the next entry field
    // (selecting its text): the page holds the focus meanwhile and gives it back.
    for (QPushButton* b : buttons)
        if (!idle && b->hasFocus()) {
            // The pressed button is remembered and the page takes the focus, so disabling the
            // button cannot move the focus into an entry field.
            returnFocus_ = b;
            setFocus(Qt::OtherFocusReason);
        }
    for (QPushButton* b : buttons)
        b->setEnabled(idle);
    // The focus goes back only if the page still holds it, so a focus the user moved elsewhere is
    // left alone. `QPointer` becomes null if the button is deleted.
    if (idle && returnFocus_ && hasFocus())
        returnFocus_->setFocus(Qt::OtherFocusReason);
    if (idle)
        returnFocus_ = nullptr;
}

void CalibrationPage::keyPressEvent(QKeyEvent* event)
{
    // Keys that `swallowEnterAndEscape` does not consume go to the default handling.
    if (!swallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}

} // namespace kvtt
