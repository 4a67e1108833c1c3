// HttpBackend: the test twin's back end. It serves the embedded page and the bridge on 127.0.0.1 and
// runs the same core on an event loop of its own; the windows exist only as labels, dialogs answer
// from a queue that tests fill, and opened URLs are recorded instead of opened.
#include "core/backend.h"
#include "core/page_call.h"
#include "core/json_text.h"
#include "http/options.h"
#include "page_scripts/http.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace shell::detail {

namespace {

using Json = nlohmann::ordered_json;
using http::HarnessOptions;

constexpr char const* WINDOW_LABEL = "main";
constexpr char const* BRIDGE_PATH = "/__tarnwick/bridge.js";
// The key travels percent-encoded: the HTTP library percent-decodes every request header value, and the
// key's alphabet holds "%".
constexpr char const* KEY_HEADER = "Tarnwick-Key";
// Each connection has a thread of its own, up to this many at once, so connections that stall halfway
// through a request cannot keep a call from being read; beyond it, connections wait for a thread.
constexpr std::size_t MAX_CONNECTION_THREADS = 512;
// How long a connection may stay silent while a request is read or an answer written, and how long an
// idle kept-alive connection is kept.
constexpr std::chrono::seconds READ_LIMIT { 5 };
constexpr std::chrono::seconds WRITE_LIMIT { 5 };
constexpr std::chrono::seconds KEEP_ALIVE_LIMIT { 5 };

// One HTTP request waiting for its answer from the core.
struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable done;
    bool answered { false };
    std::string envelope;
    bool refused { false };
    bool abandoned { false };

    void finish(std::string text)
    {
        {
            std::lock_guard lock { mutex };
            answered = true;
            envelope = std::move(text);
        }
        done.notify_all();
    }

    void abandon()
    {
        {
            std::lock_guard lock { mutex };
            abandoned = true;
        }
        done.notify_all();
    }
};

// The server's task queue: a new thread for a connection whenever no thread is free, up to
// MAX_CONNECTION_THREADS. Threads stay for later connections and end when the server shuts down.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> task) override
    {
        {
            std::lock_guard lock { m_mutex };
            m_tasks.push_back(std::move(task));
            if (m_tasks.size() > m_idle && m_threads.size() < MAX_CONNECTION_THREADS)
                m_threads.emplace_back([this] { work(); });
        }
        m_wake.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock { m_mutex };
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    void work()
    {
        std::unique_lock lock { m_mutex };
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            --m_idle;
            if (m_tasks.empty())
                return;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    std::size_t m_idle { 0 };
    bool m_stopping { false };
};

// Marks the request abandoned when the last copy of its reply sink goes without having answered:
// the core dropped the message, or a command lost its responder.
class AnswerGuard {
public:
    explicit AnswerGuard(std::shared_ptr<PendingAnswer> pending) : pending(std::move(pending)) { }
    AnswerGuard(AnswerGuard const&) = delete;
    AnswerGuard& operator=(AnswerGuard const&) = delete;
    ~AnswerGuard() { pending->abandon(); }

    std::shared_ptr<PendingAnswer> const pending;
};

void send_json(httplib::Response& response, int status, std::string body)
{
    response.status = status;
    // Moved in, not set_content's copy: an answer can be hundreds of megabytes. The charset parameter
    // keeps the HTTP library from brotli-compressing answers at its slowest quality: on loopback that
    // costs far more than the bytes it saves.
    response.body = std::move(body);
    response.set_header("Content-Type", "application/json; charset=utf-8");
    response.set_header("Cache-Control", "no-store");
}

void send_error(httplib::Response& response, int status, std::string const& message)
{
    send_json(response, status, Json { { "error", message } }.dump());
}

// Puts the bridge's script tag before the page's first script, so the bridge exists before any page code.
std::string with_bridge(std::string page)
{
    std::string const tag = std::string { "<script src=\"" } + BRIDGE_PATH + "\"></script>";
    std::size_t at = page.find("<script");
    if (at == std::string::npos)
        at = page.find("</head>");
    if (at == std::string::npos)
        at = 0;
    page.insert(at, tag);
    return page;
}

class HttpBackend final : public Backend {
public:
    explicit HttpBackend(HarnessOptions options) : m_options(std::move(options)) { }

    Result<void> build(Context const&, BackendHost& host) override
    {
        m_host = &host;
        // Signals arrive through a descriptor that the watcher reads, so every thread started from here
        // on keeps them blocked.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        m_signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
        if (m_signal_fd < 0)
            return Error { std::string { "signalfd: " } + std::strerror(errno) };

        m_server.new_task_queue = [] { return new ConnectionThreads; };
        m_server.set_read_timeout(READ_LIMIT);
        m_server.set_write_timeout(WRITE_LIMIT);
        m_server.set_keep_alive_timeout(KEEP_ALIVE_LIMIT.count());
        // Headers and body go out in separate writes; without this, Nagle and delayed ACKs add ~40 ms a call.
        m_server.set_tcp_nodelay(true);
        m_server.set_keep_alive_max_count(100000);
        int listening = -1;
        m_server.set_socket_options([&listening](socket_t socket) {
            httplib::default_socket_options(socket);
            listening = socket;
        });
        install_routes();
        int const port = m_options.port == 0 ? m_server.bind_to_any_port("127.0.0.1") : (m_server.bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1);
        if (port <= 0)
            return Error { "cannot listen on 127.0.0.1:" + std::to_string(m_options.port) };
        // The library listens with a backlog of 5: a burst of connections beyond it would wait for
        // retried handshakes, a second or more each.
        ::listen(listening, SOMAXCONN);
        m_server.set_socket_options(httplib::default_socket_options);
        m_port = port;
        m_origin = "http://127.0.0.1:" + std::to_string(m_port);
        return {};
    }

    void run_loop() override
    {
        // Queued before the server takes requests, so the ready step runs before the first call.
        post_to_main([this] { m_host->on_ready(); });
        std::thread([this] { m_server.listen_after_bind(); }).detach();
        std::thread([this] { watch_for_stop(); }).detach();
        std::printf("listening %s\n", m_origin.c_str());
        std::fflush(stdout);
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock { m_mutex };
                m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                if (m_stopping)
                    break;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
        // No new requests from here on; the process exits next, with requests still waiting unanswered.
        m_server.stop();
    }

    void post_to_main(std::function<void()> task) override
    {
        {
            std::lock_guard lock { m_mutex };
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

    Result<void> create_window(WindowConfig const&) override { return {}; }

    std::string app_origin() const override { return m_origin; }

    void open_url(std::string const& url, std::function<void(Result<void>)> done) override
    {
        {
            std::lock_guard lock { m_mutex };
            m_opened.push_back(url);
        }
        done(Result<void> {});
    }

    void open_dialog(DialogOptions const&, std::function<void(DialogAnswer)> done) override
    {
        DialogAnswer answer;
        {
            std::lock_guard lock { m_mutex };
            if (!m_dialog_answers.empty()) {
                answer = std::move(m_dialog_answers.front());
                m_dialog_answers.pop_front();
            }
        }
        done(std::move(answer));
    }

    void message_box(MessageBoxOptions const&, std::function<void(bool accepted)> done) override { done(true); }

    std::map<std::string, std::string> const& overrides() const override { return m_options.overrides; }

private:
    void install_routes()
    {
        m_server.set_exception_handler([](httplib::Request const&, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (std::exception const& exception) {
                what = exception.what();
            } catch (...) {
            }
            send_error(response, 500, "the harness failed: " + what);
        });
        m_server.Get(BRIDGE_PATH, [this](httplib::Request const&, httplib::Response& response) {
            response.set_content(m_host->init_script(TRANSPORT_SCRIPT), "text/javascript");
            response.set_header("Cache-Control", "no-store");
        });
        m_server.Get("/opened", [this](httplib::Request const&, httplib::Response& response) {
            std::lock_guard lock { m_mutex };
            send_json(response, 200, Json(m_opened).dump());
        });
        m_server.Post("/invoke", [this](httplib::Request const& request, httplib::Response& response, httplib::ContentReader const& body) {
            handle_invoke(request, response, body);
        });
        m_server.Post("/dialog", [this](httplib::Request const& request, httplib::Response& response) {
            handle_dialog(request, response);
        });
        m_server.Get(R"(/.*)", [this](httplib::Request const& request, httplib::Response& response) {
            auto asset = m_host->serve_asset(request.path);
            if (!asset) {
                response.status = 404;
                response.set_content("not found", "text/plain");
                return;
            }
            std::string body = asset->mime_type == "text/html" ? with_bridge(std::move(asset->body)) : std::move(asset->body);
            response.set_content(std::move(body), asset->mime_type);
        });
    }

    // Browsers send Origin on every POST; other clients (tests) send none and count as the page itself.
    std::string origin_of(httplib::Request const& request) const
    {
        return request.has_header("Origin") ? request.get_header_value("Origin") : m_origin;
    }

    // The body's length as its Content-Length header gives it; 0 without one.
    static std::size_t declared_length(httplib::Request const& request)
    {
        std::string const header = request.get_header_value("Content-Length");
        std::size_t length = 0;
        std::from_chars(header.data(), header.data() + header.size(), length);
        return length;
    }

    // 413 with the reason; the connection closes, since the rest of the body stays unread.
    static void refuse_oversized(httplib::Response& response, std::size_t length)
    {
        send_error(response, 413, oversized_call(length));
        response.set_header("Connection", "close");
    }

    void handle_invoke(httplib::Request const& request, httplib::Response& response, httplib::ContentReader const& read_body)
    {
        std::size_t const declared = declared_length(request);
        if (declared > MAX_CALL_BYTES) {
            refuse_oversized(response, declared);
            return;
        }
        std::string body;
        body.reserve(declared);
        std::size_t received = 0;
        bool const read = read_body([&](char const* data, std::size_t length) {
            received += length;
            if (received > MAX_CALL_BYTES)
                return false;
            body.append(data, length);
            return true;
        });
        if (received > MAX_CALL_BYTES) {
            refuse_oversized(response, received);
            return;
        }
        if (!read) {
            send_error(response, 400, "the body of the call could not be read");
            return;
        }
        auto call = read_page_call(std::move(body));
        if (!call) {
            send_error(response, 400, call.error());
            return;
        }
        // The answer goes back on this request, so the call needs no id.
        call.value().id.clear();
        call.value().key = request.get_header_value(KEY_HEADER);

        auto pending = std::make_shared<PendingAnswer>();
        auto guard = std::make_shared<AnswerGuard>(pending);
        post_to_main([this, origin = origin_of(request), call = std::move(call.value()), guard = std::move(guard)]() mutable {
            ReplySink sink = [guard](std::string envelope) { guard->pending->finish(std::move(envelope)); };
            if (!m_host->on_page_call(WINDOW_LABEL, origin, std::move(call), std::move(sink))) {
                std::lock_guard lock { guard->pending->mutex };
                guard->pending->refused = true;
            }
            // Only the sink's copies keep the guard now; it abandons the request when the last one goes.
            guard.reset();
        });
        std::unique_lock lock { pending->mutex };
        pending->done.wait(lock, [&] { return pending->answered || pending->abandoned; });
        if (pending->answered) {
            send_json(response, 200, std::move(pending->envelope));
            return;
        }
        if (pending->refused)
            send_error(response, 403, "the message was refused");
        else
            send_error(response, 500, "the command ended without an answer");
    }

    void handle_dialog(httplib::Request const& request, httplib::Response& response)
    {
        if (origin_of(request) != m_origin) {
            send_error(response, 403, "the message was refused");
            return;
        }
        Json const body = Json::parse(request.body, nullptr, false);
        auto const answer = body.is_object() ? body.find("answer") : body.end();
        if (!body.is_object() || answer == body.end()) {
            send_error(response, 400, "the body must be {\"answer\": null | \"PATH\" | [\"PATH\", …]}");
            return;
        }
        DialogAnswer queued;
        if (answer->is_string()) {
            queued = std::vector<std::string> { answer->get<std::string>() };
        } else if (answer->is_array()) {
            std::vector<std::string> paths;
            for (Json const& path : *answer) {
                if (!path.is_string()) {
                    send_error(response, 400, "every path of the answer must be a text");
                    return;
                }
                paths.push_back(path.get<std::string>());
            }
            queued = std::move(paths);
        } else if (!answer->is_null()) {
            send_error(response, 400, "the answer must be null, a path or a list of paths");
            return;
        }
        {
            std::lock_guard lock { m_mutex };
            m_dialog_answers.push_back(std::move(queued));
        }
        send_json(response, 200, "null");
    }

    // Ends the loop on SIGTERM, SIGINT or the end of standard input.
    void watch_for_stop()
    {
        pollfd watched[2] { { m_signal_fd, POLLIN, 0 }, { STDIN_FILENO, POLLIN, 0 } };
        nfds_t count = 2;
        for (;;) {
            if (::poll(watched, count, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (watched[0].revents & POLLIN)
                break;
            if (count == 2 && (watched[1].revents & POLLNVAL)) {
                count = 1; // no standard input to watch
                continue;
            }
            if (count == 2 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[512];
                ssize_t const got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                    break;
            }
        }
        {
            std::lock_guard lock { m_mutex };
            m_stopping = true;
        }
        m_wake.notify_all();
    }

    HarnessOptions m_options;
    BackendHost* m_host { nullptr };
    httplib::Server m_server;
    int m_port { 0 };
    std::string m_origin;
    int m_signal_fd { -1 };

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping { false };
    std::vector<std::string> m_opened;
    std::deque<DialogAnswer> m_dialog_answers;
};

}

std::unique_ptr<Backend> make_backend(int argc, char** argv, std::vector<std::string> const& override_names)
{
    auto options = http::parse_options(argc, argv, override_names);
    if (!options) {
        std::fprintf(stderr, "tarnwick-harness: %s\n%s\n", options.error().c_str(), http::harness_usage(override_names).c_str());
        std::exit(2);
    }
    return std::make_unique<HttpBackend>(std::move(options.value()));
}

}
