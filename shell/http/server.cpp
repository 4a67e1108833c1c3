#include "http/server.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace shell::http {

namespace {

// How long a connection may stay silent while a request is read or a reply written, and how long an
// idle kept-alive connection is kept. A connection set aside for its reply is never timed out.
constexpr unsigned SILENCE_LIMIT_SECONDS = 5;
// Far beyond any test: the descriptor limit is the bound that matters.
constexpr unsigned MAX_CONNECTIONS = 65536;
// Each connection's memory, of which its read buffer takes about half: a body comes to the server in
// pieces of that size, and the library's default of 32 KiB reads a 64 MiB call half as fast.
constexpr std::size_t CONNECTION_MEMORY_BYTES = 256 * 1024;

bool same_without_case(std::string_view a, std::string_view b)
{
    auto const lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}

// One request, from its head to its reply. Responders keep it after the connection has gone.
struct Exchange {
    enum class Stage {
        Reading,   // the head is read; the body is being read
        Handling,  // with the handler, which may already have replied
        Suspended, // set aside until its reply comes
        Resumed,   // the reply came and the connection goes back to the polling thread to send it
        Done,      // the reply is queued, or the connection has gone: later replies are dropped
    };

    std::mutex mutex;
    Stage stage { Stage::Reading };
    MHD_Connection* connection;
    Request request;
    std::optional<Reply> reply;

    explicit Exchange(MHD_Connection* connection) : connection(connection) { }
};

std::optional<std::string_view> Request::header(std::string_view name) const
{
    for (auto const& [header_name, value] : headers) {
        if (same_without_case(header_name, name))
            return value;
    }
    return std::nullopt;
}

void Responder::operator()(Reply reply) const
{
    std::lock_guard lock { m_exchange->mutex };
    if (m_exchange->reply || m_exchange->stage == Exchange::Stage::Done)
        return;
    m_exchange->reply = std::move(reply);
    if (m_exchange->stage == Exchange::Stage::Suspended) {
        m_exchange->stage = Exchange::Stage::Resumed;
        MHD_resume_connection(m_exchange->connection);
    }
}

// What the library's callbacks share: the handler, the limits and the exchanges with an open connection.
struct Server::State {
    Handler& handler;
    std::size_t max_body_bytes;
    int listening;
    MHD_Daemon* daemon { nullptr };

    std::mutex mutex;
    bool stopping { false };
    // By their connection's request slot. Only the polling thread changes it; the destructor reads it.
    std::unordered_map<void*, std::shared_ptr<Exchange>> exchanges;

    State(Handler& handler, std::size_t max_body_bytes, int listening)
        : handler(handler)
        , max_body_bytes(max_body_bytes)
        , listening(listening)
    {
    }

    static MHD_Result access(void* cls, MHD_Connection* connection, char const* url, char const* method, char const*,
        char const* upload_data, std::size_t* upload_data_size, void** slot)
    {
        auto& state = *static_cast<State*>(cls);
        if (*slot == nullptr)
            return state.begin(connection, url, method, slot);
        auto const& exchange = *static_cast<std::shared_ptr<Exchange>*>(*slot);
        if (*upload_data_size == 0)
            return state.finish(exchange);
        std::size_t const size = *upload_data_size;
        *upload_data_size = 0;
        // A body without an announced length that grows past the limit: the library queues no reply
        // while it reads a body, so the connection closes without one.
        if (exchange->request.body.size() + size > state.max_body_bytes)
            return MHD_NO;
        exchange->request.body.append(upload_data, size);
        return MHD_YES;
    }

    // The head of a request is read: its exchange begins, and a body announced as too long is refused.
    MHD_Result begin(MHD_Connection* connection, char const* url, char const* method, void** slot)
    {
        auto exchange = std::make_shared<Exchange>(connection);
        {
            std::lock_guard lock { mutex };
            if (stopping)
                return MHD_NO;
            exchanges.emplace(slot, exchange);
        }
        *slot = new std::shared_ptr<Exchange>(exchange);
        Request& request = exchange->request;
        request.method = method;
        request.path = url;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, add_header, &request.headers);
        std::uint64_t announced = 0;
        if (auto const length = request.header(MHD_HTTP_HEADER_CONTENT_LENGTH))
            std::from_chars(length->data(), length->data() + length->size(), announced);
        if (announced > max_body_bytes) {
            std::lock_guard lock { exchange->mutex };
            exchange->stage = Exchange::Stage::Done;
            return send(connection, handler.refuse_oversized(announced));
        }
        request.body.reserve(announced);
        return MHD_YES;
    }

    // The request is read whole: the handler has it, and the connection is set aside until the reply
    // comes, unless it came at once. Called again when a connection set aside is resumed.
    MHD_Result finish(std::shared_ptr<Exchange> const& exchange)
    {
        std::unique_lock lock { exchange->mutex };
        if (exchange->stage == Exchange::Stage::Reading) {
            exchange->stage = Exchange::Stage::Handling;
            lock.unlock();
            handler.handle(std::move(exchange->request), Responder { exchange });
            lock.lock();
        }
        if (exchange->reply) {
            exchange->stage = Exchange::Stage::Done;
            Reply reply = std::move(*exchange->reply);
            exchange->reply.reset();
            MHD_Connection* const connection = exchange->connection;
            lock.unlock();
            return send(connection, std::move(reply));
        }
        if (exchange->stage != Exchange::Stage::Handling)
            return MHD_NO; // let go without a reply by the destructor
        exchange->stage = Exchange::Stage::Suspended;
        MHD_suspend_connection(exchange->connection);
        return MHD_YES;
    }

    static MHD_Result send(MHD_Connection* connection, Reply reply)
    {
        // The body moves to the heap and goes out from there; the library frees it once sent.
        auto* body = new std::string(std::move(reply.body));
        MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(),
            [](void* text) { delete static_cast<std::string*>(text); }, body);
        if (response == nullptr) {
            delete body;
            return MHD_NO;
        }
        if (!reply.content_type.empty())
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.content_type.c_str());
        for (auto const& [name, value] : reply.headers)
            MHD_add_response_header(response, name.c_str(), value.c_str());
        MHD_Result const queued = MHD_queue_response(connection, reply.status, response);
        MHD_destroy_response(response);
        return queued;
    }

    static MHD_Result add_header(void* headers, MHD_ValueKind, char const* name, char const* value)
    {
        static_cast<HeaderList*>(headers)->emplace_back(name, value == nullptr ? "" : value);
        return MHD_YES;
    }

    // The request is over, replied or its connection gone: later replies are dropped.
    static void completed(void* cls, MHD_Connection*, void** slot, MHD_RequestTerminationCode)
    {
        if (*slot == nullptr)
            return;
        auto& state = *static_cast<State*>(cls);
        auto* exchange = static_cast<std::shared_ptr<Exchange>*>(*slot);
        {
            std::lock_guard lock { (*exchange)->mutex };
            (*exchange)->stage = Exchange::Stage::Done;
            (*exchange)->connection = nullptr;
        }
        {
            std::lock_guard lock { state.mutex };
            state.exchanges.erase(slot);
        }
        delete exchange;
        *slot = nullptr;
    }

    // Replies go out at once: with Nagle and delayed ACKs a reply written in two parts waits ~40 ms.
    static void connected(void*, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code)
    {
        if (code != MHD_CONNECTION_NOTIFY_STARTED)
            return;
        MHD_ConnectionInfo const* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        int const on = 1;
        if (info != nullptr)
            ::setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    // Paths reach the handler as sent; it decodes them.
    static std::size_t keep_escaped(void*, MHD_Connection*, char* text) { return std::strlen(text); }
};

base::Result<std::unique_ptr<Server>> Server::create(std::uint16_t port, std::size_t max_body_bytes, Handler& handler)
{
    int const listening = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listening < 0)
        return base::Error::from_text(std::string { "socket: " } + std::strerror(errno));
    int const on = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A burst of connections beyond the backlog would wait for retried handshakes, a second or more each.
    if (::bind(listening, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0 || ::listen(listening, SOMAXCONN) != 0
        || ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listening);
        return base::Error::from_text("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    return std::unique_ptr<Server>(new Server(std::make_unique<State>(handler, max_body_bytes, listening), ntohs(address.sin_port)));
}

Server::Server(std::unique_ptr<State> state, std::uint16_t port) : m_state(std::move(state)), m_port(port) { }

base::Result<void> Server::start()
{
    // One thread polls every connection with epoll; connections waiting for their reply are set aside.
    m_state->daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
        nullptr, &State::access, m_state.get(),
        MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(m_state->listening),
        MHD_OPTION_CONNECTION_TIMEOUT, SILENCE_LIMIT_SECONDS,
        MHD_OPTION_CONNECTION_LIMIT, MAX_CONNECTIONS,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, CONNECTION_MEMORY_BYTES,
        MHD_OPTION_NOTIFY_COMPLETED, &State::completed, m_state.get(),
        MHD_OPTION_NOTIFY_CONNECTION, &State::connected, m_state.get(),
        MHD_OPTION_UNESCAPE_CALLBACK, &State::keep_escaped, m_state.get(),
        MHD_OPTION_END);
    if (m_state->daemon == nullptr)
        return base::Error::from_text("the HTTP server did not start");
    return {};
}

void Server::stop()
{
    {
        std::lock_guard lock { m_state->mutex };
        m_state->stopping = true;
    }
    if (m_state->daemon == nullptr)
        return;
    int const listening = MHD_quiesce_daemon(m_state->daemon);
    if (listening >= 0)
        ::close(listening);
    m_state->listening = -1;
}

Server::~Server()
{
    if (m_state->daemon == nullptr) {
        if (m_state->listening >= 0)
            ::close(m_state->listening);
        return;
    }
    // The library must not be stopped with connections set aside: they go back, to be closed without a reply.
    {
        std::lock_guard lock { m_state->mutex };
        m_state->stopping = true;
        for (auto& [slot, exchange] : m_state->exchanges) {
            std::lock_guard exchange_lock { exchange->mutex };
            if (exchange->stage == Exchange::Stage::Suspended)
                MHD_resume_connection(exchange->connection);
            exchange->stage = Exchange::Stage::Done;
        }
    }
    MHD_stop_daemon(m_state->daemon);
}

}
