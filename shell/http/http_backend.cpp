// HttpBackend: the test twin's back end. It serves the embedded page and the bridge on 127.0.0.1 and
// runs the same core on an event loop of its own; the windows exist only as labels, dialogs answer
// from a queue that tests fill, and opened URLs are recorded instead of opened.
#include "core/backend.h"
#include "core/json_text.h"
#include "core/page_call.h"
#include "http/options.h"
#include "http/percent_decoding.h"
#include "http/server.h"
#include "page_scripts/http.h"
#include "shell/runtime.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

namespace shell::detail {

namespace {

using Json = nlohmann::ordered_json;
using http::HarnessOptions;
using http::Reply;
using http::Request;
using http::Responder;

constexpr char const* WINDOW_LABEL = "main";
constexpr char const* BRIDGE_PATH = "/__tarnwick/bridge.js";
// Percent-encoded by the transport, since the key's alphabet holds "%".
constexpr char const* KEY_HEADER = "Tarnwick-Key";
constexpr std::size_t LARGE_CALL_BYTES = std::size_t { 1 } << 20;

Reply json_reply(unsigned status, std::string body)
{
    return { status, "application/json; charset=utf-8", std::move(body), { { "Cache-Control", "no-store" } } };
}

// The message may quote the call, which need not be UTF-8.
Reply error_reply(unsigned status, std::string const& message)
{
    return json_reply(status, to_json_text(Json { { "error", message } }));
}

// Runs `work`; an exception it throws becomes the reply 500 "the harness failed: …", which counts
// unless `respond` had already replied.
template<typename Work>
void answering_failures(Responder const& respond, Work&& work)
{
    try {
        work();
    } catch (std::exception const& exception) {
        respond(error_reply(500, std::string { "the harness failed: " } + exception.what()));
    }
}

// Answers its request once: with the envelope when the core answers, else, when the last copy of the
// call's reply sink goes without having answered, as refused or as ended without an answer.
class AnswerGuard {
public:
    explicit AnswerGuard(Responder respond) : m_respond(std::move(respond)) { }
    AnswerGuard(AnswerGuard const&) = delete;
    AnswerGuard& operator=(AnswerGuard const&) = delete;
    // The responder keeps only the first reply, so this one counts only when the core never answered.
    ~AnswerGuard()
    {
        m_respond(m_refused ? error_reply(403, "the message was refused") : error_reply(500, "the command ended without an answer"));
    }

    void answer(std::string envelope) const { m_respond(json_reply(200, std::move(envelope))); }
    void refuse() { m_refused = true; }

private:
    Responder m_respond;
    bool m_refused { false };
};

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

class HttpBackend final : public Backend, private http::Handler {
public:
    explicit HttpBackend(HarnessOptions options) : m_options(std::move(options)) { }

    base::Result<void> build(Context const&, BackendHost& host) override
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
            return base::Error::from_text(std::string { "signalfd: " } + std::strerror(errno));

        auto server = http::Server::create(m_options.port, MAX_CALL_BYTES, *this);
        if (!server)
            return std::move(server).take_error();
        m_server = std::move(server.value());
        m_origin = "http://127.0.0.1:" + std::to_string(m_server->port());
        return {};
    }

    void run_loop() override
    {
        // Queued before the server takes requests, so the ready step runs before the first call.
        post_to_main([this] { m_host->on_ready(); });
        if (auto started = m_server->start(); !started) {
            std::fprintf(stderr, "tarnwick-harness: %s\n", started.error().c_str());
            return;
        }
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
        m_server->stop();
    }

    void post_to_main(std::function<void()> task) override
    {
        {
            std::lock_guard lock { m_mutex };
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

    base::Result<void> create_window(WindowConfig const&) override { return {}; }

    std::string app_origin() const override { return m_origin; }

    void open_url(std::string const& url, std::function<void(base::Result<void>)> done) override
    {
        {
            std::lock_guard lock { m_mutex };
            m_opened.push_back(url);
        }
        done(base::Result<void> {});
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
    void handle(Request request, Responder respond) override
    {
        answering_failures(respond, [&] { route(std::move(request), respond); });
    }

    // On the server's thread: everything but a call is answered here and now.
    void route(Request request, Responder const& respond)
    {
        bool const reads = request.method == "GET" || request.method == "HEAD";
        std::string const path = http::percent_decoded(request.path);
        if (request.method == "POST" && path == "/invoke")
            return handle_invoke(std::move(request), respond);
        if (request.method == "POST" && path == "/dialog")
            return respond(handle_dialog(request));
        if (reads && path == BRIDGE_PATH)
            return respond({ 200, "text/javascript", m_host->init_script(TRANSPORT_SCRIPT), { { "Cache-Control", "no-store" } } });
        if (reads && path == "/opened") {
            std::lock_guard lock { m_mutex };
            return respond(json_reply(200, to_json_text(Json(m_opened))));
        }
        auto asset = reads ? m_host->serve_asset(path) : std::nullopt;
        if (!asset)
            return respond({ 404, "text/plain", "not found" });
        std::string body = asset->mime_type == "text/html" ? with_bridge(std::move(asset->body)) : std::move(asset->body);
        respond({ 200, std::move(asset->mime_type), std::move(body) });
    }

    Reply refuse_oversized(std::uint64_t length) override { return error_reply(413, oversized_call(length)); }

    // Browsers send Origin on every POST; other clients (tests) send none and count as the page itself.
    std::string origin_of(Request const& request) const
    {
        auto const origin = request.header("Origin");
        return origin ? std::string { *origin } : m_origin;
    }

    // A call's text is read here, on the server's thread, unless it is large: reading tens of megabytes
    // takes tens of milliseconds, which every other connection would wait, so that goes to the runtime.
    void handle_invoke(Request request, Responder const& respond)
    {
        bool const large = request.body.size() > LARGE_CALL_BYTES;
        auto take = [this, origin = origin_of(request), key = http::percent_decoded(request.header(KEY_HEADER).value_or("")),
                        text = std::move(request.body), respond]() mutable {
            answering_failures(respond, [&] { take_call(std::move(origin), std::move(key), std::move(text), respond); });
        };
        if (large)
            async_runtime().spawn(std::move(take));
        else
            take();
    }

    void take_call(std::string origin, std::string key, std::string text, Responder respond)
    {
        auto call = read_page_call(std::move(text));
        if (!call)
            return respond(error_reply(400, call.error()));
        // The answer goes back on this request, so the call needs no id.
        call.value().id.clear();
        call.value().key = std::move(key);
        auto guard = std::make_shared<AnswerGuard>(std::move(respond));
        post_to_main([this, origin = std::move(origin), call = std::move(call.value()), guard = std::move(guard)]() mutable {
            ReplySink sink = [guard](std::string envelope) { guard->answer(std::move(envelope)); };
            if (!m_host->on_page_call(WINDOW_LABEL, origin, std::move(call), std::move(sink)))
                guard->refuse();
            // Only the sink's copies keep the guard now; it answers the request when the last one goes.
            guard.reset();
        });
    }

    Reply handle_dialog(Request const& request)
    {
        if (origin_of(request) != m_origin)
            return error_reply(403, "the message was refused");
        Json const body = Json::parse(request.body, nullptr, false);
        auto const answer = body.is_object() ? body.find("answer") : body.end();
        if (!body.is_object() || answer == body.end())
            return error_reply(400, "the body must be {\"answer\": null | \"PATH\" | [\"PATH\", …]}");
        DialogAnswer queued;
        if (answer->is_string()) {
            queued = std::vector<std::string> { answer->get<std::string>() };
        } else if (answer->is_array()) {
            std::vector<std::string> paths;
            for (Json const& path : *answer) {
                if (!path.is_string())
                    return error_reply(400, "every path of the answer must be a text");
                paths.push_back(path.get<std::string>());
            }
            queued = std::move(paths);
        } else if (!answer->is_null()) {
            return error_reply(400, "the answer must be null, a path or a list of paths");
        }
        {
            std::lock_guard lock { m_mutex };
            m_dialog_answers.push_back(std::move(queued));
        }
        return json_reply(200, "null");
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
    std::unique_ptr<http::Server> m_server;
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
