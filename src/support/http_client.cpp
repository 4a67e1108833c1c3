#include "support/http_client.h"

#include "support/curl_setup.h"
#include "support/text.h"
#include "support/transfer_loop.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <netinet/in.h>

namespace tarnwick::http {

namespace {

// How long one wait for the transfer's sockets may last; abort() wakes it sooner.
constexpr int POLL_INTERVAL_MS = 1000;

// ASCII only: the C library's character classes follow the locale, which GTK sets from the environment.
bool is_ascii_alphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string lower_case(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = text::ascii_lower(c);
    return lowered;
}

std::string_view trim_blanks(std::string_view text)
{
    std::size_t const start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// The parts of an address that a failure text may show: no user name, password or query.
struct Address {
    std::string shown;
    std::string host;
};

std::optional<Address> parse_address(std::string const& url)
{
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return std::nullopt;
    std::optional<Address> address;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        bool const has_port = curl_url_get(parsed, CURLUPART_PORT, &port, 0) == CURLUE_OK;
        address = Address { std::string(scheme) + "://" + host + (has_port ? std::string(":") + port : "") + path, host };
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(path);
    curl_url_cleanup(parsed);
    return address;
}

// localhost and its subdomains, 127.0.0.0/8 and ::1 (also as an IPv4-mapped 127 address).
bool is_loopback_host(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    std::string const name = lower_case(host);
    if (name == "localhost" || name.ends_with(".localhost"))
        return true;
    in_addr v4 {};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

bool has_line_break(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

struct BodySink {
    std::string bytes;
    bool too_large { false };
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& sink = *static_cast<BodySink*>(target);
    std::size_t const length = size * count;
    if (length > REPLY_BODY_MAX_BYTES - sink.bytes.size()) {
        sink.too_large = true;
        return 0;
    }
    sink.bytes.append(data, length);
    return length;
}

struct HeaderSink {
    std::map<std::string, std::string> headers;
    bool status_seen { false };
};

// Keeps the headers of the last response only: a status line starts a new set (after a 100 Continue).
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& sink = *static_cast<HeaderSink*>(target);
    auto& headers = sink.headers;
    std::string_view const line { data, size * count };
    if (line.starts_with("HTTP/")) {
        sink.status_seen = true;
        headers.clear();
        return line.size();
    }
    std::size_t const colon = line.find(':');
    if (colon == std::string_view::npos)
        return line.size();
    std::string const name = lower_case(trim_blanks(line.substr(0, colon)));
    std::string_view const value = trim_blanks(line.substr(colon + 1));
    auto const [entry, added] = headers.try_emplace(name, value);
    if (!added)
        entry->second.append(", ").append(value);
    return line.size();
}

struct Slist {
    curl_slist* list { nullptr };
    ~Slist() { curl_slist_free_all(list); }
    void append(std::string const& line) { list = curl_slist_append(list, line.c_str()); }
};

struct EasyHandle {
    CURL* easy { curl_easy_init() };
    EasyHandle() = default;
    EasyHandle(EasyHandle const&) = delete;
    EasyHandle& operator=(EasyHandle const&) = delete;
    ~EasyHandle()
    {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
    }
};

std::string with_query(std::string_view url, Query const& query)
{
    std::string address(url);
    if (!query.empty())
        address.append(address.find('?') == std::string::npos ? "?" : "&").append(query_string(query));
    return address;
}

}

std::optional<std::string> Reply::header(std::string_view lower_case_name) const
{
    auto const found = headers.find(std::string(lower_case_name));
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

std::string form_encode(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char const c : text) {
        auto const byte = static_cast<unsigned char>(c);
        if (is_ascii_alphanumeric(c) || c == '*' || c == '-' || c == '.' || c == '_')
            encoded += c;
        else if (c == ' ')
            encoded += '+';
        else
            encoded.append({ '%', HEX[byte >> 4], HEX[byte & 0x0F] });
    }
    return encoded;
}

std::string query_string(Query const& query)
{
    std::string text;
    for (auto const& parameter : query) {
        if (!text.empty())
            text += '&';
        text += form_encode(parameter.name);
        text += '=';
        text += form_encode(parameter.value);
    }
    return text;
}

// One request's libcurl state, from its checks to the reading of its outcome. libcurl holds pointers into
// it while the transfer runs, so it stays where it was made.
class Transfer {
public:
    Transfer(char const* method, std::string url, std::optional<Body> body, TimeLimit time_limit, std::vector<Header> headers)
        : m_method(method), m_url(std::move(url)), m_address(parse_address(m_url)), m_body(std::move(body)),
          m_time_limit(time_limit), m_headers(std::move(headers))
    {
    }
    Transfer(Transfer const&) = delete;
    Transfer& operator=(Transfer const&) = delete;

    // Checks the request and sets `easy` up for it; the failed reply when it cannot be sent.
    [[nodiscard]] std::optional<base::Result<Reply>> prepare(CURL* easy, ProxyUse proxy_use);

    // The reply, or why there is none, once the transfer on `easy` ended with `outcome`.
    [[nodiscard]] base::Result<Reply> conclude(CURL* easy, CURLcode outcome);

    [[nodiscard]] base::Result<Reply> aborted() const { return fail("the request was aborted"); }
    // When the prepared request runs out of time.
    [[nodiscard]] std::chrono::steady_clock::time_point deadline() const { return m_deadline; }
    // Whether any of a reply came: a status line at least.
    [[nodiscard]] bool replied() const { return m_header_sink.status_seen; }

    // "{method} {address}: {reason}"; an address that is not a URL is the reason itself.
    [[nodiscard]] base::Result<Reply> fail(std::string_view reason) const
    {
        if (!m_address)
            return base::Result<Reply>::failure(std::string(m_method) + ": the address is not a valid URL");
        return base::Result<Reply>::failure(std::string(m_method) + " " + m_address->shown + ": " + std::string(reason));
    }

private:
    char const* m_method;
    std::string m_url;
    std::optional<Address> m_address;
    std::optional<Body> m_body;
    TimeLimit m_time_limit;
    std::vector<Header> m_headers;
    bool m_deadline_first { false };
    std::chrono::steady_clock::time_point m_deadline;
    BodySink m_sink;
    HeaderSink m_header_sink;
    Slist m_header_lines;
    char m_error_text[CURL_ERROR_SIZE] {};
};

std::optional<base::Result<Reply>> Transfer::prepare(CURL* easy, ProxyUse proxy_use)
{
    if (!m_address)
        return fail("the address is not a valid URL");

    auto const now = std::chrono::steady_clock::now();
    std::chrono::milliseconds allowed = m_time_limit.limit;
    if (m_time_limit.deadline) {
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(*m_time_limit.deadline - now);
        m_deadline_first = left < allowed;
        allowed = std::min(allowed, left);
    }
    if (allowed <= std::chrono::milliseconds::zero())
        return fail("no time was left for the request");
    m_deadline = now + allowed;

    // A line break would end the header and start another one of the caller's text.
    bool const breaks_a_header = (m_body && has_line_break(m_body->content_type))
        || std::any_of(m_headers.begin(), m_headers.end(), [](Header const& header) { return has_line_break(header.name + header.value); });
    if (breaks_a_header)
        return fail("a header holds a line break or a NUL");

    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(allowed.count()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error_text);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &m_sink);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &m_header_sink);
    // An empty proxy overrides the proxy variables; libcurl would send even 127.0.0.1 to http_proxy.
    if (proxy_use == ProxyUse::Never || is_loopback_host(m_address->host))
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (m_body) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_body->bytes.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body->bytes.size()));
        m_header_lines.append("Content-Type: " + m_body->content_type);
        // Without this, libcurl waits for a "100 Continue" before it sends a larger body.
        m_header_lines.append("Expect:");
    }
    for (auto const& header : m_headers)
        m_header_lines.append(header.name + ": " + header.value);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_header_lines.list);
    return std::nullopt;
}

base::Result<Reply> Transfer::conclude(CURL* easy, CURLcode outcome)
{
    if (outcome == CURLE_OPERATION_TIMEDOUT)
        return fail(m_deadline_first ? "no complete reply before the deadline"
                                     : "no complete reply within " + std::to_string(m_time_limit.limit.count()) + " ms");
    if (outcome == CURLE_WRITE_ERROR && m_sink.too_large)
        return fail("the reply body is larger than " + std::to_string(REPLY_BODY_MAX_BYTES) + " bytes");
    if (outcome != CURLE_OK) {
        std::string reason = curl_easy_strerror(outcome);
        std::string_view const detail = m_error_text;
        // libcurl's detail names hosts and ports; should it ever quote the query, it is left out.
        std::size_t const query_start = m_url.find('?');
        if (!detail.empty() && (query_start == std::string::npos || detail.find(m_url.substr(query_start + 1)) == std::string_view::npos))
            reason.append(" (").append(detail).append(")");
        return fail(reason);
    }
    Reply reply;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(m_sink.bytes);
    reply.headers = std::move(m_header_sink.headers);
    return reply;
}

namespace {

// Waits for one transfer of the I/O loop: the task suspends until the loop reports the end, then goes on
// through its executor.
class LoopTransfer {
public:
    LoopTransfer(Transfer& transfer, CURLSH* connections, ProxyUse proxy_use, std::size_t& replies)
        : m_transfer(transfer), m_replies(replies)
    {
        if (m_easy.easy == nullptr || connections == nullptr) {
            m_outcome = base::Result<Reply>::failure("the HTTP client could not be made");
            return;
        }
        auto loop = TransferLoop::shared();
        if (!loop) {
            m_outcome = m_transfer.fail(loop.error());
            return;
        }
        m_loop = loop.value();
        m_outcome = m_transfer.prepare(m_easy.easy, proxy_use);
        curl_easy_setopt(m_easy.easy, CURLOPT_SHARE, connections);
    }

    [[nodiscard]] bool await_ready() const noexcept { return m_outcome.has_value(); }

    template<typename Promise>
    void await_suspend(std::coroutine_handle<Promise> awaiting)
    {
        Executor& executor = executor_of(awaiting);
        // The loop's thread writes the outcome, then hands the task on; nothing here runs after start().
        m_loop->start(m_easy.easy, m_transfer.deadline(), [this, awaiting, &executor](CURLcode outcome) {
            m_outcome = m_transfer.conclude(m_easy.easy, outcome);
            executor.post(awaiting);
        });
    }

    base::Result<Reply> await_resume()
    {
        if (m_transfer.replied())
            ++m_replies;
        return std::move(*m_outcome);
    }

private:
    Transfer& m_transfer;
    std::size_t& m_replies;
    EasyHandle m_easy;
    TransferLoop* m_loop { nullptr };
    std::optional<base::Result<Reply>> m_outcome;
};

}

// The connections of a client's tasks: kept from one request to the next, closed with the client. The loop's
// thread and the task's thread take turns with them, under the mutex.
struct HttpClient::Connections {
    CURLSH* share { curl_share_init() };
    std::mutex mutex;

    Connections()
    {
        if (share == nullptr)
            return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        if (curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
            curl_share_cleanup(share);
            share = nullptr;
        }
    }
    Connections(Connections const&) = delete;
    Connections& operator=(Connections const&) = delete;
    ~Connections()
    {
        if (share != nullptr)
            curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data, curl_lock_access, void* self) { static_cast<Connections*>(self)->mutex.lock(); }
    static void unlock(CURL*, curl_lock_data, void* self) { static_cast<Connections*>(self)->mutex.unlock(); }
};

// The handles of the client's own transfers, run on the calling thread; made at the first blocking request.
struct HttpClient::Connection {
    // abort() may read it from another thread while the first request makes it.
    std::atomic<CURLM*> multi { nullptr };
    CURL* easy { nullptr };
    std::atomic<bool> aborted { false };

    ~Connection()
    {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
    }

    [[nodiscard]] bool ready()
    {
        if (multi == nullptr)
            multi = curl_multi_init();
        if (easy == nullptr)
            easy = curl_easy_init();
        return multi != nullptr && easy != nullptr;
    }

    base::Result<Reply> send(Transfer& transfer, ProxyUse proxy_use);
    [[nodiscard]] std::optional<CURLcode> run_transfer();
};

base::Result<HttpClient> HttpClient::create(ProxyUse proxy_use)
{
    if (auto ready = global_init(); !ready)
        return std::move(ready).take_error();
    return HttpClient(std::make_unique<Connection>(), std::make_unique<Connections>(), proxy_use);
}

HttpClient::HttpClient(std::unique_ptr<Connection> connection, std::unique_ptr<Connections> connections, ProxyUse proxy_use)
    : m_connection(std::move(connection)), m_connections(std::move(connections)), m_proxy_use(proxy_use)
{
}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

base::Result<Reply> HttpClient::get(std::string_view url, Query const& query, TimeLimit time_limit)
{
    Transfer transfer("GET", with_query(url, query), std::nullopt, time_limit, {});
    return m_connection->send(transfer, m_proxy_use);
}

base::Result<Reply> HttpClient::post(std::string_view url, Body const& body, TimeLimit time_limit, std::vector<Header> const& headers)
{
    Transfer transfer("POST", std::string(url), body, time_limit, headers);
    return m_connection->send(transfer, m_proxy_use);
}

Task<base::Result<Reply>> HttpClient::get_async(std::string url, Query query, TimeLimit time_limit)
{
    Transfer transfer("GET", with_query(url, query), std::nullopt, time_limit, {});
    co_return co_await LoopTransfer(transfer, m_connections->share, m_proxy_use, m_replies);
}

Task<base::Result<Reply>> HttpClient::post_async(std::string url, Body body, TimeLimit time_limit, std::vector<Header> headers)
{
    Transfer transfer("POST", std::move(url), std::move(body), time_limit, std::move(headers));
    co_return co_await LoopTransfer(transfer, m_connections->share, m_proxy_use, m_replies);
}

void HttpClient::abort()
{
    m_connection->aborted = true;
    if (CURLM* const multi = m_connection->multi.load())
        curl_multi_wakeup(multi);
}

base::Result<Reply> HttpClient::Connection::send(Transfer& transfer, ProxyUse proxy_use)
{
    if (aborted)
        return transfer.aborted();
    if (!ready())
        return base::Result<Reply>::failure("the HTTP client could not be made");
    if (auto refused = transfer.prepare(easy, proxy_use))
        return std::move(*refused);
    auto const outcome = run_transfer();
    if (!outcome)
        return transfer.aborted();
    return transfer.conclude(easy, *outcome);
}

// Drives the transfer on the client's multi handle, which keeps the connection for the next request.
// Nothing when abort() ended it.
std::optional<CURLcode> HttpClient::Connection::run_transfer()
{
    if (CURLMcode const added = curl_multi_add_handle(multi, easy); added != CURLM_OK)
        return CURLE_FAILED_INIT;
    std::optional<CURLcode> outcome;
    while (!aborted) {
        int running = 0;
        CURLMcode step = curl_multi_perform(multi, &running);
        if (step == CURLM_OK && running == 0) {
            int left = 0;
            outcome = CURLE_OK;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    outcome = message->data.result;
            break;
        }
        if (step == CURLM_OK)
            step = curl_multi_poll(multi, nullptr, 0, POLL_INTERVAL_MS, nullptr);
        if (step != CURLM_OK) {
            outcome = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi, easy);
    return outcome;
}

}
