#include "upgrade/UpgradeDialog.h"
#include "widgets/FileFolder.h"

#include "widgets/PageContext.h"
#include "upgrade/DownloadCheck.h"
#include "upgrade/DownloadStage.h"
#include "upgrade/UpgradeTexts.h"
#include "widgets/KeyGuard.h"
#include "widgets/LinkRequest.h"
#include "widgets/Mnemonic.h"
#include "widgets/PortNote.h"
#include "widgets/Prompter.h"
#include "widgets/TextProgressBar.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace kvtt {
namespace {

namespace Text {
// The title is the same in every language.
constexpr const char* Title = "升级";
constexpr Tri BaudRate{"波特率", "波特率", "baud rate"};
constexpr Tri ChipKind{"芯片类型", "芯片類型", "chip type"};
constexpr Tri Path{"路径", "路徑", "Path"};
constexpr Tri Time{"下载时间", "下載時間", "Time"};
constexpr Tri DownLoad{"下载", "下載", "DownLoad"};
constexpr Tri Browse{"选择HEX文件", "選擇HEX文件", "Choose the HEX file"};
constexpr Tri Progress{"下载进度", "下載進度", "Download progress"};
// The open-file dialog's filters and default extension.
constexpr const char* HexFilter = "REDoze files(*.hex)";
constexpr const char* AllFilesFilter = "All files(*.*)";
constexpr const char* HexSuffix = "hex";
} // namespace Text

constexpr const char* BaudItems[] = {"9600", "19200", "38400"};
constexpr ChipType ChipItems[] = {ChipType::AVR, ChipType::STM8, ChipType::STM32};

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString defaultFileChooser(QWidget* parent, const QString& current)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({q(Text::HexFilter), q(Text::AllFilesFilter)});
    dialog.setDefaultSuffix(q(Text::HexSuffix));
    if (QFileInfo(current).isDir())
        dialog.setDirectory(current);
    else if (!current.isEmpty())
        dialog.selectFile(current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

UpgradeDialog::UpgradeDialog(PageContext& context, UpgradeChoices& choices, Prompter& prompter, QWidget* parent,
                             Clock& waitClock)
    : QDialog(parent), context_(context), choices_(choices), prompter_(prompter), chooseFile_(defaultFileChooser)
{
    request_ = new LinkRequest(context_, prompter_, this, waitClock);
    buildControls();

    progress_->setBarColour(barColour());
    path_->setText(QString::fromStdString(choices.lastHexPath));
    baud_->setCurrentIndex(choices.bootBaudIndex >= 0 && choices.bootBaudIndex < baud_->count()
                               ? choices.bootBaudIndex
                               : -1);
    chip_->setCurrentIndex(static_cast<int>(choices.chip));
    applyLanguageTexts(context_.language);

    // While the dialog waits for the link, the bar says so; while the download runs, the bar
    // and the seconds show it (and the pointer that the window is at work).
    new BusyIndicator(this, [this](const QString& text) {
        if (!downloading_)
            progress_->setText(text);
    });

    secondsTimer_.setInterval(1000);
    connect(&secondsTimer_, &QTimer::timeout, this, &UpgradeDialog::showSeconds);
    // The wait ended: after a busy time-out the file and the button come back, the two
    // lists stay as they are until a later download ends.
    connect(request_, &LinkRequest::finished, this, [this](bool ran) {
        if (!ran)
            setControlsEnabled(false, true);
    });
}

UpgradeDialog::~UpgradeDialog()
{
    if (downloading_)
        context_.stopWorkers();
}

void UpgradeDialog::buildControls()
{
    setWindowTitle(q(Text::Title));

    baud_ = new QComboBox(this);
    for (const char* item : BaudItems)
        baud_->addItem(q(item));
    chip_ = new QComboBox(this);
    for (ChipType chip : ChipItems)
        chip_->addItem(q(chipName(chip)));
    baudLabel_ = new QLabel(this);
    chipLabel_ = new QLabel(this);
    pathLabel_ = new QLabel(this);
    timeLabel_ = new QLabel(this);
    path_ = new QLineEdit(this);
    path_->setReadOnly(true);
    path_->setMinimumWidth(360);
    browse_ = new QPushButton(QStringLiteral("..."), this);
    browse_->setFixedWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 24);
    progress_ = new TextProgressBar(this);
    progress_->setMinimumHeight(22);
    seconds_ = new QLabel(this);
    seconds_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    seconds_->setAlignment(Qt::AlignCenter);
    seconds_->setMinimumWidth(seconds_->fontMetrics().horizontalAdvance(QStringLiteral("00000 S")) + 16);
    download_ = new QPushButton(this);
    download_->setMinimumWidth(96);
    for (QPushButton* b : {browse_, download_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    baudLabel_->setBuddy(baud_);
    chipLabel_->setBuddy(chip_);
    pathLabel_->setBuddy(path_);
    timeLabel_->setBuddy(seconds_);

    auto* choices = new QHBoxLayout;
    choices->addWidget(baudLabel_);
    choices->addWidget(baud_, 1);
    choices->addSpacing(24);
    choices->addWidget(chipLabel_);
    choices->addWidget(chip_, 1);

    auto* file = new QHBoxLayout;
    file->addWidget(pathLabel_);
    file->addWidget(path_, 1);
    file->addWidget(browse_);

    auto* run = new QHBoxLayout;
    run->addWidget(timeLabel_);
    run->addWidget(seconds_);
    run->addStretch(1);
    run->addWidget(download_);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addLayout(choices);
    layout->addLayout(file);
    layout->addWidget(progress_);
    layout->addLayout(run);

    connect(browse_, &QPushButton::clicked, this, &UpgradeDialog::browse);
    connect(download_, &QPushButton::clicked, this, &UpgradeDialog::startDownload);
}

void UpgradeDialog::applyLanguageTexts(Language language)
{
    // Access keys, the same letter in every language.
    setAccessKeyText(baudLabel_, q(Text::BaudRate.text(language)), QLatin1Char('B'), language);
    setAccessKeyText(chipLabel_, q(Text::ChipKind.text(language)), QLatin1Char('C'), language);
    setAccessKeyText(pathLabel_, q(Text::Path.text(language)), QLatin1Char('P'), language);
    timeLabel_->setText(q(Text::Time.text(language)));
    seconds_->setAccessibleName(q(Text::Time.text(language)));
    setAccessKeyText(download_, q(Text::DownLoad.text(language)), QLatin1Char('D'), language);
    browse_->setAccessibleName(q(Text::Browse.text(language)));
    browse_->setToolTip(q(Text::Browse.text(language)));
    progress_->setAccessibleName(q(Text::Progress.text(language)));
}

bool UpgradeDialog::waitingForLink() const
{
    return request_->pending();
}

void UpgradeDialog::browse()
{
    // The file chosen before in this run, or else the folder a HEX file came from last time.
    QString current = path_->text();
    if (current.isEmpty())
        current = QString::fromStdString(context_.recentFolders.folder(FolderKind::HexFiles));
    const QString chosen = chooseFile_ ? chooseFile_(this, current) : QString();
    if (chosen.isEmpty())
        return;
    context_.recentFolders.remember(FolderKind::HexFiles, folderOfFile(chosen));
    // Shown as the system writes paths (the file dialogs answer with forward slashes).
    const QString shown = QDir::toNativeSeparators(chosen);
    path_->setText(shown);
    choices_.lastHexPath = QFile::encodeName(shown).toStdString();
}

void UpgradeDialog::startDownload()
{
    const Language language = context_.language;
    const std::string path = QFile::encodeName(path_->text()).toStdString();
    UpgradeChoices& choices = choices_;
    // The lists' choices are kept once a file has been named, whatever the checks decide.
    if (!path.empty()) {
        choices.bootBaudIndex = baud_->currentIndex();
        choices.chip = static_cast<ChipType>(std::max(chip_->currentIndex(), 0));
    }
    const DownloadCheck check = checkDownload(path, choices.chip, image_);
    if (!check.ok) {
        prompter_.show(this, q(check.caption->text(language)), q(check.message->text(language)),
                       Prompter::Icon::Error);
        return;
    }

    setControlsEnabled(false, false);
    LinkRequest::Waiting waiting;
    waiting.limitMs = 5000;
    waiting.busyText = UpgradeText::PortOccupied;
    waiting.busyCaption = UpgradeText::CaptionErrorUpper.text(language);
    waiting.busyIcon = Prompter::Icon::Question;
    request_->requestClaim(waiting, [this] { startWorker(); });
}

void UpgradeDialog::startWorker()
{
    secondsCount_ = 1;
    seconds_->setText(QString::asprintf("%4d S", 0));
    secondsTimer_.start();
    downloading_ = true;
    progress_->setText({});
    downloadBusy_.begin(this, QString());
    stage_ = std::make_shared<Stage>();

    // The worker owns what it sends: a copy of the image, of the shared (closed) port with the
    // program's stop flag, and of the settings as they stand now. It reports to this dialog,
    // which stays open until the report has arrived.
    const UpgradeChoices& choices = choices_;
    context_.lastWorker.start([this, image = image_, port = context_.serialPort, settings = context_.commSettings,
                               bootBaud = choices.bootBaudIndex, chip = choices.chip, bar = progress_,
                               &clock = context_.clock, &linkBusy = context_.linkBusy,
                               seed = context_.clock.tickCount(), stage = stage_]() mutable {
        // Where the download stands, for the question when the dialog is closed meanwhile.
        DownloadTrace trace;
        trace.handshake = [stage](int attempt) { stage->handshake = attempt; };
        trace.block = [stage](unsigned block, int) { stage->block = block + 1; };
        trace.finishing = [stage] { stage->finishing = true; };
        const DownloadResult result = downloadFirmware(
            port, settings, image, bootBaud, chip, [bar](int position) { bar->setValue(position); }, clock, seed,
            trace);
        QMetaObject::invokeMethod(
            this, [this, result, failure = portOpenFailure(port, settings.comNumber())] { onDownloadFinished(result, failure); },
            Qt::QueuedConnection);
        linkBusy.clearLinkBusy();
    });
}

void UpgradeDialog::showSeconds()
{
    seconds_->setText(QString::asprintf("%4d S", secondsCount_));
    ++secondsCount_;
}

void UpgradeDialog::onDownloadFinished(DownloadResult result, const PortOpenFailure& failure)
{
    if (std::exchange(stoppedByUser_, false))
        return;
    secondsTimer_.stop();
    downloading_ = false;
    downloadBusy_.end();
    setControlsEnabled(true, true);

    const Language language = context_.language;
    switch (result) {
    case DownloadResult::Success:
        prompter_.show(this, q(UpgradeText::CaptionOk.text(language)), q(UpgradeText::UpgradeSuccess.text(language)),
                       Prompter::Icon::Information);
        break;
    case DownloadResult::CannotOpenPort:
        prompter_.show(this, q(UpgradeText::CaptionError.text(language)),
                       q(UpgradeText::FailedToOpenDevice.text(language)) + portNote(failure, language),
                       Prompter::Icon::Error);
        break;
    case DownloadResult::Failed: {
        // Where it stopped, what that left the board in, what to do.
        const DownloadStage stage{stage_->handshake.load(), stage_->block.load(), stage_->finishing.load()};
        const int baudIndex = choices_.bootBaudIndex;
        const unsigned bootBaud = baudIndex >= 0 && baudIndex < static_cast<int>(std::size(BaudItems))
                                      ? static_cast<unsigned>(std::stoul(BaudItems[baudIndex]))
                                      : 0;
        prompter_.show(this, q(UpgradeText::CaptionError.text(language)),
                       q(UpgradeText::UpgradeFailed.text(language)) + "\n\n" +
                           QString::fromStdString(downloadFailureText(stage, image_.blockCount, bootBaud, language)),
                       Prompter::Icon::Error);
        break;
    }
    case DownloadResult::ChipNotSupported:
        prompter_.show(this, q(UpgradeText::CaptionError.text(language)),
                       q(UpgradeText::IcTypeNotSupported.text(language)), Prompter::Icon::Error);
        break;
    }
}

void UpgradeDialog::setControlsEnabled(bool combos, bool buttons)
{
    baud_->setEnabled(combos);
    chip_->setEnabled(combos);
    browse_->setEnabled(buttons);
    download_->setEnabled(buttons);
}

bool UpgradeDialog::askToStop()
{
    const Language language = context_.language;
    const DownloadStage stage{stage_->handshake.load(), stage_->block.load(), stage_->finishing.load()};
    const std::string question = fillText(UpgradeText::DownloadCloseQuestion, language,
                                          downloadStopState(stage, image_.blockCount, language));
    asking_ = true;
    const bool stop = prompter_.ask(this, q(CaptionPrompt), QString::fromStdString(question), Prompter::Icon::Warning);
    asking_ = false;
    if (!stop)
        return false;
    // It may have ended while the question was open: its result has been shown.
    if (!downloading_)
        return true;
    // Stops the download before its next frame and waits for the worker (moments: its waits
    // and reads end at once). Its report to this dialog is dropped with the dialog.
    context_.stopping.request();
    context_.lastWorker.join();
    context_.stopping.reset();
    downloading_ = false;
    stoppedByUser_ = true; // its report, still on its way, says nothing more
    secondsTimer_.stop();
    downloadBusy_.end();
    return true;
}

// The title bar's close button and Esc come here too.
void UpgradeDialog::reject()
{
    if (downloading_) {
        // One question at a time: a close asked for while it is open is the same close.
        if (asking_ || !askToStop())
            return;
    }
    // Closing while the dialog waits for the link drops the wait: nothing has been sent.
    request_->cancel();
    QDialog::reject();
}

void UpgradeDialog::keyPressEvent(QKeyEvent* event)
{
    if (!swallowEnterAndEscape(event))
        QDialog::keyPressEvent(event);
}

} // namespace kvtt
