#include "widgets/LinkRequest.h"

#include "app/AppContext.h"

#include <QWidget>

namespace kvtt {

namespace {
const Tri PortOccupied{"串口已经被占用, 请重试!", "串口已經被佔用，請重試!",
                       "The serial port is already occupied. Please try again!"};
}

const Tri& LinkRequest::portOccupiedText()
{
    return PortOccupied;
}

LinkRequest::LinkRequest(AppContext& context, Prompter& prompter, QWidget* owner, Clock& clock)
    : QObject(owner), context_(context), prompter_(prompter), owner_(owner), clock_(clock)
{
    timer_.setInterval(TickMs);
    connect(&timer_, &QTimer::timeout, this, &LinkRequest::tick);
}

void LinkRequest::begin(const Waiting& waiting)
{
    waiting_ = waiting;
    requestTime_ = clock_.tickCount();
    pending_ = true;
    timer_.start();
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
    timer_.stop();
    pending_ = false;
    exchange_ = nullptr;
    claim_ = nullptr;
}

void LinkRequest::tick()
{
    if (!pending_)
        return;
    if (!context_.linkBusy.isLinkFree()) {
        if (static_cast<std::uint32_t>(clock_.tickCount() - requestTime_) > waiting_.limitMs) {
            const Waiting waiting = waiting_;
            cancel();
            prompter_.show(owner_, waiting.busyCaption, QString::fromUtf8(waiting.busyText.text(context_.language)),
                           waiting.busyIcon);
            emit finished(false);
        }
        return;
    }
    timer_.stop();
    pending_ = false;
    context_.linkBusy.setLinkBusy();
    if (claim_) {
        auto start = std::move(claim_);
        claim_ = nullptr;
        start();
        emit finished(true);
        return;
    }
    runExchange();
}

void LinkRequest::runExchange()
{
    auto exchange = std::move(exchange_);
    exchange_ = nullptr;
    const CommSettings& settings = context_.commSettings;
    SerialPort& port = context_.serialPort;
    std::optional<Prompter::Message> message;
    if (!port.open(settings.comNumber(), static_cast<std::uint32_t>(settings.baudRate), OneStopBit)) {
        message = Prompter::Message{CaptionError, QString::fromUtf8(openFailText_.text(context_.language)),
                                    Prompter::Icon::Error};
    } else {
        if (exchange)
            message = exchange(port);
        port.close();
    }
    context_.linkBusy.clearLinkBusy();
    if (message)
        prompter_.show(owner_, *message);
    emit finished(true);
}

} // namespace kvtt
