// The web client on libcurl.
#include "factory/WebClient.h"

#include <curl/curl.h>

#include <climits>
#include <mutex>

namespace kvtt {
namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How often a running request looks at the stop check.
constexpr int StopCheckMs = 25;

struct Transfer {
    std::string body;
    bool tooLarge = false;
};

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (transfer->body.size() + n > WebClient::MaxReplyBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    transfer->body.append(data, n);
    return n;
}

// Runs the transfer on the multi handle, looking at the stop check between waits.
CURLcode perform(CURLM* multi, CURL* easy, const std::function<bool()>& stopRequested)
{
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                code = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (stopRequested()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, StopCheckMs, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return code;
}

} // namespace

struct WebClient::Handle {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
};

WebClient::WebClient() : handle_(std::make_unique<Handle>())
{
    initialiseCurlOnce();
    handle_->multi = curl_multi_init();
    handle_->easy = curl_easy_init();
    // Content-Type is sent on every request, as the service expects; Accept-Encoding comes
    // from CURLOPT_ACCEPT_ENCODING, so that curl also decodes what it asked for.
    for (const char* header : {"Accept: *,*/*", "Accept-Language: zh-cn",
                               "Content-Type: application/x-www-form-urlencoded"})
        handle_->headers = curl_slist_append(handle_->headers, header);
    CURL* easy = handle_->easy;
    if (!easy)
        return;
    // What every request shares is set once; the handle keeps its connections and cookies.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, AgentString);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handle_->headers);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // The session's cookies (the login's) go with the following requests, kept in memory only.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handle_->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectBody);
}

WebClient::~WebClient()
{
    if (handle_->easy)
        curl_easy_cleanup(handle_->easy);
    if (handle_->multi)
        curl_multi_cleanup(handle_->multi);
    curl_slist_free_all(handle_->headers);
}

WebReply WebClient::get(const std::string& url)
{
    return request(url, false);
}

WebReply WebClient::post(const std::string& url)
{
    return request(url, true);
}

std::string WebClient::escape(std::string_view value)
{
    initialiseCurlOnce();
    if (value.empty())
        return {};
    if (value.size() > static_cast<std::size_t>(INT_MAX / 3))
        return {};
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!escaped)
        return {};
    std::string text(escaped);
    curl_free(escaped);
    return text;
}

WebReply WebClient::request(const std::string& url, bool post)
{
    std::lock_guard lock(mutex_);
    WebReply reply;
    CURL* easy = handle_->easy;
    if (!easy || !handle_->multi) {
        reply.error = "the HTTP client could not be initialised";
        return reply;
    }
    Transfer transfer;
    handle_->errorText[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalTimeoutMs_);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    if (post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = perform(handle_->multi, easy, [this] { return stopRequested(); });
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
    reply.text = std::move(transfer.body);
    if (code == CURLE_OK) {
        if (reply.httpStatus >= 400) {
            reply.result = WebResult::Failure;
            reply.error = "the service answered with HTTP status " + std::to_string(reply.httpStatus);
        } else {
            reply.result = WebResult::Success;
        }
    } else {
        reply.result = code == CURLE_OPERATION_TIMEDOUT ? WebResult::TimeOut : WebResult::Failure;
        if (transfer.tooLarge)
            reply.error = "the reply is larger than " + std::to_string(MaxReplyBytes) + " bytes";
        else if (code == CURLE_ABORTED_BY_CALLBACK) // the stop check
            reply.error = "stopped";
        else
            reply.error = handle_->errorText[0] ? handle_->errorText : curl_easy_strerror(code);
        reply.text.clear(); // nothing of a failed transfer is used
    }
    return reply;
}

} // namespace kvtt
