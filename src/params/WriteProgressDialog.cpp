#include "params/WriteProgressDialog.h"

#include "common/Version.h"
#include "widgets/PageContext.h"
#include "params/ParameterReport.h"
#include "params/ParameterTexts.h"
#include "protocol/FailureAdvice.h"
#include "widgets/PortNote.h"
#include "widgets/BusyIndicator.h"
#include "widgets/KeyGuard.h"
#include "widgets/LinkRequest.h"
#include "widgets/Mnemonic.h"
#include "widgets/Prompter.h"
#include "widgets/TextProgressBar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kvtt {

namespace {

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

const Tri VerifyAfterWrite{"写入后校验", "寫入後校驗", "Verify after write"};
const Tri Verifying{"正在校验…", "正在校驗…", "Verifying…"};

} // namespace

const char* const WriteProgressDialog::Title = "参数写入";

WriteProgressDialog::WriteProgressDialog(PageContext& context, Prompter& prompter, const ParameterSet& set,
                                         QWidget* parent, Clock& waitClock)
    : QDialog(parent), context_(context), prompter_(prompter), set_(set)
{
    setWindowTitle(QString::fromUtf8(Title));
    const Language language = context_.language;
    link_ = new LinkRequest(context_, prompter_, this, waitClock);

    bar_ = new TextProgressBar(this);
    bar_->setObjectName("writeProgress");
    bar_->setRange(0, ParameterProgressRange);
    bar_->setValue(0);
    bar_->setMinimumWidth(320);
    verify_ = new QCheckBox(this);
    setAccessKeyText(verify_, QString::fromUtf8(VerifyAfterWrite.text(language)), QLatin1Char('V'), language);
    verify_->setObjectName("verify");
    verify_->setChecked(true);
    result_ = new QLabel(this);
    result_->setObjectName("result");
    result_->setWordWrap(true);
    result_->setTextFormat(Qt::PlainText);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    result_->setFixedWidth(bar_->minimumWidth());
    result_->hide();
    ok_ = new QPushButton(this);
    error_ = new QPushButton(this);
    setAccessKeyText(ok_, QStringLiteral("OK"), QLatin1Char('O'), language);
    setAccessKeyText(error_, QStringLiteral("Error"), QLatin1Char('E'), language);
    for (QPushButton* b : {ok_, error_}) {
        b->setAutoDefault(false);
        b->hide();
    }
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(error_, &QPushButton::clicked, this, &QDialog::reject);

    // The two buttons share one place: only one is ever shown.
    auto* buttons = new QGridLayout;
    buttons->addWidget(ok_, 0, 0);
    buttons->addWidget(error_, 0, 0);
    buttons->setColumnMinimumWidth(0, 88);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(buttons);
    row->addStretch(1);

    // While the dialog waits for the link, the bar says so; while the worker runs, the bar
    // shows its progress (and the pointer that the window is at work).
    new BusyIndicator(this, [this](const QString& text) {
        if (!workerRunning_)
            bar_->setText(text);
    });

    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->addWidget(bar_);
    root->addWidget(verify_);
    root->addWidget(result_);
    root->addLayout(row);
}

WriteProgressDialog::~WriteProgressDialog()
{
    link_->cancel();
    if (workerRunning_)
        context_.lastWorker.join();
}

QString WriteProgressDialog::resultText() const
{
    return result_->text();
}

void WriteProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (started_)
        return;
    started_ = true;
    const char* busy = ParameterMessages::WritePortBusy;
    link_->requestClaim({5000, Tri{busy, busy, busy}, CaptionPrompt, Prompter::Icon::Question},
                        [this] { startWorker(); });
    // A free link is taken at once rather than on the first tick, 20 ms later.
    link_->tick();
}

void WriteProgressDialog::startWorker()
{
    workerRunning_ = true;
    bar_->setText({});
    workerBusy_.begin(this, QString());
    verify_->setEnabled(false);
    steps_->store(0);
    // The worker owns what it uses: the set, a copy of the shared (closed) port and the line
    // settings as they stand now; its reports are dropped if the dialog is gone.
    context_.lastWorker.start([this, set = set_, verify = verify_->isChecked(), port = context_.serialPort,
                               link = parameterLink(context_.commSettings), &clock = context_.clock,
                               &linkBusy = context_.linkBusy, steps = steps_]() mutable {
        Outcome outcome;
        const ParameterProgress progress = [this, steps](int position) {
            // One report per frame: what stopping now would leave the board in follows it.
            steps->fetch_add(1);
            QMetaObject::invokeMethod(this, [this, position] { onProgress(position); }, Qt::QueuedConnection);
        };
        outcome.write = writeParameters(port, link, set, progress, clock);
        outcome.portFailure = portOpenFailure(port, link.comNumber);
        // Reading back changes nothing on the board.
        steps->store(-1);
        if (outcome.write.ok() && verify && !clock.stopRequested()) {
            QMetaObject::invokeMethod(this, [this] { onVerifying(); }, Qt::QueuedConnection);
            outcome.verified = true;
            outcome.readBack = readParameters(port, link, outcome.board, {}, clock);
        }
        linkBusy.clearLinkBusy();
        QMetaObject::invokeMethod(this, [this, outcome] { onWorkerDone(outcome); }, Qt::QueuedConnection);
    });
}

void WriteProgressDialog::onProgress(int position)
{
    bar_->setValue(std::min(position, ParameterProgressRange));
}

void WriteProgressDialog::onVerifying()
{
    bar_->setText(QString::fromUtf8(Verifying.text(context_.language)));
}

void WriteProgressDialog::setResultText(const QString& text)
{
    result_->setText(text);
    result_->setVisible(!text.isEmpty());
}

void WriteProgressDialog::onWorkerDone(const Outcome& outcome)
{
    if (std::exchange(stoppedByUser_, false))
        return;
    workerRunning_ = false;
    workerBusy_.end();
    bar_->setText({});
    const Language language = context_.language;
    const ParameterRunResult& write = outcome.write;
    if (!write.opened)
        prompter_.show(this, QString::fromUtf8(ProgramTitle),
                       QString::fromUtf8(ParameterMessages::WriteOpenFailed) + portNote(outcome.portFailure, language),
                       Prompter::Icon::Warning);
    else if (!write.ok()) {
        // Where the write stopped and what that left the board in, then why and what to do.
        std::string text = write.failedRegister == 0x00
                               ? std::string(ParameterMessages::SetupRefused.text(language))
                               : fillText(ParameterMessages::WriteStoppedAt, language, registerName(write.failedRegister));
        if (const std::string detail = failureDetail(ParameterLabels::WriteButton, write.failure, language);
            !detail.empty())
            text += "\n" + detail;
        setResultText(utf8(text));
    }
    else if (outcome.verified && !outcome.readBack.ok())
        setResultText(utf8(fillText(ParameterMessages::VerifyReadFailed, language,
                                    registerName(outcome.readBack.failedRegister))));
    else if (outcome.verified) {
        const auto differences = compareParameters(set_, outcome.board, language);
        if (differences.empty()) {
            setResultText(utf8(ParameterMessages::VerifySame.text(language)));
        } else {
            std::string text = fillText(ParameterMessages::VerifyDiffer, language, std::to_string(differences.size()));
            // A dialog's worth; `kvtt params diff` lists any number.
            constexpr std::size_t Listed = 12;
            for (std::size_t i = 0; i < differences.size() && i < Listed; ++i) {
                const auto& d = differences[i];
                text += "\n" + d.label + ": " + fillText(ParameterMessages::VerifyWrittenBoard, language, d.first, d.second);
            }
            if (differences.size() > Listed)
                text += "\n…";
            setResultText(utf8(text));
        }
    }
    (write.ok() ? ok_ : error_)->show();
    (write.ok() ? ok_ : error_)->setFocus();
    emit writeFinished(write.ok());
}

void WriteProgressDialog::done(int result)
{
    // The worker writes to the board for this dialog: it is never left behind. Closing while
    // it writes asks once what to do (a close asked for meanwhile is the same close).
    if (workerRunning_) {
        if (!asking_ && askToStop())
            QDialog::done(result);
        return;
    }
    link_->cancel();
    QDialog::done(result);
}

bool WriteProgressDialog::askToStop()
{
    const Language language = context_.language;
    const int steps = steps_->load();
    // Only the write matters to the board; a read-back is stopped without a word.
    if (steps >= 0) {
        asking_ = true;
        const std::string question =
            fillText(ParameterMessages::WriteCloseQuestion, language, writeStopState(steps, language));
        const bool stop = prompter_.ask(this, QString::fromUtf8(CaptionPrompt), utf8(question), Prompter::Icon::Warning);
        asking_ = false;
        if (!stop)
            return false;
        // It may have ended while the question was open: then there is nothing to stop.
        if (!workerRunning_)
            return true;
    }
    // Stops the write before its next frame and waits for the worker (moments: its waits and
    // reads end at once). Its report to this dialog is dropped with the dialog.
    context_.stopping.request();
    context_.lastWorker.join();
    context_.stopping.reset();
    workerRunning_ = false;
    stoppedByUser_ = true; // its report, still on its way, says nothing more
    workerBusy_.end();
    return true;
}

void WriteProgressDialog::keyPressEvent(QKeyEvent* event)
{
    if (!swallowEnterAndEscape(event))
        QDialog::keyPressEvent(event);
}

} // namespace kvtt
