#include "app/MainWindow.h"
#include "widgets/FileFolder.h"

#include "widgets/AccessibleWidgets.h"
#include "widgets/BusyIndicator.h"
#include "widgets/KeyGuard.h"

#include "app/AboutDialog.h"
#include "app/AppTexts.h"
#include "app/CommSettingsDialog.h"
#include "app/HelpDialog.h"
#include "app/SettingsFile.h"
#include "calibration/CalibrationPage.h"
#include "factory/FactoryPage.h"
#include "monitor/MonitorCycle.h"
#include "monitor/MonitorTexts.h"
#include "monitor/PackInfoPage.h"
#include "params/ParameterPage.h"
#include "trend/TrendPage.h"
#include "upgrade/UpgradeDialog.h"
#include "protocol/PortPermission.h"
#include "widgets/Mnemonic.h"
#include "widgets/PageTabControl.h"
#include "widgets/StatusText.h"
#include "widgets/Prompter.h"
#include "widgets/TextRoom.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstring>
#include <ctime>

namespace kvtt {

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The window icon: a small upright battery, drawn by the program.
QIcon batteryIcon()
{
    QIcon icon;
    for (int side : {16, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double u = side / 16.0;
        p.setPen(QPen(QColor(30, 30, 110), u));
        p.setBrush(QColor(235, 235, 235));
        p.drawRect(QRectF(6 * u, 0.5 * u, 4 * u, 2 * u));
        p.drawRoundedRect(QRectF(3.5 * u, 2.5 * u, 9 * u, 13 * u), u, u);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 240, 20));
        p.drawRect(QRectF(4.5 * u, 7 * u, 7 * u, 7.5 * u));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString defaultLogFileChooser(QWidget* parent, const QString& proposedPath)
{
    const QFileInfo proposed(proposedPath);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(utf8(DataLog::SaveDialogFilter));
    dialog.setDefaultSuffix(utf8(AppText::DataLogSuffix));
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// The command row's texts and access keys (the same letter in every language).
using Command = MainWindow::CommandText;
constexpr Command CommPortKey{&AppText::CommPort, 'C'};
constexpr Command StartKey{&AppText::Start, 'S'};
constexpr Command StopKey{&AppText::Stop, 'T'};
constexpr Command UpgradeKey{&AppText::Upgrade, 'U'};
constexpr Command HelpKey{&AppText::Help, 'H'};
constexpr Command SaveDataKey{&AppText::SaveData, 'D'};

// The least room a page keeps below the tabs; a page that needs more scrolls.
constexpr int MinimumPageHeight = 200;

} // namespace

MainWindow::MainWindow(AppContext& context, Prompter& prompter, std::string settingsPath, QWidget* parent)
    : QWidget(parent), context_(context), prompter_(prompter), settingsPath_(std::move(settingsPath)),
      chooseLogFile_(defaultLogFileChooser)
{
    // Assistive technology sees the application's window, not a filler.
    setAccessibleRole(this, QAccessible::Window);
    setWindowTitle(utf8(AppText::WindowTitle));
    setWindowIcon(batteryIcon());

    context_.language = Language::SimplifiedChinese;
    qtTranslations_.use(context_.language);
    // The file dialogs' folders, from the last run; each change is kept at once.
    loadRecentFolders(settingsPath_, context_.recentFolders);
    context_.recentFolders.setOnChange([path = settingsPath_](FolderKind kind, const std::string& folder) {
        saveRecentFolder(path, kind, folder);
    });
    buildControls();
    languageButtons_[0]->setChecked(true);

    context_.commSettings = loadCommSettings(settingsPath_);
    // Told once the window is up: the defaults are in use, and OK in the settings dialog will
    // not replace what is there.
    if (const std::string problem = settingsFileProblem(settingsPath_, context_.language); !problem.empty())
        QTimer::singleShot(0, this, [this, problem] {
            prompter_.show(this, CaptionError,
                           utf8(AppText::SettingsUnusable.text(context_.language)) + "\n" + utf8(problem.c_str()),
                           Prompter::Icon::Error);
        });
    // The start-up form of the settings line (with the parity) until the language changes.
    settingsLine_->setText(QString::fromStdString(commSettingsLine(context_.commSettings)));

    clockTimer_.setInterval(1000);
    connect(&clockTimer_, &QTimer::timeout, this, &MainWindow::updateClock);
    clockTimer_.start();
    updateClock();

    monitorTimer_.setInterval(1000);
    connect(&monitorTimer_, &QTimer::timeout, this, &MainWindow::monitorTick);

    stopButton_->hide();
    setStatusLine(utf8(AppText::NotConnected.zhCN));
    QApplication::beep();
}

MainWindow::~MainWindow()
{
    monitorTimer_.stop();
    // A worker still running writes this window's job and posts to it: ask it to stop (its
    // reads and waits end within moments) and let it end first. The window is already
    // hidden, so the user does not wait on a frozen window.
    context_.stopWorkers();
}

void MainWindow::buildControls()
{
    tabs_ = new PageTabControl(this);
    packInfoPage_ = new PackInfoPage(context_.language, this);
    pages_[PackInfoTab] = packInfoPage_;
    parameterPage_ = new ParameterPage(context_, prompter_, this);
    pages_[ParameterTab] = parameterPage_;
    calibrationPage_ = new CalibrationPage(context_, prompter_, this);
    pages_[CalibrationTab] = calibrationPage_;
    factoryPage_ = new FactoryPage(context_, prompter_, this);
    if (!settingsPath_.empty())
        factoryPage_->setSettingsReaders({[path = settingsPath_] { return loadBluetoothClearCode(path); },
                                          [path = settingsPath_] { return loadCloudService(path); }});
    pages_[FactoryTab] = factoryPage_;
    trendPage_ = new TrendPage(context_, prompter_, this);
    pages_[TrendTab] = trendPage_;
    // Each page scrolls in its place when the window is smaller than the page wants (a
    // 1024 x 600 screen): the window's minimum does not depend on the pages.
    for (int t = 0; t < TabCount; ++t) {
        auto* scroll = new QScrollArea(tabs_);
        scroll->setObjectName(QStringLiteral("pageScroll%1").arg(t));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setAutoFillBackground(false);
        pages_[t]->setAutoFillBackground(false);
        scroll->setWidget(pages_[t]);
        scrollAreas_[t] = scroll;
        tabs_->addPage(utf8(AppText::Tabs[t].zhCN), scroll);
    }
    // A control that takes the focus is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QScrollArea* scroll : scrollAreas_)
            if (now && scroll->widget() && scroll->widget()->isAncestorOf(now))
                scroll->ensureWidgetVisible(now, 8, 8);
    });

    commPortButton_ = new QPushButton(this);
    startButton_ = new QPushButton(this);
    stopButton_ = new QPushButton(this);
    stopButton_->hide(); // shown while monitoring, in Start's place
    upgradeButton_ = new QPushButton(this);
    helpButton_ = new QPushButton(this);
    saveDataBox_ = new QCheckBox(this);

    languageButtons_[0] = new QRadioButton(utf8(AppText::SimplifiedChineseButton), this);
    languageButtons_[1] = new QRadioButton(utf8(AppText::TraditionalChineseButton), this);
    languageButtons_[2] = new QRadioButton(withMnemonic(utf8(AppText::EnglishButton), 'E'), this);
    auto* languageGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        QRadioButton* button = languageButtons_[i];
        languageGroup->addButton(button, i);
        // A button checked by any means (a click, the keyboard, assistive technology's toggle
        // action) switches the language; a click on the button already checked applies it
        // again, as it always has (back to the first tab).
        connect(button, &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked && context_.language != static_cast<Language>(i))
                setLanguage(static_cast<Language>(i));
        });
        connect(button, &QRadioButton::pressed, this, [this, button] { pressedWhileChecked_ = button->isChecked(); });
        connect(button, &QRadioButton::clicked, this, [this, i] {
            if (pressedWhileChecked_)
                setLanguage(static_cast<Language>(i));
            pressedWhileChecked_ = false;
        });
    }

    // Each command keeps the room of its longest language, so a switch moves nothing.
    for (const auto& [button, command] : commands()) {
        button->setMinimumWidth(qobject_cast<QPushButton*>(button) ? 96 : 0);
        reserveTextRoom(button, accessKeyTexts(*command.text, QLatin1Char(command.key)));
    }
    applyCommandTexts(context_.language);
    tabs_->setAccessibleName(utf8(AppText::PagesName.text(context_.language)));
    for (QPushButton* b : {commPortButton_, startButton_, stopButton_, upgradeButton_, helpButton_})
        b->setAutoDefault(false);
    connect(commPortButton_, &QPushButton::clicked, this, &MainWindow::openCommSettings);
    connect(startButton_, &QPushButton::clicked, this, &MainWindow::startMonitoring);
    connect(stopButton_, &QPushButton::clicked, this, &MainWindow::stopMonitoring);
    // Toggled, not clicked: assistive technology's toggle action must start logging as a click does.
    connect(saveDataBox_, &QCheckBox::toggled, this, &MainWindow::onSaveDataClicked);
    connect(upgradeButton_, &QPushButton::clicked, this, [this] {
        UpgradeDialog dialog(context_, context_.upgradeChoices, prompter_, this);
        dialog.exec();
    });
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        HelpDialog dialog(prompter_, this, context_.language);
        dialog.exec();
    });
    addAboutEntry(this, context_.language);

    auto* commands = new QHBoxLayout;
    commands->setSpacing(10);
    commands->addWidget(commPortButton_);
    commands->addWidget(startButton_);
    commands->addWidget(stopButton_);
    commands->addWidget(upgradeButton_);
    commands->addWidget(helpButton_);
    commands->addSpacing(16);
    commands->addWidget(saveDataBox_);
    commands->addStretch(1);
    for (QRadioButton* r : languageButtons_)
        commands->addWidget(r);

    auto makeStatusPart = [this](Qt::Alignment alignment) {
        auto* label = new StatusText(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(alignment | Qt::AlignVCenter);
        label->setMargin(2);
        label->setMinimumWidth(60);
        return label;
    };
    // Beside the status line, while the port cannot be opened for lack of permission: how to get it.
    accessHint_ = new QLabel(this);
    accessHint_->setWordWrap(true);
    accessHint_->setTextInteractionFlags(Qt::TextSelectableByMouse); // the fix can be copied
    accessHint_->setStyleSheet(QStringLiteral("color: #b00000;"));
    accessHint_->hide();
    statusLine_ = makeStatusPart(Qt::AlignLeft);
    // What the window waits for, while a request takes longer than a moment.
    busyLine_ = makeStatusPart(Qt::AlignLeft);
    busyLine_->setObjectName(QStringLiteral("busyLine"));
    new BusyIndicator(this, [this](const QString& text) { busyLine_->setText(text); });
    settingsLine_ = makeStatusPart(Qt::AlignLeft);
    clockLine_ = makeStatusPart(Qt::AlignHCenter);
    // The clock changes every second and always takes the same room: a fixed size spares the
    // window a new layout each second.
    const QString clockSample = QStringLiteral("0000-00-00 00:00:00");
    clockLine_->setText(clockSample);
    clockLine_->setFixedSize(QFontMetrics(clockLine_->font()).horizontalAdvance(clockSample) + 24,
                             clockLine_->sizeHint().height());
    auto* status = new QHBoxLayout;
    status->setSpacing(3);
    status->addWidget(statusLine_, 2);
    status->addWidget(busyLine_, 2);
    status->addWidget(settingsLine_, 3);
    status->addWidget(clockLine_, 0);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 4);
    root->setSpacing(6);
    root->addWidget(tabs_, 1);
    root->addLayout(commands);
    root->addWidget(accessHint_);
    root->addLayout(status);
    fitPages();
}

std::vector<std::pair<QAbstractButton*, MainWindow::CommandText>> MainWindow::commands() const
{
    return {{commPortButton_, CommPortKey}, {startButton_, StartKey},     {stopButton_, StopKey},
            {upgradeButton_, UpgradeKey},   {helpButton_, HelpKey},       {saveDataBox_, SaveDataKey}};
}

void MainWindow::applyCommandTexts(Language language)
{
    for (const auto& [button, command] : commands())
        setAccessKeyText(button, utf8(command.text->text(language)), QLatin1Char(command.key), language);
}

QSize MainWindow::naturalPageSize() const
{
    QSize pageSize;
    for (QWidget* page : pages_)
        pageSize = pageSize.expandedTo(page->minimumSizeHint());
    return pageSize;
}

void MainWindow::fitPages()
{
    // The tab control places its pages itself: it asks for room for the largest one below the
    // tabs (labels change length with the language), and keeps only a small minimum: where the
    // screen is smaller, the pages scroll. A label changed a moment ago has not reached the
    // page's nested layouts yet: bring them up to date first, or the room would follow one
    // switch late.
    for (QWidget* page : pages_) {
        refreshLayouts(page);
        // A page hidden behind another tab gets the room its new texts need now: its scroll
        // area would not look again when it is shown.
        page->resize(page->size().expandedTo(page->minimumSizeHint()));
    }
    tabs_->setPreferredPageSize(naturalPageSize());
    tabs_->setMinimumSize(tabs_->minimumSizeHint().width(), tabs_->minimumSizeHint().height() + MinimumPageHeight);
    // A window at the size it was fitted to follows the need both ways (it grows at this very
    // switch and shrinks back when less is needed); one the user has resized keeps its size
    // as long as everything fits.
    const bool fitted = !fittedSize_.isValid() || size() == fittedSize_ || size() == minimumSize();
    layout()->activate();
    if (fitted && !isMaximized() && !isFullScreen()) {
        QSize wanted = sizeHint().expandedTo(minimumSizeHint());
        // Never larger than the screen (with room for a title bar and a task bar).
        if (const QScreen* shown = screen())
            wanted = wanted.boundedTo(shown->availableSize() - QSize(16, 48)).expandedTo(minimumSizeHint());
        resize(wanted);
        fittedSize_ = size();
    }
}

QString MainWindow::monitorStatusText(std::int32_t state, bool scanStopped, Language language)
{
    using namespace MonitorText;
    if (scanStopped)
        return utf8(ScanStop.text(language));
    if (state == MonitorOpenFailed)
        return utf8(OpenCommportError.text(language));
    if (state >= 10 && state <= 26)
        return utf8(ReadingDevice.text(language));
    if (state >= 40 && state <= 56)
        return utf8(ReadDeviceOk.text(language));
    return {};
}

void MainWindow::startMonitoring()
{
    if (context_.commSettings.portIndex == -1) {
        prompter_.show(this, CaptionError, utf8(AppText::NoValidComPort.text(context_.language)),
                       Prompter::Icon::Error);
        return;
    }
    commPortButton_->setEnabled(false);
    startButton_->hide();
    stopButton_->show();
    monitorTimer_.start();
    scanStopped_ = false;
}

void MainWindow::stopMonitoring()
{
    // A cycle that is running is not interrupted; it finishes and reports as usual.
    commPortButton_->setEnabled(true);
    startButton_->show();
    stopButton_->hide();
    monitorTimer_.stop();
    setStatusLine(utf8(MonitorText::ScanStop.text(context_.language)));
    scanStopped_ = true;
}

void MainWindow::monitorTick()
{
    if (context_.lastWorker.running())
        return;
    if (!context_.linkBusy.isLinkFree())
        return;
    context_.linkBusy.setLinkBusy();

    monitorJob_.port = context_.serialPort;
    monitorJob_.status = context_.packStatus;
    monitorJob_.comNumber = context_.commSettings.comNumber();
    monitorJob_.baudRate = static_cast<std::uint32_t>(context_.commSettings.baudRate);
    context_.lastWorker.start([this] { monitorThread(); });
}

void MainWindow::monitorThread()
{
    MonitorReports reports;
    // Each report carries what the worker has written, so the window reads nothing the
    // worker may still change; the worker never touches a widget.
    reports.stateChanged = [this] {
        const std::int32_t state = monitorState_.load();
        std::string denied = state == MonitorOpenFailed ? deniedPortName(monitorJob_.port, monitorJob_.comNumber) : "";
        QMetaObject::invokeMethod(
            this, [this, state, denied = std::move(denied)] { onMonitorStateChanged(state, denied); },
            Qt::QueuedConnection);
    };
    reports.cycleDone = [this](const MonitorCycleResult& result) {
        const std::int32_t state = monitorState_.load();
        const PackStatus status = monitorJob_.status;
        QMetaObject::invokeMethod(
            this, [this, status, state, result] { onCycleDone(status, state, result); }, Qt::QueuedConnection);
    };
    MonitorJob& job = monitorJob_;
    runMonitorCycle(job.port, job.comNumber, job.baudRate, job.status, monitorState_, reports, context_.clock);
    context_.linkBusy.clearLinkBusy();
}

void MainWindow::onMonitorStateChanged(std::int32_t state, const std::string& deniedPort)
{
    setStatusLine(monitorStatusText(state, scanStopped_, context_.language));
    if (state == MonitorOpenFailed)
        showAccessHint(deniedPort);
    else if (state >= MonitorReading)
        showAccessHint({}); // the port opened
}

void MainWindow::showAccessHint(const std::string& deniedPort)
{
    deniedPort_ = deniedPort;
    const QString text =
        deniedPort.empty() ? QString() : QString::fromStdString(noPermissionMessage(deniedPort, context_.language));
    accessHint_->setText(text);
    accessHint_->setVisible(!text.isEmpty());
    statusLine_->setToolTip(text);
}

void MainWindow::onCycleDone(const PackStatus& status, std::int32_t state, const MonitorCycleResult& result)
{
    // Whatever answered is kept in the pack record (a hardware version read alone too).
    context_.packStatus = status;
    const Language language = context_.language;
    // A cycle that read nothing is no reading: the displays keep the last values, the status
    // line says what failed, and the trend leaves a gap. (The port that did not open has said
    // so already.)
    if (state == MonitorReading || !result.answered()) {
        if (result.opened && !scanStopped_)
            setStatusLine(QString::fromStdString(fillText(MonitorText::ReadFailed, language, cycleFailuresText(result, language))));
        if (result.opened)
            trendPage_->addGap();
        return;
    }
    if (!result.complete() && !scanStopped_)
        setStatusLine(QString::fromStdString(fillText(MonitorText::ReadPartly, language, cycleFailuresText(result, language))));
    // Values whose request failed stay on the page, greyed, with why and since when.
    packInfoPage_->refresh(context_.packStatus, result.failures, context_.clock.tickCount());
    calibrationPage_->showLiveValues(context_.packStatus);
    trendPage_->addReading(context_.packStatus);
    if (dataLog_.isOpen())
        writeLogRow();
    emit packRefreshed();
}

void MainWindow::writeLogRow()
{
    if (dataLog_.appendRow(context_.packStatus, localNow())) {
        updateLogTip();
        if (dataLog_.restarted())
            prompter_.show(this, CaptionPrompt,
                           utf8(AppText::LogRestarted.text(context_.language))
                               .arg(QFile::decodeName(dataLog_.currentPath().c_str())),
                           Prompter::Icon::Information);
        return;
    }
    saveDataBox_->setChecked(false);
    updateLogTip();
    const Language language = context_.language;
    const int error = dataLog_.lastError();
    QString cause = QString::fromLocal8Bit(std::strerror(error));
    for (const AppText::ErrorCause& known : AppText::LogWriteCauses)
        if (known.error == error)
            cause = utf8(known.text.text(language));
    const QString text = utf8(AppText::LogWriteFailed.text(language)) + "\n\n" +
                         QFile::decodeName(dataLog_.failedPath().c_str()) + "\n" + cause;
    prompter_.show(this, CaptionError, text, Prompter::Icon::Error);
}

void MainWindow::updateLogTip()
{
    QString tip;
    if (dataLog_.isOpen())
        tip = utf8(AppText::LogFileTip.text(context_.language))
                  .arg(QFile::decodeName(dataLog_.currentPath().c_str()))
                  .arg(dataLog_.dataRowsInFile());
    saveDataBox_->setToolTip(tip);
}

void MainWindow::onSaveDataClicked(bool checked)
{
    if (!checked) {
        dataLog_.close();
        updateLogTip();
        return;
    }
    const QString name = QString::fromStdString(DataLog::proposedFileName(localNow()));
    const QString folder = QString::fromStdString(context_.recentFolders.folder(FolderKind::DataLogs));
    const QString proposed = QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(name);
    const QString path = chooseLogFile_ ? chooseLogFile_(this, proposed) : QString();
    if (path.isEmpty()) {
        saveDataBox_->setChecked(false);
        return;
    }
    context_.recentFolders.remember(FolderKind::DataLogs, folderOfFile(path));
    if (!dataLog_.open(QFile::encodeName(path).toStdString())) {
        saveDataBox_->setChecked(false);
        prompter_.show(this, CaptionError, utf8(DataLog::OpenErrorText), Prompter::Icon::Error);
    }
    updateLogTip();
}

void MainWindow::openCommSettings()
{
    const CommSettings before = context_.commSettings;
    CommSettingsDialog dialog(context_.commSettings, context_.language, this);
    if (dialog.exec() == QDialog::Accepted) {
        std::string problem;
        if (!saveCommSettings(settingsPath_, context_.commSettings, &problem, context_.language))
            prompter_.show(this, CaptionError,
                           utf8(AppText::SettingsNotSaved.text(context_.language)) + "\n" + utf8(problem.c_str()),
                           Prompter::Icon::Error);
        settingsLine_->setText(dialog.settingsLine());
        showAccessHint({}); // another port, or the same one tried afresh
        // The dialog's OK frees a link left claimed, but never one a running worker holds.
        if (!context_.lastWorker.running())
            context_.linkBusy.clearLinkBusy();
        return;
    }
    // Cancel keeps a port the dialog filled in on opening; the settings line must not go on
    // saying there is none.
    if (context_.commSettings.portIndex != before.portIndex)
        settingsLine_->setText(QString::fromStdString(commSettingsLine(context_.commSettings, context_.language)));
}

void MainWindow::setLanguage(Language language)
{
    context_.language = language;
    qtTranslations_.use(language);
    languageButtons_[static_cast<int>(language)]->setChecked(true);
    applyLanguageTexts();
}

void MainWindow::applyLanguageTexts()
{
    const Language language = context_.language;
    settingsLine_->setText(QString::fromStdString(commSettingsLine(context_.commSettings, language)));
    setStatusLine(utf8(AppText::NotConnected.text(language)));
    for (int t = 0; t < TabCount; ++t)
        tabs_->setTabText(t, utf8(AppText::Tabs[t].text(language)));
    tabs_->setCurrentIndex(PackInfoTab);
    applyCommandTexts(language);
    tabs_->setAccessibleName(utf8(AppText::PagesName.text(language)));
    updateLogTip();
    showAccessHint(deniedPort_);
    // Every page follows, in tab order.
    packInfoPage_->applyLanguageTexts(language);
    parameterPage_->applyLanguageTexts(language);
    calibrationPage_->applyLanguageTexts(language);
    factoryPage_->applyLanguageTexts(language);
    trendPage_->applyLanguageTexts(language);
    fitPages();
}

void MainWindow::setStatusLine(const QString& text)
{
    statusLine_->setText(text);
    emit statusLineChanged(text);
}

void MainWindow::updateClock()
{
    clockLine_->setText(QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A dialog at work (a parameter write, a firmware download) decides first: it asks once
    // what closing would interrupt, and the window stays when the answer is no.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible() && !dialog->close()) {
            event->ignore();
            return;
        }
    QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    // Fitted once more when first shown: the style measures some controls a pixel otherwise
    // than before, and the screen the window is on is known now.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (size() == fittedSize_) // not resized by whoever shows it
            fitPages();
    }
    QWidget::showEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (!swallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}

} // namespace kvtt
