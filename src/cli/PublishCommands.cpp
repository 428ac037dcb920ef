// kvtt publish: several packs read side by side and published to an MQTT broker, with Home
// Assistant discovery.
#include "cli/Commands.h"
#include "cli/CtrlC.h"
#include "cli/LanguageOption.h"
#include "cli/MonitorLine.h"
#include "cli/PackMonitor.h"
#include "cli/PortOptions.h"

#include "common/FileKind.h"
#include "monitor/PackRounds.h"
#include "publish/AnnouncedConfigs.h"
#include "publish/HostName.h"
#include "publish/PublishTexts.h"
#include "publish/Publisher.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace kvtt::cli {
namespace {

// The default for --queue: how many readings are held while the broker cannot take them.
constexpr std::size_t DefaultQueue = 10000;
constexpr std::size_t MaxPasswordFileBytes = 4096;
// After the last reading: how long the publisher may take to hand the rest to the broker.
constexpr auto FlushLimit = std::chrono::seconds(10);

// Filled by CLI11 from the publish options and read once by runPublish; the defaults here are the
// ones --help shows through capture_default_str.
struct PublishOptions {
    std::string broker;
    std::vector<std::string> packs;
    double interval = 1.0;
    int count = 0;
    std::string topicPrefix = "kvttools";
    std::string discoveryPrefix = "homeassistant";
    std::string clientId;
    std::string user;
    std::string passwordFile;
    std::string caFile;
    std::size_t queue = DefaultQueue;
    bool quiet = false;
    std::string lang = "en";
    std::uint32_t baud = 9600;
    int stopBits = 1;
};

void error(const std::string& message)
{
    std::cerr << "kvtt: " << message << std::endl;
}

// The password's first line from a regular file of at most 4 KiB (CR LF or LF).
bool readPasswordFile(const std::string& path, std::string& password, std::string& problem, Language language)
{
    FileKind kind = FileKind::Missing;
    ReadFile file = openRegularFile(path, kind);
    if (!file) {
        // A regular or missing file that fails to open gets a short reason; any other kind is
        // described by notARegularFileText.
        problem = kind == FileKind::Regular || kind == FileKind::Missing ? "it cannot be read"
                                                                          : notARegularFileText(path, kind, language);
        return false;
    }
    std::string text;
    char buffer[1024];
    std::size_t n;
    // Reading stops at the first chunk that takes the total past 4096 bytes, so an oversized file
    // is never read whole.
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, n);
        if (text.size() > MaxPasswordFileBytes) {
            problem = "it is larger than 4 KiB";
            return false;
        }
    }
    // Only the first line counts: with no newline the whole text is the password, and an empty
    // file gives an empty password with success.
    password = text.substr(0, text.find('\n'));
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

int runPublish(const PublishOptions& o)
{
    const Language language = languageOf(o.lang);
    using namespace PublishText;

    PublisherOptions options;
    std::string problem;
    // Every argument check comes before the MQTT library is loaded or a port is used, each failing
    // with ExitUsage: the broker URL, both topic prefixes, the CA file, the password, then the
    // packs.
    if (!parseBrokerUrl(o.broker, options.broker, problem)) {
        error(fillText(BadBroker, language, problem));
        return ExitUsage;
    }
    for (const auto& [prefix, what] : {std::pair{o.topicPrefix, "--topic-prefix"}, {o.discoveryPrefix, "--discovery-prefix"}})
        if (const std::string p = topicPrefixProblem(prefix); !p.empty()) {
            error(fillText(BadPrefix, language, std::string(what) + " " + prefix, p));
            return ExitUsage;
        }
    if (!o.caFile.empty()) {
        // A CA file is accepted only for a TLS broker.
        if (!options.broker.tls) {
            error("--ca-file is for a broker reached with mqtts://");
            return ExitUsage;
        }
        if (fileKind(o.caFile) != FileKind::Regular) {
            error(fillText(CaFileProblem, language, o.caFile,
                           fileKind(o.caFile) == FileKind::Missing ? "it does not exist"
                                                                  : notARegularFileText(o.caFile, fileKind(o.caFile), language)));
            return ExitUsage;
        }
    }
    // The password: from its file, else from the environment; never on the command line, where
    // every local user would see it.
    std::string password;
    // A password file needs a user; the environment variable is read only when --user is given and
    // is ignored without it.
    if (!o.passwordFile.empty()) {
        if (o.user.empty()) {
            error("--password-file needs --user");
            return ExitUsage;
        }
        if (!readPasswordFile(o.passwordFile, password, problem, language)) {
            error(fillText(PasswordFile, language, o.passwordFile, problem));
            return ExitUsage;
        }
    } else if (const char* env = std::getenv("KVTT_MQTT_PASSWORD"); env && !o.user.empty()) {
        password = env;
    }
    std::vector<PackSetup> packs;
    if (!preparePacks(o.packs, packs, problem)) {
        error(problem);
        return ExitUsage;
    }

    std::string libraryProblem;
    // A missing MQTT library is ExitFailure rather than ExitUsage, as the help's footer lists.
    std::unique_ptr<MqttLibrary> library = MqttLibrary::load(language, libraryProblem);
    if (!library) {
        error(libraryProblem);
        return ExitFailure;
    }

    options.topics.prefix = o.topicPrefix;
    options.topics.discoveryPrefix = o.discoveryPrefix;
    const std::string host = machineName();
    options.topics.host = topicLevel(host.empty() ? "localhost" : host);
    // Without --client-id the id is the topic prefix, a dash and the host's topic level, such as
    // "kvttools-" and the host.
    options.broker.clientId = o.clientId.empty() ? o.topicPrefix + "-" + options.topics.host : o.clientId;
    options.broker.user = o.user;
    options.broker.password = password;
    options.broker.caFile = o.caFile;
    // As the connection's last will, the broker publishes "offline" on the bridge availability
    // topic if kvtt's link to it drops without a clean end.
    options.broker.willTopic = options.topics.bridgeAvailability();
    options.broker.willPayload = "offline";
    for (const PackSetup& p : packs)
        options.packs.push_back(p.name);
    options.queueSize = o.queue;
    options.language = language;
    // A problem with the state folder is reported, but publishing goes on.
    if (!announcedConfigsFile(options.announcedFile, problem))
        error(fillText(StateFolder, language, problem));

    std::mutex output;
    // Lines written through notice and the per-cycle report take the same lock, so output from the
    // publisher and from the rounds never interleaves within a line.
    auto notice = [&output](const std::string& text) {
        std::lock_guard lock(output);
        std::cerr << "kvtt: " << text << std::endl;
    };
    Publisher publisher(options, *library, notice);

    // StopAtOnce: Ctrl+C or SIGTERM is meant to end the run promptly rather than after the current
    // cycle.
    CtrlC guard(CtrlC::Mode::StopAtOnce);
    std::vector<PackPort> ports;
    const std::uint32_t stopBitCode = o.stopBits == 2 ? TwoStopBits : OneStopBit;
    for (PackSetup& p : packs)
        ports.push_back({p.name, p.serial.get(), p.comNumber, o.baud, static_cast<int>(stopBitCode)});
    // --interval in seconds becomes whole milliseconds: 0.5 gives 500, 2.5 gives 2500.
    const auto interval = std::chrono::milliseconds(std::llround(o.interval * 1000));
    PackRounds rounds(ports, interval, o.count);
    for (PackSetup& p : packs)
        p.serial->setStopSignal(&rounds.stopSignal());

    std::vector<int> lastCode(packs.size(), ExitOk);
    int cycles = 0;
    PackRounds::Reports reports;
    reports.starting = [&](std::size_t pack, std::uint64_t round) { publisher.packStarting(pack, round); };
    // Called from within rounds.run on the workers thread, hence the lock around the shared
    // counters and the output.
    reports.done = [&](const PackCycle& c) {
        publisher.packDone(c);
        const PackSetup& pack = packs[c.pack];
        const MonitorCycleResult& r = c.result;
        std::lock_guard lock(output);
        // Tested in order: a port that did not open gives ExitCannotOpen, an opened port with no
        // answer ExitNoAnswer, an answer missing parts ExitPartial; each cycle overwrites the
        // pack's previous code.
        lastCode[c.pack] = !r.opened ? ExitCannotOpen : !r.answered() ? ExitNoAnswer : !r.complete() ? ExitPartial : ExitOk;
        ++cycles;
        if (o.quiet)
            return;
        std::cout << pack.name << "  #" << c.cycle << "  ";
        if (!r.opened)
            std::cout << "cannot open " << pack.portName << ": " << openFailureReason(*pack.serial, language);
        else if (!r.answered())
            std::cout << "no reading: " << cycleFailuresText(r, language);
        else
            std::cout << monitorLine(c.status, r);
        std::cout << std::endl;
    };

    std::atomic<bool> senderEnded{false};
    // The sender thread runs the publisher; senderEnded set before the packs finish means the
    // broker side has given up, which stops the rounds below.
    std::thread sender([&] {
        publisher.run();
        senderEnded = true;
    });
    std::atomic<bool> roundsEnded{false};
    std::thread workers([&] {
        rounds.run(reports);
        roundsEnded = true;
    });
    // Ctrl+C or SIGTERM, the last cycle, or a broker that refuses us ends the packs' work.
    while (!roundsEnded.load()) {
        // rounds.stop() is called on every 50 ms pass once Ctrl+C or SIGTERM was seen or the
        // sender has ended.
        if (guard.stopped() || senderEnded.load())
            rounds.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The workers are joined before finish, so no reading reaches the publisher after it; finish
    // gives the sender up to FlushLimit to hand the rest to the broker before it is joined.
    workers.join();
    publisher.finish(FlushLimit);
    sender.join();

    // A failure recorded by the publisher outweighs every other outcome, including readings still
    // waiting.
    if (const std::string failure = publisher.failure(); !failure.empty()) {
        error(failure);
        return ExitUsage; // the set-up must change: a service is not restarted for it
    }
    const Publisher::Counts counts = publisher.counts();
    notice(fillText(Summary, language, std::to_string(counts.sent), std::to_string(counts.dropped),
                    std::to_string(counts.waiting)));
    // Any reading dropped from the full queue or still unsent makes the run a failure, even when
    // every pack answered.
    if (counts.dropped > 0 || counts.waiting > 0)
        return ExitFailure;
    // Interrupted is reported only when no cycle of any pack finished.
    if (cycles == 0 && guard.stopped())
        return ExitInterrupted;
    int code = ExitOk;
    // Otherwise the packs' last codes are combined by worseExitCode into one.
    for (int c : lastCode)
        code = worseExitCode(code, c);
    return code;
}

} // namespace

void addPublishCommands(CLI::App& app, CommandRegistry& registry)
{
    // The shared pointer keeps the options alive for the callback, which CLI11 runs after parsing,
    // once this function has returned.
    auto o = std::make_shared<PublishOptions>();
    auto* publish = app.add_subcommand(
        "publish",
        "Read several packs side by side and publish their readings to an MQTT broker, with Home Assistant "
        "discovery (Linux only: the Windows build has no MQTT library). Nothing is ever written to a board.");
    publish->add_option("--broker", o->broker, "The broker: mqtt://HOST[:PORT] (port 1883) or mqtts://HOST[:PORT] (TLS, 8883)")
        ->required();
    // Repeatable and required: each NAME=PORT names one pack, checked later by preparePacks.
    publish->add_option("--pack", o->packs, std::string(PackOptionHelp))->type_name("NAME=PORT")->required();
    publish->add_option("--interval", o->interval, "Seconds from one cycle's start to the next (every pack at the same moments)")
        ->capture_default_str()
        ->check(CLI::Range(0.5, 3600.0));
    publish->add_option("--count", o->count, "Stop after N cycles of each pack (0 = until stopped)")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    publish->add_option("--topic-prefix", o->topicPrefix,
                        "Topics: PREFIX/NAME/state (the JSON of 'kvtt status --json' with \"time\"), "
                        "PREFIX/NAME/availability, PREFIX/bank/state (two or more packs), "
                        "PREFIX/bridge/HOST/availability")
        ->capture_default_str();
    publish->add_option("--discovery-prefix", o->discoveryPrefix, "Home Assistant's discovery prefix")->capture_default_str();
    publish->add_option("--client-id", o->clientId, "The MQTT client id (default: PREFIX-HOST)");
    publish->add_option("--user", o->user, "The user name at the broker");
    publish->add_option("--password-file", o->passwordFile,
                        "Read the password from the first line of FILE (keep it readable by this user only); "
                        "otherwise it comes from the environment variable KVTT_MQTT_PASSWORD");
    publish->add_option("--ca-file", o->caFile, "mqtts: the CA certificate (PEM) that signed the broker's certificate "
                                               "(default: the system's CAs)");
    // The queue holds 1 to 1000000 readings; when it is full, the oldest goes first and is counted
    // as dropped.
    publish->add_option("--queue", o->queue,
                        "Readings kept while the broker is away, at most (when full, the oldest is dropped and "
                        "counted)")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    publish->add_flag("--quiet,-q", o->quiet, "No line per cycle and pack on the terminal");
    publish->add_option("--baud,-b", o->baud, "Baud rate of every pack's line")->capture_default_str()->check(CLI::Range(50u, 4000000u));
    publish->add_option("--stop-bits", o->stopBits, "Stop bits on the lines: 1 or 2")->capture_default_str()->check(CLI::IsMember({1, 2}));
    addLanguageOption(publish, o->lang, "Language of messages and of the names Home Assistant shows");
    publish->footer(
        "Exit codes: 0 every reading was delivered; 1 readings were dropped or left unsent, or the MQTT library is\n"
        "missing; 2 bad arguments, or the broker refused the user name or password or its certificate did not\n"
        "verify (nothing is tried again); 3, 4, 5 as kvtt monitor, for the packs' last cycles; 130 stopped\n"
        "before any cycle. The list of announced discovery configs is kept in $XDG_STATE_HOME/kvttools\n"
        "(~/.local/state/kvttools).");
    // The exit code is left in the registry for the caller to return.
    publish->callback([o, &registry] { registry.exitCode = runPublish(*o); });
}

} // namespace kvtt::cli
