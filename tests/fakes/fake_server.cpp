/*
 * Runs an HTTP server, or an HTTPS one with a self-signed certificate, on a free loopback port in
 * its own thread, logs each request and lets a test script what happens to each route. handle
 * receives every method: paths under /__fake/ go to handle_control, others are logged, can be held
 * and delayed, and are then answered from a script (a canned reply, a stall or a dropped
 * connection) or by the subclass's serve. m_mutex guards the log, scripts, held keys, latency and
 * the stopping flag, and m_changed wakes test threads waiting for requests as well as server
 * threads waiting on holds, delays or a stop. Scripts and holds are keyed by the full target or by
 * the path alone, and the target wins.
 */
#include "fakes/fake_server.h"

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>

namespace tarnwick::fakes {

namespace {

// Stalled requests each hold a thread until the server stops.
constexpr int SERVER_THREADS = 64;
// Requests under this prefix control the fake and are never logged, held or scripted.
constexpr char const* CONTROL_PREFIX = "/__fake/";

// Any other address family gives 0, which never equals the bound port, so such descriptors are
// never matched.
std::uint16_t port_of(sockaddr_storage const& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in const&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 const&>(address).sin6_port);
    return 0;
}

// Missing members default to status 200, an empty body and a JSON content type; a non-string
// header value or a non-number status throws a json exception, which handle_control turns into a
// 400.
CannedReply reply_from_json(nlohmann::json const& script)
{
    CannedReply reply;
    reply.status = script.value("status", 200);
    reply.body = script.value("body", "");
    reply.content_type = script.value("content_type", "application/json");
    nlohmann::json const headers = script.value("headers", nlohmann::json::object());
    for (auto const& [name, value] : headers.items())
        reply.headers.emplace_back(name, value.get<std::string>());
    return reply;
}

}

// Names are compared without regard to case and the first match wins, so "content-type" finds
// "Content-Type".
std::optional<std::string> LoggedRequest::header(std::string_view name) const
{
    for (auto const& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    return std::nullopt;
}

// "/a?b=1" gives path "/a" and query "b=1"; a target without "?" is all path and has an empty
// query.
std::string LoggedRequest::path() const { return target.substr(0, target.find('?')); }

std::string LoggedRequest::query() const
{
    std::size_t const mark = target.find('?');
    return mark == std::string::npos ? "" : target.substr(mark + 1);
}

// Rebuilds the raw request text with CRLF line ends, the headers in logged order, then a blank
// line and the body.
std::string LoggedRequest::text() const
{
    std::string out = method + " " + target + " " + version + "\r\n";
    for (auto const& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    return out + "\r\n" + body;
}

FakeServer::FakeServer(Tls tls) : m_tls(tls == Tls::SelfSigned)
{
    // A closed connection must not end the test process when the server writes to it.
    std::signal(SIGPIPE, SIG_IGN);
    // TARNWICK_FAKES_DIR is fixed at build time; the certificate and key are read from its tls
    // folder.
    if (m_tls) {
        std::filesystem::path const folder = std::filesystem::path(TARNWICK_FAKES_DIR) / "tls";
        m_server = std::make_unique<httplib::SSLServer>((folder / "cert.pem").c_str(), (folder / "key.pem").c_str());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // A server that cannot load its certificate or otherwise set itself up fails here rather than
    // at the first request.
    if (!m_server->is_valid())
        throw std::runtime_error("the fake server could not be set up");
    m_server->new_task_queue = [] { return new httplib::ThreadPool(SERVER_THREADS); };
    m_server->set_tcp_nodelay(true);
    // A high keep-alive limit lets a client reuse one connection for a long test, which keeps
    // connection_count meaningful.
    m_server->set_keep_alive_max_count(100000);
    // Every listed method on any path goes to handle, which does all routing itself.
    auto const handler = [this](httplib::Request const& request, httplib::Response& response) { handle(request, response); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Options(".*", handler);
    // The operating system picks a free port; 0 or less means binding failed.
    int const port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("the fake server cannot listen on 127.0.0.1");
    m_port = static_cast<std::uint16_t>(port);
    // m_listening_ended is set when listening returns, which also ends the wait below if the loop
    // fails to start.
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listening_ended = true;
    });
    // The library's stop() does nothing before its loop runs, so a fake is only handed out running.
    while (!m_server->is_running() && !m_listening_ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() { stop(); }

// The stopping flag is set and waiters woken before the library is stopped, so handlers parked in
// a hold, delay or stall return and drop their connections.
void FakeServer::stop()
{
    {
        std::lock_guard lock { m_mutex };
        m_stopping = true;
    }
    m_changed.notify_all();
    // The joinable check makes a second call harmless, as when a subclass destructor stops and the
    // base destructor stops again.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string FakeServer::url() const { return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port); }

// Only the action and reply change; a delay set on the same key stays.
void FakeServer::answer(std::string key, CannedReply reply)
{
    std::lock_guard lock { m_mutex };
    Script& script = m_scripts[std::move(key)];
    script.action = Action::Answer;
    script.reply = std::move(reply);
}

void FakeServer::stall(std::string key)
{
    std::lock_guard lock { m_mutex };
    m_scripts[std::move(key)].action = Action::Stall;
}

void FakeServer::close(std::string key)
{
    std::lock_guard lock { m_mutex };
    m_scripts[std::move(key)].action = Action::Close;
}

// Only the delay changes; the key's action stays as it was.
void FakeServer::delay(std::string key, std::chrono::milliseconds delay)
{
    std::lock_guard lock { m_mutex };
    m_scripts[std::move(key)].delay = delay;
}

// Removes the whole script for the key, delay included.
void FakeServer::restore(std::string const& key)
{
    std::lock_guard lock { m_mutex };
    m_scripts.erase(key);
}

// Requests whose target or path equals the key wait in handle until release, clear or stop.
void FakeServer::hold(std::string key)
{
    std::lock_guard lock { m_mutex };
    m_held.insert(std::move(key));
}

// The hold is removed under the lock and waiters are woken after it is released.
void FakeServer::release(std::string const& key)
{
    {
        std::lock_guard lock { m_mutex };
        m_held.erase(key);
    }
    m_changed.notify_all();
}

void FakeServer::set_latency(std::chrono::milliseconds latency)
{
    std::lock_guard lock { m_mutex };
    m_latency = latency;
}

std::vector<LoggedRequest> FakeServer::requests() const
{
    std::lock_guard lock { m_mutex };
    return m_log;
}

std::size_t FakeServer::request_count() const
{
    std::lock_guard lock { m_mutex };
    return m_log.size();
}

// Counts distinct client ports among logged requests, so several requests on one kept-alive
// connection count once; clear resets the count.
std::size_t FakeServer::connection_count() const
{
    std::lock_guard lock { m_mutex };
    std::set<int> ports;
    for (auto const& request : m_log)
        ports.insert(request.remote_port);
    return ports.size();
}

// Clearing m_held also frees any held requests, hence the notify.
void FakeServer::clear()
{
    {
        std::lock_guard lock { m_mutex };
        m_log.clear();
        m_scripts.clear();
        m_held.clear();
    }
    m_changed.notify_all();
}

bool FakeServer::wait_for_requests(std::size_t count, std::chrono::milliseconds within) const
{
    std::unique_lock lock { m_mutex };
    return m_changed.wait_for(lock, within, [&] { return m_log.size() >= count; });
}

// Subclasses override this; the base answers 404 with no body.
void FakeServer::serve(httplib::Request const&, httplib::Response& response) { response.status = 404; }

void FakeServer::add_to_log(nlohmann::json&) const { }

void FakeServer::set_json(httplib::Response& response, int status, std::string body, std::string const& content_type)
{
    response.status = status;
    response.set_content(std::move(body), content_type);
}

void FakeServer::handle(httplib::Request const& request, httplib::Response& response)
{
    if (request.path.starts_with(CONTROL_PREFIX)) {
        handle_control(request, response);
        return;
    }
    // The request is copied out field by field, since the library's request lives only for this
    // call.
    LoggedRequest entry { request.method, request.target, request.version, {}, request.body, request.remote_port };
    for (auto const& [name, value] : request.headers)
        entry.headers.emplace_back(name, value);
    // The script is taken before the request is logged, so a test that waits for the request and then
    // scripts the route anew changes only the requests that follow it.
    Script const script = script_for(entry.target, entry.path()).value_or(Script {});
    // The latency is read under the same lock that logs the request, so both reflect one moment.
    std::chrono::milliseconds latency;
    {
        std::lock_guard lock { m_mutex };
        m_log.push_back(entry);
        latency = m_latency;
    }
    m_changed.notify_all();

    // The hold comes first, then the latency plus the script's delay: with 100 ms latency and a 50
    // ms delay the reply waits 150 ms after release. A stop during either wait drops the
    // connection.
    if (!wait_while_held(entry.target, entry.path()) || !wait_unless_stopped(latency + script.delay)) {
        close_connection(request.remote_port);
        return;
    }
    switch (script.action) {
    case Action::Stall:
        // A stall keeps its thread until the server stops and then drops the connection.
        wait_unless_stopped(std::chrono::milliseconds::max());
        close_connection(request.remote_port);
        return;
    case Action::Close:
        close_connection(request.remote_port);
        return;
    // Script headers are added after the content, on top of what set_content sets.
    case Action::Answer:
        set_json(response, script.reply.status, script.reply.body, script.reply.content_type);
        for (auto const& [name, value] : script.reply.headers)
            response.set_header(name, value);
        return;
    case Action::Serve:
        serve(request, response);
        return;
    }
}

// Serves three commands: GET log, POST clear and POST script; anything else is a 404.
void FakeServer::handle_control(httplib::Request const& request, httplib::Response& response)
{
    std::string const command = request.path.substr(std::string_view(CONTROL_PREFIX).size());
    if (request.method == "GET" && command == "log") {
        // The replace handler lets a logged body that is not valid UTF-8 be dumped with
        // replacement characters instead of throwing.
        set_json(response, 200, log_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    if (request.method == "POST" && command == "clear") {
        clear();
        set_json(response, 200, "null");
        return;
    }
    if (request.method != "POST" || command != "script") {
        set_json(response, 404, R"({"error":"unknown control endpoint"})");
        return;
    }
    nlohmann::json const script = nlohmann::json::parse(request.body, nullptr, false);
    // The body must be an object with a string "key" and an "action" member before any script
    // changes.
    if (!script.is_object() || !script.contains("key") || !script["key"].is_string() || !script.contains("action")) {
        set_json(response, 400, R"({"error":"the script needs \"key\" and \"action\""})");
        return;
    }
    std::string const key = script["key"];
    std::string const action = script.value("action", "");
    // json exceptions from building a reply or reading "delay_ms" become a 400 carrying the
    // library's message.
    try {
        if (action == "answer")
            answer(key, reply_from_json(script));
        else if (action == "stall")
            stall(key);
        else if (action == "close")
            close(key);
        else if (action == "delay")
            delay(key, std::chrono::milliseconds(script.value("delay_ms", 0)));
        else if (action == "restore")
            restore(key);
        else {
            set_json(response, 400, R"({"error":"unknown action"})");
            return;
        }
    } catch (nlohmann::json::exception const& error) {
        set_json(response, 400, nlohmann::json { { "error", error.what() } }.dump());
        return;
    }
    set_json(response, 200, "null");
}

// A script on "/api/tags?x=1" applies only to that exact target; one on "/api/tags" applies to
// that path with any query, unless a target script exists.
std::optional<FakeServer::Script> FakeServer::script_for(std::string const& target, std::string const& path) const
{
    std::lock_guard lock { m_mutex };
    if (auto const exact = m_scripts.find(target); exact != m_scripts.end())
        return exact->second;
    if (auto const general = m_scripts.find(path); general != m_scripts.end())
        return general->second;
    return std::nullopt;
}

bool FakeServer::wait_unless_stopped(std::chrono::milliseconds duration)
{
    std::unique_lock lock { m_mutex };
    // wait_for with the largest duration would overflow when added to the clock's current time, so
    // an endless wait waits for the stop with no deadline and always reports a stop.
    if (duration == std::chrono::milliseconds::max()) {
        m_changed.wait(lock, [this] { return m_stopping; });
        return false;
    }
    // True when the whole duration passed without a stop; a zero duration returns at once, true
    // unless stopping.
    return !m_changed.wait_for(lock, duration, [this] { return m_stopping; });
}

bool FakeServer::wait_while_held(std::string const& target, std::string const& path)
{
    std::unique_lock lock { m_mutex };
    // A request waits while either its target or its path is held and returns false only when the
    // server is stopping.
    m_changed.wait(lock, [&] { return m_stopping || (!m_held.contains(target) && !m_held.contains(path)); });
    return !m_stopping;
}

// The HTTP library offers no way to drop a connection unanswered, so the socket that carries the
// request is found among the process's descriptors by its two ports and shut down; the library's
// own reply then fails to go out.
void FakeServer::close_connection(int remote_port) const
{
    // Each entry's name is a descriptor number; names that are not numbers are skipped.
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int descriptor = -1;
        try {
            descriptor = std::stoi(entry.path().filename().string());
        } catch (std::exception const&) {
            continue;
        }
        sockaddr_storage local {};
        sockaddr_storage peer {};
        socklen_t local_size = sizeof local;
        socklen_t peer_size = sizeof peer;
        // Only connected sockets pass both calls, so the listening socket and other files never
        // match; the local port picks this server and the peer port picks the connection.
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &local_size) == 0
            && getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0
            && port_of(local) == m_port && port_of(peer) == remote_port) {
            ::shutdown(descriptor, SHUT_RDWR);
            // Only the first match is shut down; when none matches, nothing happens.
            return;
        }
    }
}

nlohmann::json FakeServer::log_json() const
{
    nlohmann::json log = nlohmann::json::object();
    nlohmann::json requests = nlohmann::json::array();
    for (auto const& request : this->requests()) {
        // Headers are written as [name, value] pairs, not an object, so their order and repeated
        // names survive.
        nlohmann::json headers = nlohmann::json::array();
        for (auto const& [name, value] : request.headers)
            headers.push_back({ name, value });
        requests.push_back({ { "method", request.method }, { "target", request.target }, { "version", request.version },
            { "headers", headers }, { "body", request.body }, { "remote_port", request.remote_port } });
    }
    log["requests"] = std::move(requests);
    log["connections"] = connection_count();
    // Subclasses add their own members last, such as FakeSentry's "envelopes".
    add_to_log(log);
    return log;
}

}
