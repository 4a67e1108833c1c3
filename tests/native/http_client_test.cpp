/*
 * Tests the HTTP client against local fake servers that answer canned replies by request target,
 * record what they receive, and can stall, close the connection or never reply. The tests cover
 * form encoding and query strings, GET and POST byte for byte, and failure texts that name the
 * address but never its query. They also cover time limits and deadlines, the reply body cap,
 * connection reuse, header refusal, proxy use from the environment, abort and certificate checks.
 * The last tests run the asynchronous tasks on a QueueExecutor, checking that many stalled
 * requests add no threads and that a task reads exactly what the blocking call reads.
 */
#include "support/http_client.h"

#include "fakes/fake_server.h"
#include "fakes/silent_server.h"
#include "support/process_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::http;
using fakes::CannedReply;
using fakes::FakeServer;
using fakes::Tls;
using namespace std::chrono_literals;

namespace {

// Long enough that only the deliberate stalls in these tests run out of time.
TimeLimit const GENEROUS { 30s };

// A failure text with the durations libcurl measured and wrote into it ("after 2 ms") left out, so that
// texts compare however long their connections took.
std::string without_durations(std::string const& text)
{
    // Compiled once and shared by every call.
    static std::regex const duration { "after [0-9]+ ms" };
    return std::regex_replace(text, duration, "after … ms");
}

// Throws on failure, so a test stops with the client's own error text.
HttpClient make_client(ProxyUse proxy_use = ProxyUse::FromEnvironment)
{
    auto client = HttpClient::create(proxy_use);
    if (!client)
        throw std::runtime_error(client.error());
    return std::move(client).value();
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Saves each old value, or nullopt when the variable is unset, before setting or unsetting it.
    explicit ScopedEnvironment(std::vector<std::pair<std::string, std::optional<std::string>>> const& variables)
    {
        for (auto const& [name, value] : variables) {
            char const* old = std::getenv(name.c_str());
            m_saved.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
            set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (auto const& [name, value] : m_saved)
            set(name, value);
    }
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

private:
    // nullopt unsets the variable; otherwise the value overwrites any old one.
    static void set(std::string const& name, std::optional<std::string> const& value)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(FormEncoding, KeepsUnreservedBytesAndEncodesTheRest)
{
    struct Row {
        std::string text;
        char const* encoded;
    };
    // Letters, digits and "*-._" are kept, a space becomes '+', and every other byte becomes %XX
    // in upper-case hex. That includes '~', each byte of a UTF-8 character ("é" gives %C3%A9), NUL
    // and bytes that are not UTF-8.
    std::vector<Row> const rows = {
        { "", "" },
        { "Blade Runner", "Blade+Runner" },
        { "  Heat", "++Heat" },
        { "Heat ", "Heat+" },
        { "AZaz09*-._", "AZaz09*-._" },
        { "~!'()", "%7E%21%27%28%29" },
        { "a&b=c+d%e/f?g#h", "a%26b%3Dc%2Bd%25e%2Ff%3Fg%23h" },
        { "[x]:@,;$", "%5Bx%5D%3A%40%2C%3B%24" },
        { "Amélie", "Am%C3%A9lie" },
        { "東京", "%E6%9D%B1%E4%BA%AC" },
        { "\t\n\r", "%09%0A%0D" },
        { std::string("a\0b", 3), "a%00b" },
        { "\xff\x80", "%FF%80" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.encoded);
        EXPECT_EQ(form_encode(row.text), row.encoded);
    }
}

TEST(FormEncoding, JoinsParametersInTheirOrder)
{
    // Pairs are joined with '&' in the given order, duplicates included. An empty value still
    // writes "key=", and keys are encoded too.
    EXPECT_EQ(query_string({}), "");
    EXPECT_EQ(query_string({ { "api_key", "" }, { "query", "The Matrix" }, { "year", "" } }), "api_key=&query=The+Matrix&year=");
    EXPECT_EQ(query_string({ { "b", "2" }, { "a", "1" }, { "b", "3" } }), "b=2&a=1&b=3");
    EXPECT_EQ(query_string({ { "a name", "x=y" } }), "a+name=x%3Dy");
}

TEST(HttpClient, SendsTheQueryAsWrittenInItsOrder)
{
    struct Row {
        char const* name;
        Query query;
        char const* target;
    };
    // The fake records the path plus query as sent; with no parameters there is no '?'.
    std::vector<Row> const rows = {
        { "without a year", { { "api_key", "k" }, { "query", "Blade Runner" }, { "page", "1" }, { "language", "en" } },
            "/3/search/movie?api_key=k&query=Blade+Runner&page=1&language=en" },
        { "with a year", { { "api_key", "k" }, { "query", "The Matrix" }, { "page", "1" }, { "language", "en" }, { "year", "1999" } },
            "/3/search/movie?api_key=k&query=The+Matrix&page=1&language=en&year=1999" },
        { "an empty year and key", { { "api_key", "" }, { "query", "Heat" }, { "page", "1" }, { "language", "en" }, { "year", "" } },
            "/3/search/movie?api_key=&query=Heat&page=1&language=en&year=" },
        { "leading spaces and reserved characters", { { "query", "  Fast & Furious: 7/8?" } },
            "/3/search/movie?query=++Fast+%26+Furious%3A+7%2F8%3F" },
        { "UTF-8", { { "query", "Léon" } }, "/3/search/movie?query=L%C3%A9on" },
        { "no parameters", {}, "/3/search/movie" },
    };
    FakeServer server;
    HttpClient client = make_client();
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing drops earlier answers and requests, so the answer is set again and each row
        // sees exactly one request.
        server.clear();
        server.answer("/3/search/movie", { 200, R"({"results":[]})" });
        auto const reply = client.get(server.url() + "/3/search/movie", row.query, GENEROUS);
        ASSERT_TRUE(reply.ok()) << reply.error();
        EXPECT_EQ(reply.value().status, 200);
        EXPECT_EQ(reply.value().body, R"({"results":[]})");
        auto const requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, row.target);
        EXPECT_EQ(requests[0].body, "");
    }
}

TEST(HttpClient, AnswersEveryStatusWithItsBodyAndHeaders)
{
    FakeServer server;
    // Headers are looked up without regard to case, and the content type comes from the canned
    // reply's type.
    server.answer("/limited", { 429, R"({"status_code":25})", "application/json", { { "Retry-After", "7" }, { "X-Extra", "a" } } });
    server.answer("/missing", { 404, "gone", "text/plain" });
    HttpClient client = make_client();

    auto const limited = client.get(server.url() + "/limited", {}, GENEROUS);
    ASSERT_TRUE(limited.ok()) << limited.error();
    EXPECT_EQ(limited.value().status, 429);
    EXPECT_EQ(limited.value().body, R"({"status_code":25})");
    EXPECT_EQ(limited.value().header("retry-after"), "7");
    EXPECT_EQ(limited.value().header("x-extra"), "a");
    EXPECT_EQ(limited.value().header("content-type"), "application/json");
    EXPECT_EQ(limited.value().header("location"), std::nullopt);

    auto const missing = client.get(server.url() + "/missing", {}, GENEROUS);
    ASSERT_TRUE(missing.ok()) << missing.error();
    EXPECT_EQ(missing.value().status, 404);
    EXPECT_EQ(missing.value().body, "gone");
    // The headers are those of this reply only.
    EXPECT_EQ(missing.value().header("retry-after"), std::nullopt);
}

TEST(HttpClient, DoesNotFollowRedirects)
{
    // Each status gets a fresh server. The client returns the redirect itself, and the count of 1
    // shows "/elsewhere" was never asked for.
    for (int status : { 301, 302, 307, 308 }) {
        SCOPED_TRACE(status);
        FakeServer server;
        server.answer("/moved", { status, "", "text/plain", { { "Location", "/elsewhere" } } });
        server.answer("/elsewhere", { 200, "followed" });
        HttpClient client = make_client();
        auto const reply = client.get(server.url() + "/moved", { { "api_key", "secret" } }, GENEROUS);
        ASSERT_TRUE(reply.ok()) << reply.error();
        EXPECT_EQ(reply.value().status, status);
        EXPECT_EQ(reply.value().header("location"), "/elsewhere");
        EXPECT_EQ(server.request_count(), 1u);
    }
}

TEST(HttpClient, FailsWithATextThatNamesTheAddressButNotItsQuery)
{
    // The port of a server already destroyed, so nothing listens there.
    std::uint16_t closed_port = 0;
    {
        FakeServer gone;
        closed_port = gone.port();
    }
    FakeServer server;
    server.stall("/stalled");
    server.close("/closed");
    std::string const base = server.url();
    struct Row {
        char const* name;
        std::string url;
        TimeLimit time_limit;
        std::string error;
    };
    // Each text starts with the method and the URL without its query. A zero limit and a deadline
    // already past both fail before anything is sent.
    std::vector<Row> const rows = {
        { "stalled past its limit", base + "/stalled", { 300ms }, "GET " + base + "/stalled: no complete reply within 300 ms" },
        { "closed unanswered", base + "/closed", GENEROUS, "GET " + base + "/closed: Server returned nothing (no headers, no data) (Empty reply from server)" },
        { "refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/search", GENEROUS,
            "GET http://127.0.0.1:" + std::to_string(closed_port) + "/search: Couldn't connect to server" },
        { "not HTTP", "ftp://127.0.0.1:" + std::to_string(closed_port) + "/x", GENEROUS,
            "GET ftp://127.0.0.1:" + std::to_string(closed_port) + "/x: Unsupported protocol" },
        { "not a URL", "no address at all", GENEROUS, "GET: the address is not a valid URL" },
        { "no time given", base + "/stalled", { 0ms }, "GET " + base + "/stalled: no time was left for the request" },
        { "a deadline already past", base + "/stalled", { 30s, std::chrono::steady_clock::now() - 1s },
            "GET " + base + "/stalled: no time was left for the request" },
    };
    HttpClient client = make_client();
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // The query holds a key and a title, and neither may appear in the error.
        auto const reply = client.get(row.url, { { "api_key", "SECRET-KEY" }, { "query", "Heat" } }, row.time_limit);
        ASSERT_FALSE(reply.ok());
        // libcurl may add a detail of its own in parentheses after its text.
        EXPECT_EQ(reply.error().substr(0, row.error.size()), row.error);
        EXPECT_EQ(reply.error().find("SECRET"), std::string::npos) << reply.error();
        EXPECT_EQ(reply.error().find("Heat"), std::string::npos) << reply.error();
    }
}

TEST(HttpClient, ADeadlineBeforeTheLimitCutsTheRequestOff)
{
    FakeServer server;
    server.stall("/stalled");
    HttpClient client = make_client();
    // The deadline falls before the 60 s limit, and the text names the deadline instead of a
    // duration.
    auto const reply = client.get(server.url() + "/stalled", {}, { 60s, std::chrono::steady_clock::now() + 300ms });
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "GET " + server.url() + "/stalled: no complete reply before the deadline");
}

TEST(HttpClient, RefusesABodyOverTheCap)
{
    FakeServer server;
    // A body exactly at the cap is read whole; one byte more is refused, and the text names the
    // cap in bytes.
    server.answer("/at-cap", { 200, std::string(REPLY_BODY_MAX_BYTES, 'x'), "application/octet-stream" });
    server.answer("/over-cap", { 200, std::string(REPLY_BODY_MAX_BYTES + 1, 'x'), "application/octet-stream" });
    HttpClient client = make_client();

    auto const at_cap = client.get(server.url() + "/at-cap", {}, GENEROUS);
    ASSERT_TRUE(at_cap.ok()) << at_cap.error();
    EXPECT_EQ(at_cap.value().body.size(), REPLY_BODY_MAX_BYTES);

    auto const over_cap = client.get(server.url() + "/over-cap", {}, GENEROUS);
    ASSERT_FALSE(over_cap.ok());
    EXPECT_EQ(over_cap.error(), "GET " + server.url() + "/over-cap: the reply body is larger than 16777216 bytes");
}

TEST(HttpClient, KeepsOneConnectionForTheRequestsOfOneClient)
{
    FakeServer server;
    server.answer("/a", { 200, "a" });
    server.answer("/b", { 200, "b" });
    {
        // Three requests, including a POST between two GETs, share one connection. The client ends
        // with this scope.
        HttpClient client = make_client();
        ASSERT_TRUE(client.get(server.url() + "/a", {}, GENEROUS).ok());
        ASSERT_TRUE(client.post(server.url() + "/b", { "application/json", "{}" }, GENEROUS).ok());
        ASSERT_TRUE(client.get(server.url() + "/a", { { "x", "1" } }, GENEROUS).ok());
    }
    EXPECT_EQ(server.request_count(), 3u);
    EXPECT_EQ(server.connection_count(), 1u);

    HttpClient other = make_client();
    ASSERT_TRUE(other.get(server.url() + "/a", {}, GENEROUS).ok());
    EXPECT_EQ(server.connection_count(), 2u);
}

TEST(HttpClient, PostsTheBodyAndContentTypeByteForByte)
{
    FakeServer server;
    server.answer("/api/generate", { 200, R"({"response":"ok"})" });
    // Larger than libcurl's threshold for "Expect: 100-continue", with a line feed, non-ASCII and a NUL.
    std::string const body = R"({"model":"llama3.2:1b","prompt":"Filename: Am\u00e9lie\n)" + std::string(2000, 'x')
        + "é" + std::string("\0", 1) + R"(","stream":false})";
    HttpClient client = make_client();
    auto const reply = client.post(server.url() + "/api/generate", { "application/json", body }, GENEROUS,
        { { "X-Sentry-Auth", "Sentry sentry_key=key, sentry_version=7" } });
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().body, R"({"response":"ok"})");

    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/generate");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // Content-Length counts bytes, including the NUL.
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(requests[0].header("X-Sentry-Auth"), "Sentry sentry_key=key, sentry_version=7");
    EXPECT_EQ(requests[0].header("Expect"), std::nullopt);

    // A CR, LF or NUL in the content type or in any header value is refused before sending; the
    // request count staying at 1 shows nothing went out.
    for (auto const& [content_type, header] : std::vector<std::pair<std::string, http::Header>> {
             { "application/json\r\nX-Injected: 1", { "X-Sentry-Auth", "Sentry" } },
             { "application/json", { "X-Sentry-Auth", "Sentry\nX-Injected: 1" } },
             { "application/json", { "X-Sentry-Auth", std::string("Sentry\0", 7) } } }) {
        SCOPED_TRACE(content_type + header.value);
        auto const refused = client.post(server.url() + "/api/generate", { content_type, "{}" }, GENEROUS, { header });
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "POST " + server.url() + "/api/generate: a header holds a line break or a NUL");
    }
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, SendsLoopbackDirectlyAndOtherHostsThroughTheProxy)
{
    FakeServer target;
    FakeServer proxy;
    target.answer("/x", { 200, "direct" });
    proxy.answer("http://tarnwick.invalid/x", { 200, "proxied" });
    proxy.answer("http://0.0.0.0:" + std::to_string(target.port()) + "/x", { 200, "proxied" });
    // Only http_proxy is set, and NO_PROXY is cleared, so any direct connection to loopback comes
    // from the client, not from the environment.
    ScopedEnvironment const environment({ { "http_proxy", proxy.url() }, { "HTTPS_PROXY", std::nullopt },
        { "https_proxy", std::nullopt }, { "ALL_PROXY", std::nullopt }, { "all_proxy", std::nullopt },
        { "NO_PROXY", std::nullopt }, { "no_proxy", std::nullopt } });
    std::string const port = std::to_string(target.port());

    struct Row {
        char const* name;
        ProxyUse proxy_use;
        std::string url;
        char const* body;
    };
    // Linux connects 0.0.0.0 to this machine, so it stands for a host that is not loopback by name
    // without leaving the machine.
    std::vector<Row> const rows = {
        { "127.0.0.1", ProxyUse::FromEnvironment, "http://127.0.0.1:" + port + "/x", "direct" },
        { "localhost", ProxyUse::FromEnvironment, "http://localhost:" + port + "/x", "direct" },
        { "another host", ProxyUse::FromEnvironment, "http://tarnwick.invalid/x", "proxied" },
        { "another address", ProxyUse::FromEnvironment, "http://0.0.0.0:" + port + "/x", "proxied" },
        { "another address, never through a proxy", ProxyUse::Never, "http://0.0.0.0:" + port + "/x", "direct" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        target.clear();
        target.answer("/x", { 200, "direct" });
        // The proxy's count grows across rows, so only this row's increase is checked.
        std::size_t const proxied_before = proxy.request_count();
        HttpClient client = make_client(row.proxy_use);
        auto const reply = client.get(row.url, {}, GENEROUS);
        ASSERT_TRUE(reply.ok()) << reply.error();
        EXPECT_EQ(reply.value().body, row.body);
        bool const direct = std::string_view(row.body) == "direct";
        EXPECT_EQ(target.request_count(), direct ? 1u : 0u);
        EXPECT_EQ(proxy.request_count() - proxied_before, direct ? 0u : 1u);
    }
    // The proxy is sent the full URL as its target.
    EXPECT_EQ(proxy.requests().at(0).target, "http://tarnwick.invalid/x");
}

TEST(HttpClient, AnAbortEndsTheTransferInFlightAndEveryLaterOne)
{
    FakeServer server;
    server.stall("/stalled");
    server.answer("/fine", { 200, "fine" });
    HttpClient client = make_client();
    std::optional<base::Result<Reply>> reply;
    // The request blocks on its own thread; `reply` is read only after join.
    std::thread request([&] { reply.emplace(client.get(server.url() + "/stalled", {}, { 60s })); });
    // Waits until the server has the request, so the abort hits a transfer in flight.
    ASSERT_TRUE(server.wait_for_requests(1, 30s));
    client.abort();
    request.join();
    ASSERT_FALSE(reply->ok());
    EXPECT_EQ(reply->error(), "GET " + server.url() + "/stalled: the request was aborted");

    // After an abort the client fails at once; the server count staying at 1 shows no request went
    // out.
    auto const later = client.get(server.url() + "/fine", {}, GENEROUS);
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error(), "GET " + server.url() + "/fine: the request was aborted");
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, ChecksCertificates)
{
    FakeServer server(Tls::SelfSigned);
    server.answer("/", { 200, "trusted" });
    HttpClient client = make_client();
    auto const reply = client.get(server.url() + "/", {}, GENEROUS);
    ASSERT_FALSE(reply.ok());
    // A prefix check; libcurl appends its own detail after this text.
    EXPECT_EQ(reply.error().rfind("GET " + server.url() + "/: SSL peer certificate or SSH remote key was not OK", 0), 0u)
        << reply.error();
    EXPECT_NE(reply.error().find("self-signed certificate"), std::string::npos) << reply.error();
    // The handshake fails, so no request reaches the server.
    EXPECT_EQ(server.request_count(), 0u);
}

}

namespace {


// Starts `task` on the test's thread, to be carried on by `executor`; the outcome lands in `outcome`.
void start(Task<base::Result<Reply>> task, QueueExecutor& executor, std::optional<base::Result<Reply>>& outcome)
{
    // The callback writes into `outcome` by reference, so it must outlive the task.
    start_detached(std::move(task), executor, [&outcome](base::Result<Reply> reply) { outcome.emplace(std::move(reply)); });
}

}

TEST(HttpClient, TheTasksOfAnyNumberOfRequestsWaitOnTheOneLoopThread)
{
    constexpr std::size_t STALLED = 300;
    fakes::SilentServer silent;
    FakeServer server;
    server.answer("/fine", { 200, "fine" });
    // One request first, so the loop's thread runs before the count is taken.
    HttpClient warm = make_client();
    ASSERT_TRUE(wait(warm.get_async(server.url() + "/fine", {}, GENEROUS)).ok());
    // Taken after the warm-up, so the loop's own thread is already counted.
    std::size_t const threads_before = test::thread_count();

    QueueExecutor executor;
    std::vector<HttpClient> clients;
    for (std::size_t i = 0; i < STALLED; ++i)
        clients.push_back(make_client());
    // Sized once, before any task starts, so the references start keeps stay valid.
    std::vector<std::optional<base::Result<Reply>>> stalled(STALLED);
    for (std::size_t i = 0; i < STALLED; ++i)
        start(clients[i].get_async(silent.url() + "/search", {}, { 3s }), executor, stalled[i]);
    HttpClient answered_client = make_client();
    std::optional<base::Result<Reply>> answered;
    start(answered_client.get_async(server.url() + "/fine", {}, GENEROUS), executor, answered);
    EXPECT_LE(test::thread_count(), threads_before) << "no thread is started for a request";

    auto const ended = [&] { return std::count_if(stalled.begin(), stalled.end(), [](auto const& reply) { return reply.has_value(); }); };
    // The executor runs queued work one item at a time until the answered request's outcome lands.
    while (!answered)
        executor.run_one();
    // It must land before any stalled request ends, so 300 waiting requests do not hold it up.
    EXPECT_EQ(ended(), 0) << "the answered request came after a stalled one ended";
    ASSERT_TRUE(answered->ok()) << answered->error();
    EXPECT_EQ(answered->value().body, "fine");
    // One reply begun on the answered client; the stalled clients stay at 0.
    EXPECT_EQ(answered_client.replies_begun(), 1u);

    while (ended() < static_cast<std::ptrdiff_t>(STALLED))
        executor.run_one();
    for (std::size_t i = 0; i < STALLED; ++i) {
        ASSERT_FALSE(stalled[i]->ok());
        // The limit is written in milliseconds.
        EXPECT_EQ(stalled[i]->error(), "GET " + silent.url() + "/search: no complete reply within 3000 ms");
        EXPECT_EQ(clients[i].replies_begun(), 0u);
    }
}

TEST(HttpClient, TheTaskOfARequestReadsWhatTheBlockingRequestReads)
{
    FakeServer server;
    server.answer("/teapot", { 418, "short and stout", "text/plain", { { "X-Kind", "tea" } } });
    server.answer("/large", { 200, std::string(REPLY_BODY_MAX_BYTES + 1, 'x') });
    server.close("/closed");
    server.answer("/echo", { 201, "posted" });
    std::uint16_t closed_port = 0;
    {
        FakeServer gone;
        closed_port = gone.port();
    }
    struct Row {
        std::string name;
        std::string url;
        std::optional<Body> body;
    };
    std::vector<Row> const rows {
        { "a status and headers", server.url() + "/teapot", std::nullopt },
        { "a body over the limit", server.url() + "/large", std::nullopt },
        { "a closed connection", server.url() + "/closed", std::nullopt },
        { "a refused connection", "http://127.0.0.1:" + std::to_string(closed_port) + "/x", std::nullopt },
        { "not an address", "no address", std::nullopt },
        { "a POST", server.url() + "/echo", Body { "application/json", "{\"a\":1}" } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh clients per row, so neither reuses the other's connection.
        HttpClient blocking = make_client();
        HttpClient tasked = make_client();
        auto const expected = row.body ? blocking.post(row.url, *row.body, GENEROUS) : blocking.get(row.url, {}, GENEROUS);
        auto const got = wait(row.body ? tasked.post_async(row.url, *row.body, GENEROUS) : tasked.get_async(row.url, {}, GENEROUS));
        ASSERT_EQ(got.ok(), expected.ok());
        if (!expected.ok()) {
            // Durations differ between two runs, so errors are compared with them left out.
            EXPECT_EQ(without_durations(got.error()), without_durations(expected.error()));
            continue;
        }
        EXPECT_EQ(got.value().status, expected.value().status);
        EXPECT_EQ(got.value().body, expected.value().body);
        EXPECT_EQ(got.value().headers, expected.value().headers);
    }
    auto const requests = server.requests();
    // Teapot, large, closed and echo reach the server twice each, once blocking and once as a
    // task; the refused and invalid addresses never do. Entries 6 and 7 are the two POSTs.
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests[7].body, requests[6].body);
    EXPECT_EQ(requests[7].header("Content-Type"), requests[6].header("Content-Type"));
}
