#include "crash_report/client.h"

#include "crash_report/dsn.h"
#include "crash_report/fatal.h"
#include "support/http_client.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace tarnwick::crash_report {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds DEFAULT_RETRY_AFTER { 60 };
constexpr std::chrono::seconds SEND_TIME_LIMIT { 30 };
// How long the sender waits for the scope, which a thread that failed may still hold.
constexpr std::chrono::milliseconds SCOPE_WAIT { 500 };
constexpr char ENVELOPE_CONTENT_TYPE[] = "application/x-sentry-envelope";

// The process-wide scope and the bound client. Never destroyed: the process's exit neither closes nor
// flushes a running client.
struct Hub {
    // Timed, so that the report of a thread that failed while holding it gives up instead of hanging.
    std::timed_mutex mutex;
    std::shared_ptr<Client> client;
    std::map<std::string, std::string> tags;
    std::map<std::string, std::string> extra;
    Scrubber scrubber;
};

Hub& hub()
{
    static Hub* const instance = new Hub;
    return *instance;
}

std::string client_identity()
{
    return std::string(CLIENT_NAME) + "/" + CLIENT_VERSION;
}

// How long the project asks for silence: the first limit of X-Sentry-Rate-Limits that covers events
// ("secs:categories:scope", an empty category list covering all), else on a 429 the Retry-After seconds,
// else 60 s on a 429.
std::optional<std::chrono::seconds> silence_asked(long status, std::string_view rate_limits, std::string_view retry_after)
{
    auto seconds_of = [](std::string_view text) -> std::optional<std::chrono::seconds> {
        std::uint64_t seconds = 0;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc {} || end == text.data())
            return std::nullopt;
        return std::chrono::seconds(seconds);
    };
    while (!rate_limits.empty()) {
        std::size_t const comma = rate_limits.find(',');
        std::string_view limit = rate_limits.substr(0, comma);
        rate_limits = comma == std::string_view::npos ? std::string_view {} : rate_limits.substr(comma + 1);
        while (limit.starts_with(' '))
            limit.remove_prefix(1);
        std::size_t const colon = limit.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view categories = limit.substr(colon + 1);
        categories = categories.substr(0, categories.find(':'));
        bool covers = categories.empty();
        while (!covers && !categories.empty()) {
            std::size_t const semicolon = categories.find(';');
            std::string_view const category = categories.substr(0, semicolon);
            covers = category == "error" || category == "default";
            categories = semicolon == std::string_view::npos ? std::string_view {} : categories.substr(semicolon + 1);
        }
        if (covers)
            if (auto seconds = seconds_of(limit.substr(0, colon)))
                return seconds;
    }
    if (status != 429)
        return std::nullopt;
    return seconds_of(retry_after).value_or(DEFAULT_RETRY_AFTER);
}

}

class Client : public std::enable_shared_from_this<Client> {
public:
    Client(Options options, std::optional<Dsn> dsn) : m_options(std::move(options)), m_dsn(std::move(dsn)) { }

    ~Client()
    {
        if (m_wake_fd >= 0)
            ::close(m_wake_fd);
    }

    [[nodiscard]] bool has_dsn() const { return m_dsn.has_value(); }

    // Starts the sender thread and the fatal-error handlers; false when the client cannot run.
    [[nodiscard]] bool start()
    {
        auto http = http::HttpClient::create();
        m_wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (!http || m_wake_fd < 0)
            return false;
        m_http.emplace(std::move(http).value());
        m_facts = read_host_facts();
        fatal::install_handlers();
        try {
            m_thread = fatal::start_sender([self = shared_from_this()] { self->run(); });
            pthread_setname_np(m_thread.native_handle(), SENDER_THREAD_NAME);
        } catch (std::system_error const&) {
            return false;
        }
        return true;
    }

    // An event of this client from the scope; the hub's mutex is held.
    [[nodiscard]] Event event_from(Hub const& scope, Level level) const
    {
        Event event;
        event.event_id = new_event_id();
        event.timestamp = now_rfc3339();
        event.level = level;
        event.release = m_options.release;
        event.environment = m_options.environment;
        event.server_name = m_facts.server_name;
        event.tags = scope.tags;
        event.extra = scope.extra;
        event.contexts = m_facts.contexts;
        event.sdk = SdkInfo { CLIENT_NAME, CLIENT_VERSION };
        return event;
    }

    void enqueue(Event event)
    {
        {
            std::lock_guard lock { m_mutex };
            if (m_closing || m_queue.size() >= MAX_QUEUED_EVENTS)
                return;
            m_queue.push_back(std::move(event));
        }
        wake();
    }

    void close()
    {
        if (!m_thread.joinable())
            return;
        fatal::detach_sender(m_thread.native_handle());
        {
            std::lock_guard lock { m_mutex };
            m_closing = true;
        }
        wake();
        bool drained = false;
        {
            std::unique_lock lock { m_mutex };
            drained = m_idle.wait_for(lock, CLOSE_WAIT, [&] { return m_queue.empty() && !m_sending; });
            if (!drained) {
                m_queue.clear();
                m_abort = true;
            }
        }
        if (!drained)
            m_http->abort();
        wake();
        if (drained)
            m_thread.join();
        else
            m_thread.detach();
    }

private:
    void wake() const
    {
        std::uint64_t const one = 1;
        [[maybe_unused]] ssize_t const written = ::write(m_wake_fd, &one, sizeof one);
    }

    void run()
    {
        for (;;) {
            pollfd watched[2] { { m_wake_fd, POLLIN, 0 }, { fatal::capture_ready_fd(), POLLIN, 0 } };
            if (::poll(watched, 2, -1) < 0 && errno != EINTR)
                break;
            if (watched[1].revents & POLLIN)
                send_fatal();
            if (watched[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] ssize_t const got = ::read(m_wake_fd, &count, sizeof count);
            }
            if (!drain())
                break;
        }
    }

    // Sends the queue; false once the client is closed and nothing more will be sent.
    bool drain()
    {
        for (;;) {
            Event event;
            {
                std::lock_guard lock { m_mutex };
                m_sending = false;
                if (m_abort || (m_closing && m_queue.empty())) {
                    m_idle.notify_all();
                    return false;
                }
                if (m_queue.empty()) {
                    m_idle.notify_all();
                    return true;
                }
                event = std::move(m_queue.front());
                m_queue.pop_front();
                m_sending = true;
            }
            deliver(std::move(event));
            pollfd fatal_ready { fatal::capture_ready_fd(), POLLIN, 0 };
            if (::poll(&fatal_ready, 1, 0) > 0)
                send_fatal();
        }
    }

    void send_fatal()
    {
        {
            std::lock_guard lock { m_mutex };
            if (m_closing)
                return;
        }
        fatal::Capture capture {};
        if (!fatal::take_capture(capture))
            return;
        Event event;
        {
            auto& scope = hub();
            // Without the scope there is no scrubber either, and an unscrubbed report must not leave.
            std::unique_lock lock { scope.mutex, SCOPE_WAIT };
            if (!lock.owns_lock()) {
                fatal::capture_delivered();
                return;
            }
            event = event_from(scope, Level::Fatal);
            event.timestamp = rfc3339(capture.time);
            event.exception = ExceptionList { { fatal::exception_of(capture) } };
        }
        deliver(std::move(event));
        fatal::capture_delivered();
    }

    // Sends one event unless the project asked for silence, and keeps the silence its reply asks for. The
    // event is scrubbed again first, of what the scope knows now: a secret learnt since the capture does
    // not leave either. Without the scope in time, nothing is sent.
    void deliver(Event event)
    {
        if (Clock::now() < m_silent_until)
            return;
        {
            auto& scope = hub();
            std::unique_lock lock { scope.mutex, SCOPE_WAIT };
            if (!lock.owns_lock())
                return;
            scope.scrubber.scrub(event);
        }
        http::Body body { ENVELOPE_CONTENT_TYPE, envelope(*m_dsn, event, now_rfc3339()) };
        auto reply = m_http->post(m_dsn->envelope_url(), body, { SEND_TIME_LIMIT },
            { { "X-Sentry-Auth", m_dsn->auth_header(client_identity()) } });
        if (!reply)
            return;
        auto const& answer = reply.value();
        if (auto silence = silence_asked(answer.status, answer.header("x-sentry-rate-limits").value_or(""), answer.header("retry-after").value_or("")))
            m_silent_until = Clock::now() + *silence;
    }

    Options const m_options;
    std::optional<Dsn> const m_dsn;
    HostFacts m_facts;
    std::optional<http::HttpClient> m_http;
    int m_wake_fd { -1 };
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<Event> m_queue;
    bool m_closing { false };
    bool m_sending { false };
    bool m_abort { false };
    Clock::time_point m_silent_until {};
};

Guard::Guard(std::shared_ptr<Client> client) : m_client(std::move(client)) { }

Guard::~Guard()
{
    {
        auto& scope = hub();
        std::lock_guard lock { scope.mutex };
        if (scope.client == m_client)
            scope.client.reset();
    }
    m_client->close();
}

std::unique_ptr<Guard> start(Options options)
{
    auto dsn = parse_dsn(options.dsn);
    auto client = std::make_shared<Client>(std::move(options), std::move(dsn));
    if (client->has_dsn() && client->start()) {
        auto& scope = hub();
        std::lock_guard lock { scope.mutex };
        scope.client = client;
    }
    return std::make_unique<Guard>(std::move(client));
}

bool is_active()
{
    auto& scope = hub();
    std::lock_guard lock { scope.mutex };
    return scope.client != nullptr;
}

void set_tag(std::string key, std::string value)
{
    auto& scope = hub();
    std::lock_guard lock { scope.mutex };
    scope.tags.insert_or_assign(std::move(key), std::move(value));
}

void set_extra(std::string key, std::string value)
{
    auto& scope = hub();
    std::lock_guard lock { scope.mutex };
    scope.extra.insert_or_assign(std::move(key), std::move(value));
}

void add_secret(std::string secret)
{
    auto& scope = hub();
    std::lock_guard lock { scope.mutex };
    scope.scrubber.add_secret(std::move(secret));
}

void set_home(std::string home)
{
    auto& scope = hub();
    std::lock_guard lock { scope.mutex };
    scope.scrubber.set_home(std::move(home));
}

void capture_message(std::string message, Level level)
{
    auto& scope = hub();
    std::shared_ptr<Client> client;
    Event event;
    {
        std::lock_guard lock { scope.mutex };
        if (!scope.client)
            return;
        client = scope.client;
        event = client->event_from(scope, level);
        event.message = EventMessage { std::move(message) };
        scope.scrubber.scrub(event);
    }
    client->enqueue(std::move(event));
}

}
