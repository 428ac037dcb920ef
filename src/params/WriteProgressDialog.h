#pragma once
#include "common/Clock.h"
#include "params/ParameterSequences.h"
#include "params/ParameterSet.h"
#include "protocol/PortProblem.h"

#include "widgets/BusyIndicator.h"

#include <QDialog>

#include <atomic>
#include <memory>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kvtt {

struct PageContext;
class LinkRequest;
class Prompter;
class TextProgressBar;

// "参数写入": writes a parameter set to the board on a worker once the link is free (waiting
// up to 5000 ms), with a bar of 0 to 50, then shows "OK" or "Error". With "Verify after write"
// checked (the default), a write that succeeded is read back and compared field by field; the
// result is shown below the bar and does not change the outcome of the write.
//
// Closing the dialog while the write runs asks once whether to stop it, saying what that
// would leave the board in; Enter and Esc do nothing.
class WriteProgressDialog : public QDialog {
    Q_OBJECT
public:
    // Writes a copy of `set`. `waitClock` times the wait for the link only.
    WriteProgressDialog(PageContext& context, Prompter& prompter, const ParameterSet& set, QWidget* parent = nullptr,
                        Clock& waitClock = steadyClock());
    // A worker still running is waited for (it owns what it uses; its reports are dropped).
    ~WriteProgressDialog() override;

    TextProgressBar* progressBar() const { return bar_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* errorButton() const { return error_; }
    QCheckBox* verifyBox() const { return verify_; }
    // What is shown below the bar: why the write failed, or the verification.
    QString resultText() const;
    LinkRequest& linkRequest() { return *link_; }
    bool workerRunning() const { return workerRunning_; }

    // The title in every language.
    static const char* const Title;

public slots:
    void done(int result) override;

signals:
    // The worker has reported (the button is shown).
    void writeFinished(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Outcome {
        ParameterRunResult write;
        bool verified = false;       // a read-back ran
        ParameterRunResult readBack;
        ParameterSet board;          // what the read-back found
        PortOpenFailure portFailure; // why the port could not be opened, when it could not
    };
    void startWorker();
    void onProgress(int position);
    void onVerifying();
    void onWorkerDone(const Outcome& outcome);
    void setResultText(const QString& text);
    // The question when the dialog is closed during the write; true when the write has been
    // stopped (or had ended) and the dialog may close.
    bool askToStop();

    PageContext& context_;
    Prompter& prompter_;
    const ParameterSet set_;
    LinkRequest* link_ = nullptr;
    bool started_ = false;
    bool workerRunning_ = false;
    bool asking_ = false;
    bool stoppedByUser_ = false; // the user stopped the write: its report is not shown
    // Frames the write has reported so far (-1 once it is reading back), shared with the worker.
    std::shared_ptr<std::atomic<int>> steps_ = std::make_shared<std::atomic<int>>(0);
    BusyWait workerBusy_;

    TextProgressBar* bar_ = nullptr;
    QCheckBox* verify_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* error_ = nullptr;
};

} // namespace kvtt
