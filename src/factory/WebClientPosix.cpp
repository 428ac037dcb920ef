// The web client on libcurl. The library (and the thirty-odd libraries it brings: TLS,
// Kerberos, LDAP, ...) is loaded when the first request is made, not when a program starts:
// every kvtt command and the desktop tool would otherwise pay for loading it at each start,
// and only provisioning uses it.
#include "factory/WebClient.h"

#include <curl/curl.h>

#include <dlfcn.h>
#include <mutex>

namespace kvtt {
namespace {

// The libcurl functions the client calls, from the library loaded at run time.
struct Curl {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The shared library's name with its ABI version, as Debian's libcurl4 installs it.
constexpr const char* CurlLibraryName = "libcurl.so.4";

struct LoadedCurl {
    bool loaded = false;
    Curl api{};
    std::string error; // why it could not be loaded
};

template <typename F>
bool resolve(void* library, const char* name, F& function, std::string& error)
{
    function = reinterpret_cast<F>(::dlsym(library, name));
    if (!function && error.empty())
        error = std::string(CurlLibraryName) + " lacks " + name;
    return function != nullptr;
}

// Loads the library and initialises it, once for the program's life (it stays loaded).
const LoadedCurl& loadCurl()
{
    static const LoadedCurl curl = [] {
        LoadedCurl c;
        void* library = ::dlopen(CurlLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = ::dlerror();
            c.error = "the HTTP library could not be loaded (" + std::string(why ? why : CurlLibraryName) +
                      "): install the package libcurl4";
            return c;
        }
        Curl& a = c.api;
        bool ok = resolve(library, "curl_global_init", a.global_init, c.error);
        ok = resolve(library, "curl_easy_init", a.easy_init, c.error) && ok;
        ok = resolve(library, "curl_easy_cleanup", a.easy_cleanup, c.error) && ok;
        ok = resolve(library, "curl_easy_setopt", a.easy_setopt, c.error) && ok;
        ok = resolve(library, "curl_easy_getinfo", a.easy_getinfo, c.error) && ok;
        ok = resolve(library, "curl_easy_strerror", a.easy_strerror, c.error) && ok;
        ok = resolve(library, "curl_multi_init", a.multi_init, c.error) && ok;
        ok = resolve(library, "curl_multi_cleanup", a.multi_cleanup, c.error) && ok;
        ok = resolve(library, "curl_multi_add_handle", a.multi_add_handle, c.error) && ok;
        ok = resolve(library, "curl_multi_remove_handle", a.multi_remove_handle, c.error) && ok;
        ok = resolve(library, "curl_multi_perform", a.multi_perform, c.error) && ok;
        ok = resolve(library, "curl_multi_poll", a.multi_poll, c.error) && ok;
        ok = resolve(library, "curl_multi_info_read", a.multi_info_read, c.error) && ok;
        ok = resolve(library, "curl_slist_append", a.slist_append, c.error) && ok;
        ok = resolve(library, "curl_slist_free_all", a.slist_free_all, c.error) && ok;
        if (ok && a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            ok = false;
            c.error = "the HTTP library could not be initialised";
        }
        c.loaded = ok;
        return c;
    }();
    return curl;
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
CURLcode perform(const Curl& curl, CURLM* multi, CURL* easy, const std::function<bool()>& stopRequested)
{
    if (curl.multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl.multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl.multi_info_read(multi, &queued)) {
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
        curl.multi_poll(multi, nullptr, 0, StopCheckMs, nullptr);
    }
    curl.multi_remove_handle(multi, easy);
    return code;
}

} // namespace

struct WebClient::Handle {
    const Curl* curl = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    std::string failure; // why there is no easy handle

    // Makes the handles at the first request (under the client's lock).
    bool ensure();
};

WebClient::WebClient() : handle_(std::make_unique<Handle>()) {}

bool WebClient::Handle::ensure()
{
    Handle& h = *this;
    if (h.easy && h.multi)
        return true;
    if (!h.failure.empty())
        return false;
    const LoadedCurl& loaded = loadCurl();
    if (!loaded.loaded) {
        h.failure = loaded.error;
        return false;
    }
    const Curl& api = loaded.api;
    h.curl = &api;
    h.multi = api.multi_init();
    h.easy = api.easy_init();
    if (!h.multi || !h.easy) {
        h.failure = "the HTTP client could not be initialised";
        return false;
    }
    // Content-Type is sent on every request, as the service expects; Accept-Encoding comes
    // from CURLOPT_ACCEPT_ENCODING, so that curl also decodes what it asked for.
    for (const char* header : {"Accept: *,*/*", "Accept-Language: zh-cn",
                               "Content-Type: application/x-www-form-urlencoded"})
        h.headers = api.slist_append(h.headers, header);
    CURL* e = h.easy;
    // What every request shares is set once; the handle keeps its connections and cookies.
    api.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    api.easy_setopt(e, CURLOPT_USERAGENT, WebClient::AgentString);
    api.easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);
    api.easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // The session's cookies (the login's) go with the following requests, kept in memory only.
    api.easy_setopt(e, CURLOPT_COOKIEFILE, "");
    api.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    api.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(e, CURLOPT_ERRORBUFFER, h.errorText);
    api.easy_setopt(e, CURLOPT_WRITEFUNCTION, collectBody);
    return true;
}

WebClient::~WebClient()
{
    if (const Curl* curl = handle_->curl) {
        if (handle_->easy)
            curl->easy_cleanup(handle_->easy);
        if (handle_->multi)
            curl->multi_cleanup(handle_->multi);
        curl->slist_free_all(handle_->headers);
    }
}

WebReply WebClient::get(const std::string& url)
{
    return request(url, false);
}

WebReply WebClient::post(const std::string& url)
{
    return request(url, true);
}

WebReply WebClient::request(const std::string& url, bool post)
{
    std::lock_guard lock(mutex_);
    WebReply reply;
    if (!handle_->ensure()) {
        reply.error = handle_->failure;
        return reply;
    }
    const Curl& curl = *handle_->curl;
    CURL* easy = handle_->easy;
    Transfer transfer;
    handle_->errorText[0] = '\0';
    curl.easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalTimeoutMs_);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    if (post) {
        curl.easy_setopt(easy, CURLOPT_POST, 1L);
        curl.easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    } else {
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = perform(curl, handle_->multi, easy, [this] { return stopRequested(); });
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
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
            reply.error = handle_->errorText[0] ? handle_->errorText : curl.easy_strerror(code);
        reply.text.clear(); // nothing of a failed transfer is used
    }
    return reply;
}

} // namespace kvtt
