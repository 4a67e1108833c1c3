#include "support/http_client.h"

#include "support/text.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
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

// Keeps the headers of the last response only: a status line starts a new set (after a 100 Continue).
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& headers = *static_cast<std::map<std::string, std::string>*>(target);
    std::string_view const line { data, size * count };
    if (line.starts_with("HTTP/")) {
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

Result<void> global_init()
{
    static CURLcode const outcome = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (outcome != CURLE_OK)
        return Result<void>::failure(std::string("libcurl could not be set up: ") + curl_easy_strerror(outcome));
    return {};
}

struct HttpClient::Connection {
    CURLM* multi { nullptr };
    CURL* easy { nullptr };
    ProxyUse proxy_use { ProxyUse::FromEnvironment };
    std::atomic<bool> aborted { false };
    char error_text[CURL_ERROR_SIZE] {};

    ~Connection()
    {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
    }

    Result<Reply> send(char const* method, std::string const& url, Body const* body, TimeLimit time_limit,
        std::vector<Header> const& headers);
    CURLcode run_transfer(bool& finished);
};

Result<HttpClient> HttpClient::create(ProxyUse proxy_use)
{
    if (auto ready = global_init(); !ready)
        return std::move(ready).take_error();
    auto connection = std::make_unique<Connection>();
    connection->multi = curl_multi_init();
    connection->easy = curl_easy_init();
    if (connection->multi == nullptr || connection->easy == nullptr)
        return Result<HttpClient>::failure("the HTTP client could not be made");
    connection->proxy_use = proxy_use;
    return HttpClient(std::move(connection));
}

HttpClient::HttpClient(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) { }
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<Reply> HttpClient::get(std::string_view url, Query const& query, TimeLimit time_limit)
{
    std::string address(url);
    if (!query.empty())
        address.append(address.find('?') == std::string::npos ? "?" : "&").append(query_string(query));
    return m_connection->send("GET", address, nullptr, time_limit, {});
}

Result<Reply> HttpClient::post(std::string_view url, Body const& body, TimeLimit time_limit, std::vector<Header> const& headers)
{
    return m_connection->send("POST", std::string(url), &body, time_limit, headers);
}

void HttpClient::abort()
{
    m_connection->aborted = true;
    curl_multi_wakeup(m_connection->multi);
}

Result<Reply> HttpClient::Connection::send(char const* method, std::string const& url, Body const* body,
    TimeLimit time_limit, std::vector<Header> const& headers)
{
    auto const address = parse_address(url);
    if (!address)
        return Result<Reply>::failure(std::string(method) + ": the address is not a valid URL");
    auto const fail = [&](std::string_view reason) {
        return Result<Reply>::failure(std::string(method) + " " + address->shown + ": " + std::string(reason));
    };
    if (aborted)
        return fail("the request was aborted");

    std::chrono::milliseconds allowed = time_limit.limit;
    bool deadline_first = false;
    if (time_limit.deadline) {
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(*time_limit.deadline - std::chrono::steady_clock::now());
        deadline_first = left < allowed;
        allowed = std::min(allowed, left);
    }
    if (allowed <= std::chrono::milliseconds::zero())
        return fail("no time was left for the request");

    // A line break would end the header and start another one of the caller's text.
    bool const breaks_a_header = (body != nullptr && has_line_break(body->content_type))
        || std::any_of(headers.begin(), headers.end(), [](Header const& header) { return has_line_break(header.name + header.value); });
    if (breaks_a_header)
        return fail("a header holds a line break or a NUL");

    BodySink sink;
    Reply reply;
    Slist header_lines;
    curl_easy_reset(easy);
    error_text[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(allowed.count()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply.headers);
    // An empty proxy overrides the proxy variables; libcurl would send even 127.0.0.1 to http_proxy.
    if (proxy_use == ProxyUse::Never || is_loopback_host(address->host))
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (body != nullptr) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->bytes.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->bytes.size()));
        header_lines.append("Content-Type: " + body->content_type);
        // Without this, libcurl waits for a "100 Continue" before it sends a larger body.
        header_lines.append("Expect:");
    }
    for (auto const& header : headers)
        header_lines.append(header.name + ": " + header.value);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_lines.list);

    bool finished = false;
    CURLcode const outcome = run_transfer(finished);
    if (!finished)
        return fail("the request was aborted");
    if (outcome == CURLE_OPERATION_TIMEDOUT)
        return fail(deadline_first ? "no complete reply before the deadline"
                                   : "no complete reply within " + std::to_string(time_limit.limit.count()) + " ms");
    if (outcome == CURLE_WRITE_ERROR && sink.too_large)
        return fail("the reply body is larger than " + std::to_string(REPLY_BODY_MAX_BYTES) + " bytes");
    if (outcome != CURLE_OK) {
        std::string reason = curl_easy_strerror(outcome);
        std::string_view const detail = error_text;
        // libcurl's detail names hosts and ports; should it ever quote the query, it is left out.
        std::size_t const query_start = url.find('?');
        if (!detail.empty() && (query_start == std::string::npos || detail.find(url.substr(query_start + 1)) == std::string_view::npos))
            reason.append(" (").append(detail).append(")");
        return fail(reason);
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(sink.bytes);
    return reply;
}

// Drives the transfer on the client's multi handle, which keeps the connection for the next request.
// `finished` stays false when abort() ended it.
CURLcode HttpClient::Connection::run_transfer(bool& finished)
{
    CURLcode outcome = CURLE_OK;
    auto const multi_failed = [&](CURLMcode step) {
        std::snprintf(error_text, sizeof error_text, "%s", curl_multi_strerror(step));
        finished = true;
        return CURLE_FAILED_INIT;
    };
    if (CURLMcode const added = curl_multi_add_handle(multi, easy); added != CURLM_OK)
        return multi_failed(added);
    while (!aborted) {
        int running = 0;
        CURLMcode step = curl_multi_perform(multi, &running);
        if (step == CURLM_OK && running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    outcome = message->data.result;
            finished = true;
            break;
        }
        if (step == CURLM_OK)
            step = curl_multi_poll(multi, nullptr, 0, POLL_INTERVAL_MS, nullptr);
        if (step != CURLM_OK) {
            outcome = multi_failed(step);
            break;
        }
    }
    curl_multi_remove_handle(multi, easy);
    return outcome;
}

}
