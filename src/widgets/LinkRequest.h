#pragma once
#include "common/Clock.h"
#include "common/Tri.h"
#include "widgets/Prompter.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace kvtt {

class Port;
struct AppContext;

// A page's request for the serial link. The request waits for the link with a 20 ms timer:
// while another transaction holds it, each tick does nothing until the waiting limit has
// passed, when the request gives up and shows its busy message; once the link is free, the
// tick claims it and runs the request. A new request replaces one still waiting.
//
// Two forms:
// - an exchange runs on the window thread: open the shared port with the current settings
//   (one stop bit), run the frames, close the port, release the link, and only then show the
//   one message the exchange returned;
// - a claim hands the link to a worker that the caller starts; the worker releases it.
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
    // Runs the frames on the open port; returns the message to show afterwards, if any.
    using Exchange = std::function<std::optional<Prompter::Message>(Port& port)>;

    LinkRequest(AppContext& context, Prompter& prompter, QWidget* owner, Clock& clock = steadyClock());

    // `openFailText` is shown (caption "Error", error icon) when the port cannot be opened.
    void requestExchange(const Waiting& waiting, const Tri& openFailText, Exchange exchange);
    // `start` runs with the link claimed and must hand the claim to a worker.
    void requestClaim(const Waiting& waiting, std::function<void()> start);

    bool pending() const { return pending_; }
    // Drops a waiting request without a message.
    void cancel();

    // One tick of the 20 ms timer (public so that tests can drive it with a fake clock).
    void tick();

    // The standard busy message of the page requests.
    static const Tri& portOccupiedText();

signals:
    // The request ended: `ran` is false when it gave up waiting.
    void finished(bool ran);

private:
    void begin(const Waiting& waiting);
    void runExchange();

    AppContext& context_;
    Prompter& prompter_;
    QWidget* owner_;
    Clock& clock_;
    QTimer timer_;
    bool pending_ = false;
    std::uint32_t requestTime_ = 0;
    Waiting waiting_;
    Tri openFailText_{};
    Exchange exchange_;
    std::function<void()> claim_;
};

} // namespace kvtt
