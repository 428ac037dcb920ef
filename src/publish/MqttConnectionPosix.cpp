// The MQTT connection on libmosquitto, loaded with dlopen when the first publisher starts: the
// other commands of kvtt start without it and the libraries it needs.
#include "publish/MqttConnection.h"

#include "common/Tri.h"
#include "publish/PublishTexts.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace kvtt {
namespace {

// The library's functions used here, as the header declares them.
struct Api {
// Each entry is a pointer typed from the header's declaration and stays null until loadApi fills
// it, so calls through it are checked against the header's signature.
#define KVTT_MOSQ(name) decltype(&::name) name = nullptr;
    KVTT_MOSQ(mosquitto_lib_init)
    KVTT_MOSQ(mosquitto_new)
    KVTT_MOSQ(mosquitto_destroy)
    KVTT_MOSQ(mosquitto_int_option)
    KVTT_MOSQ(mosquitto_username_pw_set)
    KVTT_MOSQ(mosquitto_will_set)
    KVTT_MOSQ(mosquitto_tls_set)
    KVTT_MOSQ(mosquitto_connect_callback_set)
    KVTT_MOSQ(mosquitto_publish_callback_set)
    KVTT_MOSQ(mosquitto_log_callback_set)
    KVTT_MOSQ(mosquitto_connect_async)
    KVTT_MOSQ(mosquitto_socket)
    KVTT_MOSQ(mosquitto_want_write)
    KVTT_MOSQ(mosquitto_loop_read)
    KVTT_MOSQ(mosquitto_loop_write)
    KVTT_MOSQ(mosquitto_loop_misc)
    KVTT_MOSQ(mosquitto_publish)
    KVTT_MOSQ(mosquitto_disconnect)
    KVTT_MOSQ(mosquitto_strerror)
    KVTT_MOSQ(mosquitto_connack_string)
#undef KVTT_MOSQ
};

bool loadApi(void* lib, Api& api, std::string& missing)
{
    bool ok = true;
    // Every symbol is looked up even after one is missing. `missing` ends up naming the last one
    // not found, and ok is false if any was missing.
    auto get = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
        if (!fn) {
            missing = name;
            ok = false;
        }
    };
#define KVTT_GET(name) get(api.name, #name);
    KVTT_GET(mosquitto_lib_init)
    KVTT_GET(mosquitto_new)
    KVTT_GET(mosquitto_destroy)
    KVTT_GET(mosquitto_int_option)
    KVTT_GET(mosquitto_username_pw_set)
    KVTT_GET(mosquitto_will_set)
    KVTT_GET(mosquitto_tls_set)
    KVTT_GET(mosquitto_connect_callback_set)
    KVTT_GET(mosquitto_publish_callback_set)
    KVTT_GET(mosquitto_log_callback_set)
    KVTT_GET(mosquitto_connect_async)
    KVTT_GET(mosquitto_socket)
    KVTT_GET(mosquitto_want_write)
    KVTT_GET(mosquitto_loop_read)
    KVTT_GET(mosquitto_loop_write)
    KVTT_GET(mosquitto_loop_misc)
    KVTT_GET(mosquitto_publish)
    KVTT_GET(mosquitto_disconnect)
    KVTT_GET(mosquitto_strerror)
    KVTT_GET(mosquitto_connack_string)
#undef KVTT_GET
    return ok;
}

// One client handle per connection. The library's callbacks reach this object through the userdata
// pointer given to mosquitto_new, so it must stay at one address while the handle lives.
class MosquittoConnection final : public MqttConnection {
public:
    // The API is held by reference, so the Mosquitto that made this connection must outlive it;
    // the settings and event handlers are copied.
    MosquittoConnection(const Api& api, int wakeFd, const BrokerSettings& broker, const MqttEvents& events)
        : api_(api), wakeFd_(wakeFd), broker_(broker), events_(events)
    {
    }

    ~MosquittoConnection() override
    {
        if (mosq_)
            api_.mosquitto_destroy(mosq_);
    }

    bool start(MqttFailure& failure) override
    {
        // Requests a clean session. When creation fails, the reason is taken from errno, and the
        // failure is final.
        mosq_ = api_.mosquitto_new(broker_.clientId.c_str(), true, this);
        if (!mosq_)
            return fail(failure, std::strerror(errno), true);
        // Protocol 3.1.1 matches the connect return codes described for MqttEvents.
        api_.mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // Capture-less lambdas convert to the library's plain function pointers; self is the
        // userdata, this object.
        api_.mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int code) {
            static_cast<MosquittoConnection*>(self)->onConnect(code);
        });
        api_.mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int id) {
            static_cast<MosquittoConnection*>(self)->onPublish(id);
        });
        // The library says why a TLS handshake failed only in its log.
        api_.mosquitto_log_callback_set(mosq_, [](mosquitto*, void* self, int level, const char* text) {
            if (level & MOSQ_LOG_ERR)
                static_cast<MosquittoConnection*>(self)->lastError_ = text;
        });
        // The password is passed only together with a user.
        if (!broker_.user.empty())
            api_.mosquitto_username_pw_set(mosq_, broker_.user.c_str(), broker_.password.c_str());
        if (!broker_.willTopic.empty())
            api_.mosquitto_will_set(mosq_, broker_.willTopic.c_str(), static_cast<int>(broker_.willPayload.size()),
                                    broker_.willPayload.data(), 1, true);
        // Without a CA file the system's certificate store is used. Either set-up failing is
        // final.
        if (broker_.tls) {
            int rc = MOSQ_ERR_SUCCESS;
            if (broker_.caFile.empty())
                rc = api_.mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            else
                rc = api_.mosquitto_tls_set(mosq_, broker_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS)
                return fail(failure, errorText(rc), true);
        }
        // Only begins connecting; the broker's answer arrives later, during service(), through
        // onConnect.
        const int rc = api_.mosquitto_connect_async(mosq_, broker_.host.c_str(), broker_.port, broker_.keepAliveSeconds);
        // A TLS failure here is the handshake (done at once where the broker is near): the
        // certificate.
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(failure, errorText(rc), rc == MOSQ_ERR_TLS, rc == MOSQ_ERR_TLS);
        return true;
    }

    // The library stores its message id in `id`, and onPublish later reports it to
    // events_.acknowledged. QoS is always 1.
    bool publish(const std::string& topic, const std::string& payload, bool retain, int& id) override
    {
        return api_.mosquitto_publish(mosq_, &id, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                                      retain) == MOSQ_ERR_SUCCESS;
    }

    bool service(int waitMs, MqttFailure& failure) override
    {
        // A negative socket means the library has no open connection. That failure is not final,
        // and it quotes the last logged error if there is one.
        const int socket = api_.mosquitto_socket(mosq_);
        if (socket < 0)
            return fail(failure, lastError_.empty() ? "the connection is closed" : lastError_, false);
        // Polls the broker socket and the wake pipe together, so wake() from another thread ends
        // the wait early. POLLOUT is asked for only when the library has output queued, since
        // otherwise poll would return at once.
        pollfd fds[2] = {{socket, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (api_.mosquitto_want_write(mosq_))
            fds[0].events |= POLLOUT;
        const int n = ::poll(fds, 2, waitMs);
        // The pipe is non-blocking, so draining stops once it is empty, and several wake() calls
        // during one wait collapse into one wake-up.
        if (n > 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (::read(wakeFd_, drain, sizeof drain) > 0) {
            }
        }
        int rc = MOSQ_ERR_SUCCESS;
        // Hang-up and error also go to loop_read, so the library handles the closed socket and
        // reports it.
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            rc = api_.mosquitto_loop_read(mosq_, 1);
        // Writing runs even when nothing was readable, so queued publishes and the connection
        // request go out in the same pass.
        if (rc == MOSQ_ERR_SUCCESS && api_.mosquitto_want_write(mosq_) && api_.mosquitto_socket(mosq_) >= 0)
            rc = api_.mosquitto_loop_write(mosq_, 1);
        // loop_misc handles keep-alive and time-outs. It runs every pass, including passes that
        // ended by timeout.
        if (rc == MOSQ_ERR_SUCCESS)
            rc = api_.mosquitto_loop_misc(mosq_);
        if (rc == MOSQ_ERR_SUCCESS)
            return true;
        // A TLS failure before the broker answered is the handshake: the certificate.
        const bool handshake = rc == MOSQ_ERR_TLS && !answered_;
        // Every other error is not final, so the owner may connect again.
        return fail(failure, errorText(rc), handshake, handshake);
    }

    void disconnect() override
    {
        if (mosq_) {
            // Queues DISCONNECT and writes it at once, because no further service() call may
            // follow to send it.
            api_.mosquitto_disconnect(mosq_);
            api_.mosquitto_loop_write(mosq_, 1);
        }
    }

private:
    // Always returns false, so callers can return its result directly.
    bool fail(MqttFailure& failure, const std::string& text, bool final, bool certificate = false)
    {
        failure.text = text;
        failure.final = final;
        failure.certificate = certificate;
        return false;
    }

    std::string errorText(int rc) const
    {
        // errno is read only for MOSQ_ERR_ERRNO. For TLS and system errors the last logged error
        // line is appended, because the return code alone does not say what went wrong.
        std::string text = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : api_.mosquitto_strerror(rc);
        if (!lastError_.empty() && (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_ERRNO))
            text += ": " + lastError_;
        return text;
    }

    void onConnect(int code)
    {
        // Set on any answer, accepted or refused, so a later TLS error is no longer reported as a
        // certificate failure.
        answered_ = true;
        if (events_.connected)
            events_.connected(code, api_.mosquitto_connack_string(code));
    }

    void onPublish(int id)
    {
        if (events_.acknowledged)
            events_.acknowledged(id);
    }

    const Api& api_;
    int wakeFd_;
    BrokerSettings broker_;
    MqttEvents events_;
    mosquitto* mosq_ = nullptr;
    bool answered_ = false;
    std::string lastError_;
};

// Owns the loaded functions and the wake pipe shared by its connections: each connection polls
// pipe_[0], and wake() writes to pipe_[1].
class Mosquitto final : public MqttLibrary {
public:
    ~Mosquitto() override
    {
        // Only descriptors that were opened are closed; -1 means pipe2 never succeeded.
        for (int fd : pipe_)
            if (fd >= 0)
                ::close(fd);
    }

    bool load(std::string& problem)
    {
        // The library stays loaded until the program ends: its threads' clean-up may run late.
        void* lib = ::dlopen("libmosquitto.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            problem = why ? why : "libmosquitto.so.1 cannot be loaded";
            return false;
        }
        std::string missing;
        if (!loadApi(lib, api_, missing)) {
            problem = "libmosquitto.so.1 lacks " + missing + " (version 2.0 or later is needed)";
            return false;
        }
        // Initialises the library once, before any connection calls mosquitto_new.
        api_.mosquitto_lib_init();
        // Non-blocking, so that wake() never stalls its caller and the drain in service() ends
        // when the pipe is empty. Close-on-exec keeps the ends out of child processes.
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            problem = std::strerror(errno);
            return false;
        }
        return true;
    }

    std::unique_ptr<MqttConnection> connection(const BrokerSettings& broker, const MqttEvents& events) override
    {
        // Every connection gets the read end of the same wake pipe.
        return std::make_unique<MosquittoConnection>(api_, pipe_[0], broker, events);
    }

    void wake() override
    {
        const char c = 1;
        // Only the pipe becoming readable matters; the byte's value is never used.
        [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &c, 1); // a full pipe wakes it as well
    }

private:
    Api api_;
    int pipe_[2] = {-1, -1};
};

} // namespace

std::unique_ptr<MqttLibrary> MqttLibrary::load(Language language, std::string& problem)
{
    auto library = std::make_unique<Mosquitto>();
    std::string why;
    // The reason from Mosquitto::load is wrapped in the user-facing text for `language`.
    if (!library->load(why)) {
        problem = fillText(PublishText::NoLibrary, language, why);
        return nullptr;
    }
    return library;
}

} // namespace kvtt
