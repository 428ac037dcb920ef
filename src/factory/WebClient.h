#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kvtt {

// The outcome of one web request; the codes are what the provisioning group shows apart.
enum class WebResult : int {
    Success = 0,
    Failure = 1, // no connection, a refused scheme, an HTTP status of 400 or above, a bad certificate, ...
    TimeOut = 2, // no connection within the connect limit, or no whole reply within the total limit
};

struct WebReply {
    WebResult result = WebResult::Failure;
    std::string text;     // the reply body as received (UTF-8 from the service), also for a failed status
    long httpStatus = 0;  // 0 when no reply came
    std::string error;    // for logs and the command line: what went wrong, in English
};

// The program's HTTP client for device provisioning, on one libcurl easy handle kept for the
// program's life (its connections and cookies are kept between requests), driven through a
// multi handle so that a stop request is seen at once. Requests from several threads
// are served one after another.
//
// Every request sends the agent string and the headers below and the cookies the service set
// earlier in the program's run, follows redirects within http and https, verifies https certificates and host names, decodes gzip and deflate replies, and
// is limited to `connectTimeoutMs` to connect and `totalTimeoutMs` for the whole request.
class WebClient {
public:
    static constexpr const char* AgentString =
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)";
    static constexpr long DefaultConnectTimeoutMs = 10000;
    static constexpr long DefaultTotalTimeoutMs = 30000;
    // A reply larger than this is refused (result 1) rather than held in memory.
    static constexpr std::size_t MaxReplyBytes = 16u << 20;

    WebClient();
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // Looked at every few tens of milliseconds while a request runs: once it returns true, the
    // request ends with result 1 (the program is closing).
    void setStopCheck(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }
    void setTimeouts(long connectMs, long totalMs)
    {
        connectTimeoutMs_ = connectMs;
        totalTimeoutMs_ = totalMs;
    }

    WebReply get(const std::string& url);
    // A POST with an empty body.
    WebReply post(const std::string& url);

    // Percent-encodes a query value (everything but letters, digits and "-._~"), UTF-8 bytes as they are.
    static std::string escape(std::string_view value);

private:
    WebReply request(const std::string& url, bool post);
    bool stopRequested() const { return stopRequested_ && stopRequested_(); }

    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::mutex mutex_;
    std::function<bool()> stopRequested_;
    long connectTimeoutMs_ = DefaultConnectTimeoutMs;
    long totalTimeoutMs_ = DefaultTotalTimeoutMs;
};

} // namespace kvtt
