#pragma once
#include "common/Clock.h"
#include "common/Tri.h"
#include "protocol/PortProblem.h"
#include "widgets/BusyIndicator.h"
#include "widgets/Prompter.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace kvtt {

class Port;
struct PageContext;

// A page's request for the serial link. The request waits for the link with a 20 ms timer:
// while another transaction holds it, each tick does nothing until the waiting limit has
// passed, when the request gives up and shows its busy message; once the link is free, the
// tick claims it and runs the request. A new request replaces one still waiting.
//
// Two forms:
// - an exchange runs on a worker (the program's last started worker), so that a silent board
//   never freezes the window: it opens a copy of the shared port with the current settings
//   (one stop bit), runs the frames, closes the port and releases the link; then, back on
//   the window thread, the completion the exchange returned runs (it shows the one message
//   and fills whatever fields the answer feeds);
// - a claim hands the link to a worker that the caller starts; the worker releases it.
//
// While a request waits or its exchange runs, `busy()` is true; the page keeps the controls
// that could start another request disabled until `finished` (which comes after the message
// has been shown). A wait longer than a moment shows on the window's busy indicator: the
// busy cursor and "waiting for the serial port …", then "waiting for the board …".
class LinkRequest : public QObject {
    Q_OBJECT
public:
    static constexpr int TickMs = 20;

    struct Waiting {
        std::uint32_t limitMs = 5000;
        Tri busyText;
        const char* busyCaption = CaptionError;
        Prompter::Icon busyIcon = Prompter::Icon::Error;
    };
    // What runs on the window thread after the exchange: shows its message, fills fields.
    using Completion = std::function<void()>;
    // Runs the frames on the open port, on the worker: it must not touch a widget or read
    // anything the window may change meanwhile (copy what it needs when the request is made).
    // `clock` is the workers' clock, which ends waits at once when the program closes.
    using Exchange = std::function<Completion(Port& port, Clock& clock)>;

    // `clock` times the waiting limit only; tests pass a fake one.
    LinkRequest(PageContext& context, Prompter& prompter, QWidget* owner, Clock& clock = steadyClock());
    // An exchange still running is waited for (when the window closes, its workers are asked
    // to stop first, so this is brief).
    ~LinkRequest() override;

    // `openFailText` is shown (caption "Error", error icon) when the port cannot be opened,
    // followed by how to get access when the user may not open it.
    void requestExchange(const Waiting& waiting, const Tri& openFailText, Exchange exchange);
    // `start` runs with the link claimed and must hand the claim to a worker.
    void requestClaim(const Waiting& waiting, std::function<void()> start);

    // Waiting for the link.
    bool pending() const { return pending_; }
    // Waiting for the link or running an exchange.
    bool busy() const { return pending_ || running_ > 0; }
    // Drops a waiting request without a message (a running exchange goes on).
    void cancel();
    // A waiting request counts its limit from now (pages whose requests share one request time).
    void restartWaiting();

    // One tick of the 20 ms timer (public so that tests can drive it with a fake clock).
    void tick();

    // The standard busy message of the page requests.
    static const Tri& portOccupiedText();
    // The busy indicator's lines: waiting for the link, waiting for the board's answer.
    static const Tri& waitingForLinkText();
    static const Tri& waitingForBoardText();

signals:
    // The request ended (after its message): `ran` is false when it gave up waiting.
    void finished(bool ran);

private:
    void begin(const Waiting& waiting);
    void startExchange();
    // `openFailText` is set when the port could not be opened; `failure` says why (the message
    // then says which port, what went wrong and what to do).
    void exchangeDone(const Completion& completion, const Tri* openFailText, const PortOpenFailure& failure);

    PageContext& context_;
    Prompter& prompter_;
    QWidget* owner_;
    Clock& clock_;
    QTimer timer_;
    bool pending_ = false;
    int running_ = 0; // exchanges started and not yet reported
    std::uint32_t requestTime_ = 0;
    Waiting waiting_;
    Tri openFailText_{};
    Exchange exchange_;
    std::function<void()> claim_;
    BusyWait busy_;
};

} // namespace kvtt
