#pragma once
#include "upgrade/UpgradeChoices.h"
#include "common/Clock.h"
#include "common/Language.h"
#include "upgrade/FirmwareDownload.h"
#include "protocol/PortProblem.h"
#include "upgrade/HexImage.h"
#include "widgets/BusyIndicator.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvtt {

struct PageContext;
class LinkRequest;
class Prompter;
class TextProgressBar;

// The firmware upgrade dialog: the user picks a HEX file, the boot loader's baud rate and the
// chip, and presses DownLoad. The file is checked and loaded, the dialog waits (up to 5 s)
// for the serial link, then a worker carries the image into the board while the dialog counts
// the elapsed seconds; the outcome is one message box. The file, baud rate and chip are kept
// in `choices` (the program keeps them) for the next opening. Closing the dialog while the download runs asks once
// whether to stop it, saying what that would leave the board in.
class UpgradeDialog : public QDialog {
    Q_OBJECT
public:
    // `waitClock` times the wait for the link only (tests pass a fake one).
    UpgradeDialog(PageContext& context, UpgradeChoices& choices, Prompter& prompter, QWidget* parent = nullptr,
                  Clock& waitClock = steadyClock());
    // A download still running at this point means the program is being torn down: it is
    // asked to stop and waited for, since it reports to this dialog.
    ~UpgradeDialog() override;

    // Asks for the HEX file; returns an empty text when the user cancels. The default runs
    // the open-file dialog. `current` is the file chosen before in this run, or else the
    // folder a HEX file was chosen in last (kept in the settings file), or empty.
    using FileChooser = std::function<QString(QWidget* parent, const QString& current)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    void applyLanguageTexts(Language language);

    // Waiting for the link, or the download's worker running.
    bool waitingForLink() const;
    bool downloading() const { return downloading_; }
    const FirmwareImage& image() const { return image_; }

    QComboBox* baudList() const { return baud_; }
    QComboBox* chipList() const { return chip_; }
    QLineEdit* pathEdit() const { return path_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* downloadButton() const { return download_; }
    TextProgressBar* progressBar() const { return progress_; }
    QLabel* secondsLabel() const { return seconds_; }
    QLabel* baudLabel() const { return baudLabel_; }
    QLabel* chipLabel() const { return chipLabel_; }
    QLabel* pathLabel() const { return pathLabel_; }
    QLabel* timeLabel() const { return timeLabel_; }

    // The progress bar's colour.
    static QColor barColour() { return {26, 255, 26}; }

public slots:
    void browse();
    void startDownload();
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    // With the link claimed: starts the seconds counter and the worker.
    void startWorker();
    void showSeconds();
    // `failure` says why the port could not be opened, when it could not.
    void onDownloadFinished(DownloadResult result, const PortOpenFailure& failure = {});
    void setControlsEnabled(bool combos, bool buttons);
    // The question when the dialog is closed during the download; true when the download has
    // been stopped (or had ended) and the dialog may close.
    bool askToStop();

    PageContext& context_;
    UpgradeChoices& choices_;
    Prompter& prompter_;
    LinkRequest* request_ = nullptr;
    FileChooser chooseFile_;

    QComboBox* baud_ = nullptr;
    QComboBox* chip_ = nullptr;
    QLabel* baudLabel_ = nullptr;
    QLabel* chipLabel_ = nullptr;
    QLabel* pathLabel_ = nullptr;
    QLineEdit* path_ = nullptr;
    QPushButton* browse_ = nullptr;
    TextProgressBar* progress_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QLabel* seconds_ = nullptr;
    QPushButton* download_ = nullptr;

    FirmwareImage image_;
    QTimer secondsTimer_; // timer 2
    int secondsCount_ = 0;
    bool downloading_ = false;
    bool asking_ = false;
    bool stoppedByUser_ = false; // the user stopped the download: its report is not shown
    BusyWait downloadBusy_;
    // Where the running download stands, written by its worker.
    struct Stage {
        std::atomic<int> handshake{0};
        std::atomic<unsigned> block{0};
        std::atomic<bool> finishing{false};
    };
    std::shared_ptr<Stage> stage_ = std::make_shared<Stage>();
};

} // namespace kvtt
