// Server: the test twin's HTTP/1.1 server on 127.0.0.1. One thread polls every connection, so the
// threads do not grow with the connections: a request waiting for its answer holds no thread, its
// connection is set aside until the answer comes, from whichever thread gives it. The server reads
// requests, keeps connections alive and times out silent ones; what a request means is its Handler's.
//
//     auto server = Server::create(0, MAX_BODY_BYTES, handler);   // bound, not yet serving
//     server.value()->start();                                   // handler.handle(request, respond)…
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request read whole. The path is as sent (still percent-encoded), without its query.
struct Request {
    std::string method;
    std::string path;
    HeaderList headers;
    std::string body;

    // The first value of a header, the name compared without case.
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

struct Reply {
    unsigned status { 200 };
    std::string content_type;
    std::string body; // sent from where it is, not copied
    HeaderList headers {};
};

struct Exchange;

// Gives a request its reply, from any thread, now or later. The first reply counts; later ones and
// replies to a connection that has gone are dropped.
class Responder {
public:
    explicit Responder(std::shared_ptr<Exchange> exchange) : m_exchange(std::move(exchange)) { }
    void operator()(Reply reply) const;

private:
    std::shared_ptr<Exchange> m_exchange;
};

class Handler {
public:
    virtual ~Handler() = default;
    // A request, on the server's thread, which it must neither hold up nor throw on. `respond` is
    // called exactly once, there or later on any thread.
    virtual void handle(Request request, Responder respond) = 0;
    // The reply to a request whose body is announced as `length` bytes, more than the server reads; it
    // is sent before the body is read, and the connection closes after it. A body whose length is not
    // announced (chunked) and grows past the limit closes its connection without a reply.
    [[nodiscard]] virtual Reply refuse_oversized(std::uint64_t length) = 0;
};

class Server {
public:
    // Listens on 127.0.0.1:`port` (0: a port the system picks); connections wait until start().
    // Bodies longer than `max_body_bytes` are refused by `handler`.
    [[nodiscard]] static base::Result<std::unique_ptr<Server>> create(std::uint16_t port, std::size_t max_body_bytes, Handler& handler);
    Server(Server const&) = delete;
    Server& operator=(Server const&) = delete;
    // Drops the replies still to come and closes every connection.
    ~Server();

    [[nodiscard]] std::uint16_t port() const { return m_port; }

    // Starts the polling thread, which takes the connections from here on.
    [[nodiscard]] base::Result<void> start();
    // Takes no new connection and no new request; requests already taken are still answered.
    void stop();

    struct State;

private:
    Server(std::unique_ptr<State> state, std::uint16_t port);

    std::unique_ptr<State> m_state;
    std::uint16_t m_port;
};

}
