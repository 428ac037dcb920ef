// The web client on WinINet, the system's own HTTP client: the session takes the system's
// proxy settings, keeps cookies and connections, follows redirects and verifies certificates.
#include "factory/WebClient.h"

#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kvtt {
namespace {

// The waiting caller wakes at least this often, or sooner when the worker signals, to look at the
// stop check and the deadline.
constexpr auto StopCheck = std::chrono::milliseconds(25);
// Each header ends in CR LF, and the whole block is passed with a length of -1, so WinINet reads
// it up to the terminating NUL. Accept-Encoding is sent here by hand, and
// INTERNET_OPTION_HTTP_DECODING below has WinINet undo that encoding on the body.
constexpr const char* Headers = "Accept: *,*/*\r\n"
                                "Accept-Language: zh-cn\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Accept-Encoding: gzip, deflate\r\n";

// Timeouts, connect failures and unknown host names get their own sentences. All six certificate
// errors share one message that keeps the number, and any other code becomes "WinINet error N".
std::string errorText(DWORD code)
{
    switch (code) {
    case ERROR_INTERNET_TIMEOUT: return "the request timed out";
    case ERROR_INTERNET_CANNOT_CONNECT: return "could not connect to the service";
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return "the service's host name is not known";
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
        return "the service's certificate is not trusted (WinINet error " + std::to_string(code) + ")";
    default: break;
    }
    return "WinINet error " + std::to_string(code);
}

// One request, run to its end on a thread of its own: the caller waits for it in short steps
// and may leave it (a stop, the time limit). A blocking WinINet call cannot be broken off from
// outside everywhere, so the request owns what it uses (the session's handle among it) and ends
// by WinINet's own time-outs, which are set to the request's limits.
struct Job {
    // Guards `done` and `reply`, which the worker thread and the waiting caller share; the caller
    // holds it while waiting, and wait_for releases it.
    std::mutex mutex;
    std::condition_variable finished;
    // Set only after `reply` is stored, so the caller moves the reply out only once it is whole.
    bool done = false;
    WebReply reply;
};

// Runs on the worker thread. It splits the URL, connects, sends, reads the body and maps the
// outcome to a WebReply. Every handle it opens it also closes, on each path after that handle
// exists.
WebReply perform(HINTERNET session, const std::string& url, bool post, DWORD connectMs, DWORD totalMs)
{
    WebReply reply;
    // ICU_ESCAPE is not used: the query values are escaped already.
    std::string host(256, '\0'), path(url.size() + 1, '\0'), query(url.size() + 1, '\0');
    // The host buffer holds 256 bytes, and the path and query buffers each hold the whole URL plus
    // its NUL. InternetCrackUrlA copies each part into its buffer and replaces the length with the
    // part's real length.
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = static_cast<DWORD>(host.size());
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = static_cast<DWORD>(path.size());
    parts.lpszExtraInfo = query.data();
    parts.dwExtraInfoLength = static_cast<DWORD>(query.size());
    if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        reply.error = "not an http or https address";
        return reply;
    }
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    // Cuts the host to its cracked length, dropping the unused NULs.
    host.resize(parts.dwHostNameLength);
    std::string object = path.substr(0, parts.dwUrlPathLength) + query.substr(0, parts.dwExtraInfoLength);
    if (object.empty() || object[0] != '/')
        object.insert(object.begin(), '/');

    HINTERNET connection =
        InternetConnectA(session, host.c_str(), parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) {
        reply.error = errorText(GetLastError());
        return reply;
    }
    // RELOAD fetches from the server rather than the cache, and NO_CACHE_WRITE keeps the reply out
    // of the cache. SECURE is set only for https.
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                        (secure ? INTERNET_FLAG_SECURE : 0);
    HINTERNET request =
        HttpOpenRequestA(connection, post ? "POST" : "GET", object.c_str(), nullptr, nullptr, nullptr, flags, 0);
    if (!request) {
        reply.error = errorText(GetLastError());
        InternetCloseHandle(connection);
        return reply;
    }
    // The caller's own limit decides a time-out; WinINet's only ends a request left behind.
    DWORD ioMs = totalMs + 1000;
    // With a total limit of 10000 ms, send and receive wait up to 11000 ms each, so the caller's
    // own deadline at 10000 ms answers first.
    InternetSetOptionA(request, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
    InternetSetOptionA(request, INTERNET_OPTION_SEND_TIMEOUT, &ioMs, sizeof ioMs);
    InternetSetOptionA(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &ioMs, sizeof ioMs);
    BOOL decode = TRUE;
    InternetSetOptionA(request, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode);
    // ADD_IF_NEW leaves alone any header the request already carries under the same name.
    HttpAddRequestHeadersA(request, Headers, static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW);

    // Stays 0 when reading stops for size. In that case the error is already set, and the result
    // is Failure.
    DWORD failure = 0;
    bool ok = HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    if (!ok)
        failure = GetLastError();
    if (ok) {
        DWORD status = 0, size = sizeof status;
        // If the status cannot be read, httpStatus keeps its default.
        if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
            reply.httpStatus = static_cast<long>(status);
        char piece[4096];
        for (;;) {
            DWORD got = 0;
            if (!InternetReadFile(request, piece, sizeof piece, &got)) {
                failure = GetLastError();
                ok = false;
                break;
            }
            if (got == 0)
                break;
            if (reply.text.size() + got > WebClient::MaxReplyBytes) {
                reply.error = "the reply is larger than " + std::to_string(WebClient::MaxReplyBytes) + " bytes";
                ok = false;
                break;
            }
            reply.text.append(piece, got);
        }
    }
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    if (ok && reply.httpStatus >= 400) {
        reply.result = WebResult::Failure;
        reply.error = "the service answered with HTTP status " + std::to_string(reply.httpStatus);
    } else if (ok) {
        reply.result = WebResult::Success;
    } else {
        // Only ERROR_INTERNET_TIMEOUT counts as a time-out; every other failure is Failure.
        reply.result = failure == ERROR_INTERNET_TIMEOUT ? WebResult::TimeOut : WebResult::Failure;
        if (reply.error.empty())
            reply.error = errorText(failure);
        reply.text.clear(); // nothing of a failed transfer is used
    }
    return reply;
}

} // namespace

// Each worker thread copies the shared_ptr, so the session is closed only after the client and
// every worker still running have let go of it.
struct WebClient::Handle {
    // Shared with the requests still running when the client ends.
    std::shared_ptr<void> session;
};

// INTERNET_OPEN_TYPE_PRECONFIG takes the system's proxy settings. If opening fails, `session`
// stays empty and every request answers with an error.
WebClient::WebClient() : handle_(std::make_unique<Handle>())
{
    if (HINTERNET session = InternetOpenA(AgentString, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0))
        handle_->session = std::shared_ptr<void>(session, [](void* h) { InternetCloseHandle(h); });
}

WebClient::~WebClient() = default;

WebReply WebClient::get(const std::string& url)
{
    return request(url, false);
}

WebReply WebClient::post(const std::string& url)
{
    return request(url, true);
}

// Requests from one client run one at a time under mutex_. The work goes to a detached thread that
// shares `job` through a shared_ptr, so the thread can still write its result after this call has
// returned.
WebReply WebClient::request(const std::string& url, bool post)
{
    std::lock_guard lock(mutex_);
    if (!handle_->session) {
        WebReply reply;
        reply.error = "the HTTP client could not be initialised";
        return reply;
    }
    auto job = std::make_shared<Job>();
    const auto connectMs = static_cast<DWORD>(connectTimeoutMs_), totalMs = static_cast<DWORD>(totalTimeoutMs_);
    std::thread([job, session = handle_->session, url, post, connectMs, totalMs] {
        WebReply reply = perform(session.get(), url, post, connectMs, totalMs);
        std::lock_guard done(job->mutex);
        job->reply = std::move(reply);
        job->done = true;
        job->finished.notify_all();
    }).detach();

    // The deadline is measured from just after the thread starts, using a steady clock that system
    // time changes do not move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalTimeoutMs_);
    std::unique_lock wait(job->mutex);
    // A stop returns "stopped" and a passed deadline returns TimeOut, each with a fresh reply. The
    // worker keeps running and later fills a Job that nobody reads.
    while (!job->done) {
        WebReply left;
        if (stopRequested()) {
            left.error = "stopped";
            return left;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            left.result = WebResult::TimeOut;
            left.error = "no whole reply within " + std::to_string(totalTimeoutMs_) + " ms";
            return left;
        }
        // Wakes on the worker's notify, after the 25 ms step, or spuriously; the loop checks
        // `done` again each time.
        job->finished.wait_for(wait, StopCheck);
    }
    return std::move(job->reply);
}

} // namespace kvtt
