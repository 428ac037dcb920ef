#pragma once
#include "app/AppContext.h"
#include "common/Language.h"
#include "common/Tri.h"
#include "app/QtTranslations.h"
#include "monitor/DataLog.h"
#include "monitor/MonitorCycle.h"
#include "monitor/PackStatus.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace kvtt {

class CalibrationPage;
class FactoryPage;
class PackInfoPage;
class ParameterPage;
class PageTabControl;
class Prompter;
class TrendPage;

// The application's one window: the tab control with the four pages, the command buttons,
// the "Save Data" box, the language buttons and the three-part status line (link state,
// serial settings, clock). Owns live monitoring: Start and Stop, the once-a-second timer
// that starts a monitoring cycle on a worker, and the handling of the worker's reports.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `settingsPath` is the "Comfig.ini" the window loads now and saves after the settings
    // dialog's OK.
    MainWindow(AppContext& context, Prompter& prompter, std::string settingsPath, QWidget* parent = nullptr);
    // Stops a running worker and waits for it: the worker uses this window's job and reports to it.
    ~MainWindow() override;

    // Asks for the data log's file; returns an empty text when the user cancels. The default
    // runs the save dialog. `proposedPath` is the proposed name in the folder used last for a
    // data log (kept in the settings file; the working folder at first).
    using LogFileChooser = std::function<QString(QWidget* parent, const QString& proposedPath)>;
    void setLogFileChooser(LogFileChooser chooser) { chooseLogFile_ = std::move(chooser); }

    // Tab indexes.
    enum Tab { PackInfoTab, ParameterTab, CalibrationTab, FactoryTab, TrendTab, TabCount };

    PageTabControl* tabControl() const { return tabs_; }
    PackInfoPage* packInfoPage() const { return packInfoPage_; }
    ParameterPage* parameterPage() const { return parameterPage_; }
    CalibrationPage* calibrationPage() const { return calibrationPage_; }
    FactoryPage* factoryPage() const { return factoryPage_; }
    TrendPage* trendPage() const { return trendPage_; }
    QWidget* page(Tab tab) const { return pages_[tab]; }
    QPushButton* commPortButton() const { return commPortButton_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    QPushButton* upgradeButton() const { return upgradeButton_; }
    QPushButton* helpButton() const { return helpButton_; }
    QCheckBox* saveDataBox() const { return saveDataBox_; }
    QRadioButton* languageButton(Language language) const { return languageButtons_[static_cast<int>(language)]; }
    QLabel* statusLine() const { return statusLine_; }
    QLabel* settingsLine() const { return settingsLine_; }
    QLabel* clockLine() const { return clockLine_; }
    // What the window waits for while a request takes longer than a moment ("waiting for the
    // board …"), empty otherwise.
    QLabel* busyLine() const { return busyLine_; }
    // Shown beside the status line while the port cannot be opened for lack of permission.
    QLabel* accessHintLine() const { return accessHint_; }

    bool scanning() const { return monitorTimer_.isActive(); }
    bool scanStopped() const { return scanStopped_; }
    std::int32_t monitorState() const { return monitorState_.load(); }
    const DataLog& dataLog() const { return dataLog_; }

    // A command's text and its access key.
    struct CommandText {
        const Tri* text;
        char key;
    };

    // The monitoring timer's status-line text for a monitor state.
    static QString monitorStatusText(std::int32_t state, bool scanStopped, Language language);

public slots:
    void startMonitoring();
    void stopMonitoring();
    void openCommSettings();
    void setLanguage(kvtt::Language language);
    // One tick of the monitoring timer: starts a cycle when the last worker has ended and
    // the link is free.
    void monitorTick();

signals:
    // The left part of the status line (link state) took a new text.
    void statusLineChanged(const QString& text);
    // A monitoring cycle's values are on the pages.
    void packRefreshed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setStatusLine(const QString& text);
    void buildControls();
    void fitPages();
    // The room the largest page asks for.
    QSize naturalPageSize() const;
    std::vector<std::pair<QAbstractButton*, CommandText>> commands() const;
    void applyCommandTexts(Language language);
    void applyLanguageTexts();
    void updateClock();
    void onSaveDataClicked(bool checked);
    // Writes a row into the data log; a row that cannot be written ends logging with one
    // message naming the file and the cause.
    void writeLogRow();
    // The "Save Data" box's tooltip: the log's file and its rows while logging.
    void updateLogTip();
    // Handlers of the worker's two reports (run on the window thread).
    // `deniedPort` names the port when it could not be opened for lack of permission.
    void onMonitorStateChanged(std::int32_t state, const std::string& deniedPort);
    // Shows how to get access to `deniedPort`, or hides the hint when it is empty.
    void showAccessHint(const std::string& deniedPort);
    void onCycleDone(const PackStatus& status, std::int32_t state, const MonitorCycleResult& result);

    AppContext& context_;
    Prompter& prompter_;
    std::string settingsPath_;
    LogFileChooser chooseLogFile_;
    QtTranslations qtTranslations_;
    QSize fittedSize_;  // the size fitPages() gave the window last
    bool shownOnce_ = false;

    PageTabControl* tabs_ = nullptr;
    PackInfoPage* packInfoPage_ = nullptr;
    ParameterPage* parameterPage_ = nullptr;
    CalibrationPage* calibrationPage_ = nullptr;
    FactoryPage* factoryPage_ = nullptr;
    TrendPage* trendPage_ = nullptr;
    std::array<QWidget*, TabCount> pages_{};
    std::array<QScrollArea*, TabCount> scrollAreas_{}; // each page scrolls in its own
    QPushButton* commPortButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* upgradeButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QCheckBox* saveDataBox_ = nullptr;
    std::array<QRadioButton*, 3> languageButtons_{};
    QLabel* statusLine_ = nullptr;
    QLabel* settingsLine_ = nullptr;
    QLabel* clockLine_ = nullptr;
    QLabel* busyLine_ = nullptr;
    QLabel* accessHint_ = nullptr;
    std::string deniedPort_; // the port of the hint shown
    bool pressedWhileChecked_ = false; // a language button pressed that was checked already

    QTimer clockTimer_;   // timer 1
    QTimer monitorTimer_; // timer 2
    bool scanStopped_ = false;

    // The block handed to the monitoring worker: filled by the window when a cycle starts,
    // then written only by the worker until it has ended.
    struct MonitorJob {
        SerialPort port;   // a copy of the shared, closed port
        PackStatus status; // the pack record as it stood, filled by the cycle
        int comNumber = 0;
        std::uint32_t baudRate = 0;
    };
    // The worker: one monitoring cycle, reported with two queued calls, then the link freed.
    void monitorThread();

    MonitorJob monitorJob_;
    std::atomic<std::int32_t> monitorState_{0};

    DataLog dataLog_;
};

} // namespace kvtt
