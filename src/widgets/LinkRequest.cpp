#include "widgets/LinkRequest.h"

#include "widgets/PageContext.h"
#include "protocol/FailureAdvice.h"
#include "widgets/PortNote.h"

#include <QWidget>

namespace kvtt {

namespace {
const Tri PortOccupied{"串口已经被占用, 请重试!", "串口已經被佔用，請重試!",
                       "The serial port is already occupied. Please try again!"};
const Tri WaitingForLink{"正在等待串口空闲…", "正在等待串口空閒…", "Waiting for the serial port to be free …"};
const Tri WaitingForBoard{"正在等待板子应答…", "正在等待板子應答…", "Waiting for the board …"};
} // namespace

const Tri& LinkRequest::portOccupiedText()
{
    return PortOccupied;
}

const Tri& LinkRequest::waitingForLinkText()
{
    return WaitingForLink;
}

const Tri& LinkRequest::waitingForBoardText()
{
    return WaitingForBoard;
}

LinkRequest::LinkRequest(PageContext& context, Prompter& prompter, QWidget* owner, Clock& clock)
    : QObject(owner), context_(context), prompter_(prompter), owner_(owner), clock_(clock)
{
    timer_.setInterval(TickMs);
    connect(&timer_, &QTimer::timeout, this, &LinkRequest::tick);
}

LinkRequest::~LinkRequest()
{
    // The running exchange is the last started worker: nothing else starts while it holds
    // the link. Its report to this object is dropped with the object.
    if (running_ > 0)
        context_.lastWorker.join();
}

void LinkRequest::begin(const Waiting& waiting)
{
    waiting_ = waiting;
    requestTime_ = clock_.tickCount();
    pending_ = true;
    timer_.start();
    busy_.begin(owner_, QString::fromUtf8(WaitingForLink.text(context_.language)));
}

void LinkRequest::requestExchange(const Waiting& waiting, const Tri& openFailText, Exchange exchange)
{
    exchange_ = std::move(exchange);
    claim_ = nullptr;
    openFailText_ = openFailText;
    begin(waiting);
}

void LinkRequest::requestClaim(const Waiting& waiting, std::function<void()> start)
{
    claim_ = std::move(start);
    exchange_ = nullptr;
    begin(waiting);
}

void LinkRequest::cancel()
{
    if (running_ == 0)
        busy_.end();
    timer_.stop();
    pending_ = false;
    exchange_ = nullptr;
    claim_ = nullptr;
}

void LinkRequest::restartWaiting()
{
    if (pending_)
        requestTime_ = clock_.tickCount();
}

void LinkRequest::tick()
{
    if (!pending_)
        return;
    if (!context_.linkBusy.isLinkFree()) {
        if (static_cast<std::uint32_t>(clock_.tickCount() - requestTime_) > waiting_.limitMs) {
            const Waiting waiting = waiting_;
            cancel();
            busy_.end();
            // The system's busy message, then what holds the line and what to do.
            prompter_.show(owner_, waiting.busyCaption,
                           QString::fromUtf8(waiting.busyText.text(context_.language)) + QStringLiteral("\n\n") +
                               QString::fromUtf8(LinkBusyAdvice.text(context_.language)),
                           waiting.busyIcon);
            emit finished(false);
        }
        return;
    }
    timer_.stop();
    pending_ = false;
    context_.linkBusy.setLinkBusy();
    if (claim_) {
        // The worker the claim starts shows its own progress.
        busy_.end();
        auto start = std::move(claim_);
        claim_ = nullptr;
        start();
        emit finished(true);
        return;
    }
    startExchange();
}

void LinkRequest::startExchange()
{
    ++running_;
    busy_.update(QString::fromUtf8(WaitingForBoard.text(context_.language)));
    // The job owns what it uses: the exchange, a copy of the shared port (settings and the
    // program's stop flag, never an open descriptor) and the line's settings as they stand now.
    const CommSettings& settings = context_.commSettings;
    context_.lastWorker.start([this, exchange = std::move(exchange_), port = context_.serialPort,
                               com = settings.comNumber(), baud = static_cast<std::uint32_t>(settings.baudRate),
                               openFail = openFailText_, &clock = context_.clock,
                               &linkBusy = context_.linkBusy]() mutable {
        Completion completion;
        const bool opened = port.open(com, baud, OneStopBit);
        if (opened) {
            if (exchange)
                completion = exchange(port, clock);
            port.close();
        }
        linkBusy.clearLinkBusy();
        QMetaObject::invokeMethod(
            this,
            [this, completion = std::move(completion), opened, openFail, failure = portOpenFailure(port, com)] {
                exchangeDone(opened ? completion : Completion{}, opened ? nullptr : &openFail, failure);
            },
            Qt::QueuedConnection);
    });
    exchange_ = nullptr;
}

void LinkRequest::exchangeDone(const Completion& completion, const Tri* openFailText, const PortOpenFailure& failure)
{
    --running_;
    // The wait is over before the message is shown.
    if (running_ == 0 && !pending_)
        busy_.end();
    if (openFailText) {
        prompter_.show(owner_, CaptionError,
                       QString::fromUtf8(openFailText->text(context_.language)) +
                           portNote(failure, context_.language),
                       Prompter::Icon::Error);
    }
    else if (completion)
        completion();
    emit finished(true);
}

} // namespace kvtt
