#pragma once
#include "common/Clock.h"
#include "common/Language.h"
#include "common/Tri.h"
#include "params/PageValues.h"
#include "params/ParameterSequences.h"
#include "params/ParameterSet.h"
#include "protocol/PortProblem.h"
#include "widgets/BusyIndicator.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kvtt {

struct PageContext;
class LinkRequest;
class Prompter;
class WriteProgressDialog;

// The parameter tab: every field of the parameter set in engineering units, with "Read",
// "Write", "SaveFile" and "OpenFile". Owns its parameter set and page values.
//
// Controls are named for tests and automation: each edit by its field's key (its object
// name, e.g. "CellOverVoltage"), the production date "year", "month", "day", the counters
// "count0".."count10", the lists "packNumber", "overCurrent2", "overCurrent2Delay",
// "shortCircuit", "shortCircuitDelay", "overVoltageDelay", "underVoltageDelay", "scRelease",
// the boxes "doubling", "SWITCH_EN".."CHG_EN", "NTC1".."NTC8", the buttons "read", "write",
// "saveFile", "openFile" and the bar "readProgress". Every edit's accessible name is its
// row label in the current language.
class ParameterPage : public QWidget {
    Q_OBJECT
public:
    // `waitClock` times the waits for the link only (tests pass a fake one).
    ParameterPage(PageContext& context, Prompter& prompter, QWidget* parent = nullptr, Clock& waitClock = steadyClock());
    // A read still running reports to this page: it is waited for.
    ~ParameterPage() override;

    void applyLanguageTexts(Language language);

    // Shows a parameter set: every field converted to its page value, then the controls.
    void showParameters(const ParameterSet& set);
    // The page exchange, controls to page values: false (after its message, the field
    // focused) at the first edit that holds no value it can take.
    bool controlsToPageValues();
    // The page exchange, page values to controls.
    void pageValuesToControls();
    // The gate before anything is sent or stored: exchange, the checks, then `set` filled.
    // False (after the message) when a check failed; `set` is then untouched.
    bool collectParameters(ParameterSet& set);

    const PageValues& pageValues() const { return values_; }
    const ParameterSet& parameterSet() const { return set_; }
    // Waiting for the link or reading.
    bool reading() const;
    LinkRequest& linkRequest() { return *link_; }

    // Asks for a file name; an empty text cancels. Defaults run the file dialogs. Saving
    // proposes "Viz-YYYYMMDD.fig" in the folder a parameter file was chosen in last (kept in
    // the settings file), opening starts in that folder (the working folder at first).
    using FileChooser = std::function<QString(QWidget* parent, const QString& proposedName)>;
    void setSaveFileChooser(FileChooser chooser) { chooseSaveFile_ = std::move(chooser); }
    void setOpenFileChooser(FileChooser chooser) { chooseOpenFile_ = std::move(chooser); }
    // Runs the write dialog; the default runs it modally.
    using WriteDialogRunner = std::function<void(WriteProgressDialog& dialog)>;
    void setWriteDialogRunner(WriteDialogRunner runner) { runWriteDialog_ = std::move(runner); }

    // "Viz-YYYYMMDD.fig" for today.
    static QString proposedFileName();

public slots:
    void read();
    void write();
    void saveFile();
    void openFile();

signals:
    // A read ended (after its message or the values shown): `ok` when the values are shown.
    void readFinished(bool ok);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Edit;
    void buildControls();
    QLineEdit* addEdit(const char* key, const Tri& name, int kind);
    QLabel* addLabel(const Tri& text);
    void setButtonsEnabled(bool enabled);
    void startReadWorker();
    // `failure` says why the port could not be opened, when it could not.
    void onReadDone(const ParameterRunResult& result, const ParameterSet& set, const PortOpenFailure& failure);
    bool editToValue(const Edit& edit);
    void refuseEntry(QLineEdit* edit, const std::string& message);
    QString recentFolder() const;

    PageContext& context_;
    Prompter& prompter_;
    Clock& waitClock_;
    LinkRequest* link_ = nullptr;
    bool readRunning_ = false;
    BusyWait readBusy_; // the read shows on the window's busy indicator

    PageValues values_;
    ParameterSet set_;

    // One entry per edit, in creation (and tab) order.
    std::vector<std::unique_ptr<Edit>> edits_;
    // The texts as shown, with the bytes behind each, so that a text nobody edited goes back
    // byte for byte even where the screen cannot show every byte.
    struct ShownText {
        QString shown;
        std::string bytes;
    };
    std::array<ShownText, 3> shownTexts_;

    QPushButton* readButton_ = nullptr;
    QPushButton* writeButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QProgressBar* bar_ = nullptr;

    std::vector<std::pair<QGroupBox*, Tri>> groups_;
    std::vector<std::pair<QLabel*, Tri>> labels_;
    QComboBox* packNumber_ = nullptr;
    QComboBox* overCurrent2_ = nullptr;
    QComboBox* overCurrent2Delay_ = nullptr;
    QComboBox* shortCircuit_ = nullptr;
    QComboBox* shortCircuitDelay_ = nullptr;
    QComboBox* overVoltageDelay_ = nullptr;
    QComboBox* underVoltageDelay_ = nullptr;
    QComboBox* scRelease_ = nullptr;
    QCheckBox* doubling_ = nullptr;
    std::array<QCheckBox*, BatteryConfigBitCount> functions_{};
    std::array<QCheckBox*, NtcCount> ntc_{};
    std::array<QLineEdit*, ProtectionCountCount> counters_{};

    FileChooser chooseSaveFile_;
    FileChooser chooseOpenFile_;
    WriteDialogRunner runWriteDialog_;
};

} // namespace kvtt
