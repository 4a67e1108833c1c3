// FakeServer: a loopback HTTP server for tests that logs every request and can be told, route by
// route, to delay, stall, hold, close or answer something else. The fake TMDB, Ollama and Sentry build on it.
//
//     FakeServer server;                                   // listening on 127.0.0.1, a free port
//     server.answer("/slow", { 200, "{}" });               // every request to /slow gets this
//     server.stall("/3/search/movie?api_key=k&query=Heat&page=1&language=en");  // only this one
//     … server.requests()[0].target, server.connection_count() …
//
// A script is keyed by a path (it applies to every request of that path, whatever its query) or by a
// path with its query exactly as sent (only that request); the exact key wins. Requests without a
// script go to serve(), which a fake overrides. Requests under /__fake/ are the control endpoints of
// the standalone programs and are not logged:
//     GET  /__fake/log     {"requests": [{method, target, version, headers: [[name, value], …], body,
//                           remote_port}, …], "connections": N, …what the fake adds}
//     POST /__fake/script  {"key": K, "action": "answer" | "stall" | "close" | "delay" | "restore",
//                           "status", "body", "content_type", "headers": {name: value}, "delay_ms"}
//     POST /__fake/clear   forgets the log and every script
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick::fakes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as it arrived.
struct LoggedRequest {
    std::string method;
    std::string target; // the path and query exactly as sent
    std::string version;
    HeaderList headers;
    std::string body;
    int remote_port { 0 };

    // The first value of a header, the name compared without case.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
    // The target up to its "?".
    [[nodiscard]] std::string path() const;
    // The target after its "?", or "".
    [[nodiscard]] std::string query() const;
    // Everything the request carried as one text: its request line, a line per header and the body.
    [[nodiscard]] std::string text() const;
};

// An answer of a script.
struct CannedReply {
    int status { 200 };
    std::string body;
    std::string content_type { "application/json" };
    HeaderList headers {};
};

enum class Tls {
    Off,
    // HTTPS with the self-signed certificate under tests/fakes/tls/, which no client trusts.
    SelfSigned,
};

class FakeServer {
public:
    // Binds 127.0.0.1 on a port the system picks and starts answering.
    explicit FakeServer(Tls tls = Tls::Off);
    // A fake that overrides serve() calls stop() first in its own destructor, so that no request
    // reaches it half destroyed.
    virtual ~FakeServer();
    FakeServer(FakeServer const&) = delete;
    FakeServer& operator=(FakeServer const&) = delete;

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:PORT" (https with Tls::SelfSigned).
    [[nodiscard]] std::string url() const;

    // The request gets `reply` in place of the route's own answer.
    void answer(std::string key, CannedReply reply);
    // The connection is accepted and the request read, and nothing is ever answered; the connection
    // is closed when the server stops.
    void stall(std::string key);
    // The connection is closed without an answer.
    void close(std::string key);
    // The answer (scripted or the route's own) waits this long first.
    void delay(std::string key, std::chrono::milliseconds delay);
    // Forgets the script of `key`.
    void restore(std::string const& key);
    // Requests of `key` are read and logged, then wait until release(key) or stop() before they go on as
    // their script says (a stop closes them unanswered). Unlike a stall, the test chooses when they end.
    void hold(std::string key);
    void release(std::string const& key);
    // Every answer waits this long first, on top of any delay.
    void set_latency(std::chrono::milliseconds latency);

    [[nodiscard]] std::vector<LoggedRequest> requests() const;
    [[nodiscard]] std::size_t request_count() const;
    // Connections that carried a logged request (told apart by their remote ports).
    [[nodiscard]] std::size_t connection_count() const;
    // Forgets the log, every script and every hold.
    virtual void clear();
    // Waits until `count` requests have been logged; false when `within` ran out first.
    [[nodiscard]] bool wait_for_requests(std::size_t count, std::chrono::milliseconds within) const;

    // Stops answering: stalled and delayed requests are closed, and the server thread ends.
    void stop();

protected:
    // The route's own answer; the base answers 404 with an empty body.
    virtual void serve(httplib::Request const& request, httplib::Response& response);
    // Members the fake adds to GET /__fake/log.
    virtual void add_to_log(nlohmann::json& log) const;

    static void set_json(httplib::Response& response, int status, std::string body,
        std::string const& content_type = "application/json");

private:
    enum class Action { Serve, Answer, Stall, Close };
    struct Script {
        Action action { Action::Serve };
        CannedReply reply;
        std::chrono::milliseconds delay { 0 };
    };

    void handle(httplib::Request const& request, httplib::Response& response);
    void handle_control(httplib::Request const& request, httplib::Response& response);
    std::optional<Script> script_for(std::string const& target, std::string const& path) const;
    // Waits `duration`, or less when the server stops; false when it stopped.
    bool wait_unless_stopped(std::chrono::milliseconds duration);
    // Waits while the request's target or path is held; false when the server stopped.
    bool wait_while_held(std::string const& target, std::string const& path);
    void close_connection(int remote_port) const;
    nlohmann::json log_json() const;

    std::unique_ptr<httplib::Server> m_server;
    std::uint16_t m_port { 0 };
    bool m_tls { false };
    std::thread m_thread;
    std::atomic<bool> m_listening_ended { false };

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping { false };
    std::map<std::string, Script> m_scripts;
    std::set<std::string> m_held;
    std::chrono::milliseconds m_latency { 0 };
    std::vector<LoggedRequest> m_log;
};

}
