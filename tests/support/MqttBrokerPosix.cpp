/*
 * Starts a mosquitto broker as a child process on a loopback port and runs mosquitto_sub against
 * it to see what gets published. The constructor picks the port once, so a start() after stop()
 * listens on the same port. start() writes the configuration from the options, forks and execs
 * mosquitto, then polls until the port accepts connections or the child has exited. Subscribers
 * run mosquitto_sub through RunningProgram with each message printed as retained flag, topic and
 * payload joined by '|', which parseMessages splits back into messages.
 */
#include "support/MqttBroker.h"
#include "support/SimProcess.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kvtt::test {
namespace {

// Binding to port 0 makes the kernel choose an unused port, read back with getsockname. The socket
// is closed before returning, so the port is not held afterwards. The result is 0 when bind or
// getsockname fails.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

MqttBroker::MqttBroker(std::string folder, Options options) : folder_(std::move(folder)), options_(std::move(options))
{
    // Chosen once and kept across stop() and start(), so a restarted broker with persistence is
    // reached at the same url().
    port_ = freePort();
}

MqttBroker::~MqttBroker()
{
    stop();
}

bool MqttBroker::start()
{
    // The file is rewritten on every start. The inner scope closes the stream, so the file is
    // complete before mosquitto reads it.
    const std::string config = folder_ + "/mosquitto.conf";
    {
        std::ofstream c(config);
        if (::geteuid() == 0)
            c << "user root\n"; // stays root: it reads the test's private files
        c << "listener " << port_ << " 127.0.0.1\n";
        if (options_.passwordFile.empty())
            c << "allow_anonymous true\n";
        else
            c << "allow_anonymous false\npassword_file " << options_.passwordFile << "\n";
        // The TLS lines are written only when certFile is set. caFile and keyFile are then written
        // as given.
        if (!options_.certFile.empty())
            c << "cafile " << options_.caFile << "\ncertfile " << options_.certFile << "\nkeyfile " << options_.keyFile
              << "\n";
        if (options_.persistence)
            c << "persistence true\npersistence_location " << folder_ << "/\n";
        c << "log_dest file " << folder_ << "/mosquitto.log\n";
    }
    pid_ = ::fork();
    // In the child, stderr goes to /dev/null and mosquitto is looked up on PATH. Exit code 127
    // means the exec failed.
    if (pid_ == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY); // its warning about running as root
        ::dup2(quiet, STDERR_FILENO);
        ::execlp("mosquitto", "mosquitto", "-c", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The port is polled every 20 ms. The result is false at once if the child has already exited
    // (for example 127 from a failed exec). On a timeout pid_ stays set, so stop() still ends the
    // child.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (accepts(port_))
            return true;
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // The child has been reaped, so pid_ is cleared to keep stop() from signalling that
            // id.
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void MqttBroker::stop()
{
    // The blocking waitpid means the broker has exited by the time stop() returns.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// Each line ending in '\n' is split at its first two '|' characters. A line with fewer than two is
// skipped, and an unterminated last line is ignored. For example, "1|a/b|x|y\n" gives retained
// true, topic "a/b" and payload "x|y". Only a first field of exactly "1" counts as retained.
std::vector<MqttMessage> parseMessages(const std::string& out)
{
    std::vector<MqttMessage> list;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        const auto a = line.find('|');
        const auto b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b == std::string::npos)
            continue;
        list.push_back({line.substr(0, a) == "1", line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return list;
}

// The order is kept, and topics must match exactly, with no wildcards.
std::vector<MqttMessage> on(const std::vector<MqttMessage>& messages, const std::string& topic)
{
    std::vector<MqttMessage> out;
    for (const auto& m : messages)
        if (m.topic == topic)
            out.push_back(m);
    return out;
}

namespace {

std::vector<std::string> subscribeArgs(const MqttBroker& broker, const std::vector<std::string>& topics,
                                       const std::vector<std::string>& extra)
{
    // -d: the debug lines (with no '|') say when the subscription stands.
    std::vector<std::string> argv{"mosquitto_sub", "-d", "-p", std::to_string(broker.port()), "-F", "%r|%t|%p"};
    bool host = false;
    for (const auto& e : extra)
        host = host || e == "-h";
    if (!host)
        argv.insert(argv.end(), {"-h", "127.0.0.1"});
    argv.insert(argv.end(), extra.begin(), extra.end());
    for (const auto& t : topics)
        argv.insert(argv.end(), {"-t", t});
    return argv;
}

} // namespace

MqttSubscriber::MqttSubscriber(const MqttBroker& broker, const std::vector<std::string>& topics,
                               const std::vector<std::string>& extra)
    : program_(subscribeArgs(broker, topics, extra))
{
    // Nothing is sent before the subscription stands.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait ends at SUBACK, at the subscriber's exit or after 10 s, and it does not report
    // which.
    while (program_.soFar().out.find("received SUBACK") == std::string::npos && program_.running() &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::vector<MqttMessage> MqttSubscriber::messages()
{
    // The whole output collected so far is parsed again on each call, so earlier messages come
    // back every time.
    return parseMessages(program_.soFar().out);
}

bool MqttSubscriber::waitFor(const std::function<bool(const std::vector<MqttMessage>&)>& done,
                             std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // `done` is checked before the deadline, so it runs at least once even with a zero limit.
    while (!done(messages())) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<MqttMessage> retainedMessages(const MqttBroker& broker, const std::vector<std::string>& topics,
                                          const std::vector<std::string>& extra)
{
    auto argv = subscribeArgs(broker, topics, extra);
    // -W 2 makes mosquitto_sub exit after 2 s so that runProgram returns. Besides the retained
    // messages, anything published during those 2 s is also in the result.
    argv.insert(argv.end(), {"-W", "2"});
    return parseMessages(runProgram(argv).out);
}

} // namespace kvtt::test
