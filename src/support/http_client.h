// HttpClient: HTTP GET and POST on libcurl for the requests of one command call.
//
//     auto client = http::HttpClient::create();
//     auto reply = co_await client.value().get_async(base + "/search/movie", { { "api_key", key }, { "query", "Heat" } },
//                                                    { std::chrono::seconds(10), deadline });
//     if (reply.ok() && reply.value().status == 200) …
//
// The tasks of get_async and post_async run their request on the process's one I/O loop and continue
// through their executor when the reply, or the time limit, comes: no thread waits for a reply, and any
// number of requests may be outstanding. A client keeps its connections from one request to the next and
// closes them when it goes.
// get and post run the request on the calling thread instead, on a connection of the client's own; they
// serve the crash-report sender, whose last report must leave even when the loop's own thread fails.
//
// A client serves one task (or thread) at a time, one request after another; only abort() may be called
// from another thread. TLS certificates are checked, redirects are answered as they are (never followed),
// loopback hosts are never sent to a proxy and every other host honours the proxy variables (http_proxy,
// https_proxy, all_proxy, no_proxy), unless the client is made with ProxyUse::Never. Failure texts name
// the method and the address without its query, which may hold a key.
#pragma once

#include "support/task.h"

#include "base/result.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::http {

// A reply body longer than this fails its request.
inline constexpr std::size_t REPLY_BODY_MAX_BYTES = 16 * 1024 * 1024;

// One name and value of a query string; a query is their ordered list.
struct QueryParameter {
    std::string name;
    std::string value;
};
using Query = std::vector<QueryParameter>;

struct Header {
    std::string name;
    std::string value;
};

// The body of a POST and its Content-Type.
struct Body {
    std::string content_type;
    std::string bytes;
};

// How long a request may take from its start to the last byte of the reply: its own limit, and an
// optional deadline shared with other requests. Whichever comes first ends it.
struct TimeLimit {
    std::chrono::milliseconds limit;
    std::optional<std::chrono::steady_clock::time_point> deadline {};
};

struct Reply {
    long status { 0 };
    std::string body;
    // Names lower-cased; the values of a repeated header joined by ", ".
    std::map<std::string, std::string> headers;

    [[nodiscard]] std::optional<std::string> header(std::string_view lower_case_name) const;
};

enum class ProxyUse {
    FromEnvironment,
    Never,
};

// The form encoding of URL queries: ASCII letters, digits and "*-._" kept, space as "+", every other
// byte as "%XX" in upper case. `form_encode("Blade Runner")` is "Blade+Runner".
[[nodiscard]] std::string form_encode(std::string_view text);

// The parameters as "name=value" pairs, form-encoded and joined by "&" in their order; an empty value
// is still written ("year=").
[[nodiscard]] std::string query_string(Query const& query);

class HttpClient {
public:
    [[nodiscard]] static base::Result<HttpClient> create(ProxyUse proxy_use = ProxyUse::FromEnvironment);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // GET `url` with `query` appended as its query string. Any status is a reply; a transfer that
    // fails, runs out of time or brings a body over REPLY_BODY_MAX_BYTES is a failure.
    [[nodiscard]] base::Result<Reply> get(std::string_view url, Query const& query, TimeLimit time_limit);

    // POST `body` to `url` with its Content-Type and the extra `headers`, nothing else of our own.
    [[nodiscard]] base::Result<Reply> post(std::string_view url, Body const& body, TimeLimit time_limit,
        std::vector<Header> const& headers = {});

    // get and post as tasks on the I/O loop. The client must outlive the task.
    [[nodiscard]] Task<base::Result<Reply>> get_async(std::string url, Query query, TimeLimit time_limit);
    [[nodiscard]] Task<base::Result<Reply>> post_async(std::string url, Body body, TimeLimit time_limit,
        std::vector<Header> headers = {});

    // How many requests of get_async and post_async have had any of a reply, a status line at least,
    // whether or not they then completed.
    [[nodiscard]] std::size_t replies_begun() const { return m_replies; }

    // Ends the transfer of get or post in flight and fails every later get and post of this client at
    // once. Safe from any thread while the client exists.
    void abort();

private:
    struct Connection;
    struct Connections;
    HttpClient(std::unique_ptr<Connection> connection, std::unique_ptr<Connections> connections, ProxyUse proxy_use);

    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Connections> m_connections;
    ProxyUse m_proxy_use;
    std::size_t m_replies { 0 };
};

}
