/*
 * Drives each fake service over real HTTP through HttpClient: the generic scripted FakeServer,
 * FakeTmdb, FakeOllama and FakeSentry run in-process, and the three standalone fake programs run
 * as child processes. The helpers fetch and send open a new client for every request and turn a
 * transport failure into an exception, so the tests deal only with replies. Scripts are set
 * through methods or through the "/__fake" control endpoints, and the request log is read back the
 * same two ways. The tests pin the canned catalogue, the error bodies, the header forms and the
 * exit codes of the programs.
 */
#include "fakes/fake_ollama.h"
#include "fakes/fake_sentry.h"
#include "fakes/fake_tmdb.h"
#include "support/child_process.h"
#include "support/http_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::fakes;
using namespace std::chrono_literals;
using http::HttpClient;
using http::Query;
using Json = nlohmann::json;

namespace {

// Each request gets thirty seconds before the client gives up and the helper throws.
http::TimeLimit const GENEROUS { 30s };

// A transport error becomes std::runtime_error with the client's message. An HTTP error status is
// still an ordinary Reply that the test can check.
http::Reply fetch(std::string const& url, Query const& query = {})
{
    auto client = HttpClient::create();
    auto reply = client.value().get(url, query, GENEROUS);
    if (!reply)
        throw std::runtime_error(reply.error());
    return std::move(reply).value();
}

// Posts the body with its content type, plus any extra headers such as the X-Sentry-Auth header.
http::Reply send(std::string const& url, std::string const& content_type, std::string const& body, std::vector<http::Header> const& headers = {})
{
    auto client = HttpClient::create();
    auto reply = client.value().post(url, { content_type, body }, GENEROUS, headers);
    if (!reply)
        throw std::runtime_error(reply.error());
    return std::move(reply).value();
}

// The api_key is the fixed value "k". The year parameter is added only when one is given, so
// std::nullopt leaves it out while "" sends it empty; the catalogue test checks both.
Query search_query(std::string const& query, std::optional<std::string> const& year = std::nullopt)
{
    Query parameters { { "api_key", "k" }, { "query", query }, { "page", "1" }, { "language", "en" } };
    if (year)
        parameters.push_back({ "year", *year });
    return parameters;
}

// Keeps the results in the order the fake sent them, so the comparison checks their order as well
// as their ids.
std::vector<std::int64_t> ids_of(Json const& results)
{
    std::vector<std::int64_t> ids;
    for (auto const& result : results)
        ids.push_back(result["id"]);
    return ids;
}

// A path script answers any query, and an exact-target script wins when the whole target matches.
// Traced: a=2 gets "path", a=1 gets 201, after restore a=1 falls back to "path", and an unscripted
// path gets 404.
TEST(FakeServer, ScriptsByPathOrByExactTarget)
{
    FakeServer server;
    server.answer("/p", { 200, "path" });
    server.answer("/p?a=1", { 201, "exact" });
    server.delay("/p", 10ms);
    EXPECT_EQ(fetch(server.url() + "/p", { { "a", "2" } }).body, "path");
    EXPECT_EQ(fetch(server.url() + "/p", { { "a", "1" } }).status, 201);
    server.restore("/p?a=1");
    EXPECT_EQ(fetch(server.url() + "/p", { { "a", "1" } }).body, "path");
    EXPECT_EQ(fetch(server.url() + "/unscripted").status, 404);

    // All four requests are logged in order, the 404 included. The target keeps the query, while
    // path() and query() split it at '?'.
    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].target, "/p?a=1");
    EXPECT_EQ(requests[1].path(), "/p");
    EXPECT_EQ(requests[1].query(), "a=1");
    EXPECT_EQ(requests[1].version, "HTTP/1.1");
}

// The control endpoint takes a JSON script whose headers are sent back. The header lookup here
// ignores case, because "Retry-After" is read as "retry-after".
TEST(FakeServer, IsScriptedAndReadThroughItsControlEndpoints)
{
    FakeServer server;
    http::Reply const scripted = send(server.url() + "/__fake/script", "application/json",
        R"({"key":"/x","action":"answer","status":418,"body":"teapot","content_type":"text/plain","headers":{"Retry-After":"3"}})");
    EXPECT_EQ(scripted.status, 200);
    http::Reply const reply = fetch(server.url() + "/x", { { "q", "a b" } });
    EXPECT_EQ(reply.status, 418);
    EXPECT_EQ(reply.body, "teapot");
    EXPECT_EQ(reply.header("retry-after"), "3");

    // The space in the query reaches the log as "+". Neither the script POST nor the log fetch
    // appears among the requests.
    Json const log = Json::parse(fetch(server.url() + "/__fake/log").body);
    ASSERT_EQ(log["requests"].size(), 1u);
    EXPECT_EQ(log["requests"][0]["method"], "GET");
    EXPECT_EQ(log["requests"][0]["target"], "/x?q=a+b");
    EXPECT_EQ(log["connections"], 1);

    // An unknown action is refused with 400. Clear then drops both the scripts and the request
    // log: the one request counted afterwards is the 404 fetch made after it.
    EXPECT_EQ(send(server.url() + "/__fake/script", "application/json", R"({"key":"/x","action":"melt"})").status, 400);
    EXPECT_EQ(send(server.url() + "/__fake/clear", "application/json", "").status, 200);
    EXPECT_EQ(fetch(server.url() + "/x").status, 404);
    EXPECT_EQ(server.request_count(), 1u);
}

// Search ignores case and surrounding white space, keeps the catalogue's own order for several
// matches, and filters by year only when the year is non-empty. "Rocky 2" does not find "Rocky
// II", a year that does not match gives nothing, and an empty query gives nothing. page is 1 and
// total_results equals the number of ids.
TEST(FakeTmdb, SearchesTheCatalogue)
{
    struct Row {
        char const* query;
        std::optional<std::string> year;
        std::vector<std::int64_t> ids;
    };
    std::vector<Row> const rows = {
        { "Heat", std::nullopt, { 949 } },
        { "  the MATRIX ", std::nullopt, { 603 } },
        { "The Lord of the Rings", std::nullopt, { 120, 122, 121, 123 } },
        { "The Lord of the Rings", "1978", { 123 } },
        { "The Lord of the Rings", "", { 120, 122, 121, 123 } },
        { "Rocky 2", std::nullopt, {} },
        { "Rocky II", "1979", { 1367 } },
        { "1917", std::nullopt, { 530915 } },
        { "Heat", "1996", {} },
        { "", std::nullopt, {} },
    };
    FakeTmdb tmdb;
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string(row.query) + " " + row.year.value_or("(no year)"));
        http::Reply const reply = fetch(tmdb.api_base() + "/search/movie", search_query(row.query, row.year));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("content-type"), "application/json;charset=utf-8");
        Json const body = Json::parse(reply.body);
        EXPECT_EQ(ids_of(body["results"]), row.ids);
        EXPECT_EQ(body["page"], 1);
        EXPECT_EQ(body["total_results"], row.ids.size());
    }
}

// Each result carries every listed member. Three catalogue entries show the three ways a missing
// value is sent: a date as an empty string, a date left out entirely, and posters as null.
TEST(FakeTmdb, SendsTheWireFormsOfDatesAndPosters)
{
    FakeTmdb tmdb;
    Json const heat = Json::parse(fetch(tmdb.api_base() + "/search/movie", search_query("Heat")).body)["results"][0];
    for (char const* member : { "adult", "backdrop_path", "genre_ids", "id", "original_language", "original_title", "overview",
             "popularity", "poster_path", "release_date", "title", "video", "vote_average", "vote_count" })
        EXPECT_TRUE(heat.contains(member)) << member;
    EXPECT_EQ(heat["release_date"], "1995-12-15");
    EXPECT_EQ(heat["genre_ids"], Json::parse("[80,18,28]"));

    Json const undated = Json::parse(fetch(tmdb.api_base() + "/search/movie", search_query("The Quiet Orchard")).body)["results"][0];
    EXPECT_EQ(undated["release_date"], "");
    Json const unlisted = Json::parse(fetch(tmdb.api_base() + "/search/movie", search_query("Paper Lanterns")).body)["results"][0];
    EXPECT_FALSE(unlisted.contains("release_date"));
    Json const posterless = Json::parse(fetch(tmdb.api_base() + "/search/movie", search_query("Salt Marsh")).body)["results"][0];
    EXPECT_TRUE(posterless["poster_path"].is_null());
    EXPECT_TRUE(posterless["backdrop_path"].is_null());
}

// Asking with append_to_response=credits adds the cast, in billing order, and the crew. Asking
// without it leaves credits out.
TEST(FakeTmdb, AnswersDetailsWithCredits)
{
    FakeTmdb tmdb;
    Query const with_credits { { "api_key", "k" }, { "append_to_response", "credits" }, { "language", "en" } };
    Json const heat = Json::parse(fetch(tmdb.api_base() + "/movie/949", with_credits).body);
    EXPECT_EQ(heat["title"], "Heat");
    EXPECT_EQ(heat["runtime"], 170);
    EXPECT_EQ(heat["genres"][0], Json::parse(R"({"id":80,"name":"Crime"})"));
    ASSERT_EQ(heat["credits"]["cast"].size(), 5u);
    EXPECT_EQ(heat["credits"]["cast"][0]["name"], "Al Pacino");
    EXPECT_EQ(heat["credits"]["cast"][0]["order"], 0);
    EXPECT_EQ(heat["credits"]["cast"][1]["character"], "Neil McCauley");
    std::vector<std::string> directors;
    for (auto const& member : heat["credits"]["crew"])
        if (member["job"] == "Director")
            directors.push_back(member["name"]);
    EXPECT_EQ(directors, std::vector<std::string> { "Michael Mann" });

    // TMDB's order: its members alphabetically, then the appended credits.
    std::string const raw = fetch(tmdb.api_base() + "/movie/949", with_credits).body;
    // Position 1 means "adult" comes straight after the opening brace, so it is the first member.
    EXPECT_EQ(raw.find("\"adult\""), 1u);
    EXPECT_GT(raw.find("\"credits\""), raw.find("\"vote_count\""));
    EXPECT_FALSE(Json::parse(fetch(tmdb.api_base() + "/movie/949", { { "api_key", "k" } }).body).contains("credits"));

    // Ids 990001 and 990002 give the two undated forms: a null runtime with an empty date and
    // empty credits, or a runtime of 0 with no date member at all.
    Json const undated = Json::parse(fetch(tmdb.api_base() + "/movie/990001", with_credits).body);
    EXPECT_TRUE(undated["runtime"].is_null());
    EXPECT_EQ(undated["release_date"], "");
    EXPECT_EQ(undated["credits"], Json::parse(R"({"cast":[],"crew":[]})"));
    Json const unlisted = Json::parse(fetch(tmdb.api_base() + "/movie/990002", with_credits).body);
    EXPECT_EQ(unlisted["runtime"], 0);
    EXPECT_FALSE(unlisted.contains("release_date"));
    // Both directors of 603 are the first two crew members.
    Json const matrix = Json::parse(fetch(tmdb.api_base() + "/movie/603", with_credits).body);
    EXPECT_EQ(matrix["credits"]["crew"][0]["job"], "Director");
    EXPECT_EQ(matrix["credits"]["crew"][1]["job"], "Director");
}

// Posters and backdrops come back in the fake's order, with tied votes, a null language and a zero
// vote count. Id 990003 and the logos give empty arrays rather than leaving the members out.
TEST(FakeTmdb, AnswersImagesWithVotesAndNullLanguages)
{
    FakeTmdb tmdb;
    Json const heat = Json::parse(fetch(tmdb.api_base() + "/movie/949/images", { { "api_key", "k" } }).body);
    EXPECT_EQ(heat["id"], 949);
    ASSERT_EQ(heat["posters"].size(), 4u);
    EXPECT_EQ(heat["posters"][0]["vote_average"], heat["posters"][1]["vote_average"]);
    EXPECT_TRUE(heat["posters"][1]["iso_639_1"].is_null());
    EXPECT_EQ(heat["posters"][3]["vote_count"], 0);
    EXPECT_EQ(heat["backdrops"].size(), 2u);
    EXPECT_EQ(heat["logos"], Json::array());
    Json const empty = Json::parse(fetch(tmdb.api_base() + "/movie/990003/images", { { "api_key", "k" } }).body);
    EXPECT_EQ(empty["posters"], Json::array());
    EXPECT_EQ(empty["backdrops"], Json::array());
}

// The rate-limit script is keyed by the full path, including the API base's "/3". Each failure has
// TMDB's error shape: success false, a numeric status_code and a string message, with no results.
// Only the 429 carries retry-after.
TEST(FakeTmdb, AnswersTmdbsErrorBodies)
{
    FakeTmdb tmdb;
    tmdb.answer("/3/movie/603", FakeTmdb::rate_limited(3));
    struct Row {
        char const* name;
        std::string url;
        Query query;
        int status;
        int code;
    };
    std::vector<Row> const rows = {
        { "empty key", tmdb.api_base() + "/search/movie", { { "api_key", "" }, { "query", "Heat" } }, 401, 7 },
        { "no key", tmdb.api_base() + "/movie/949", {}, 401, 7 },
        { "unknown id", tmdb.api_base() + "/movie/1", { { "api_key", "k" } }, 404, 34 },
        { "unknown path", tmdb.api_base() + "/tv/1", { { "api_key", "k" } }, 404, 34 },
        { "rate limited", tmdb.api_base() + "/movie/603", { { "api_key", "k" } }, 429, 25 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        http::Reply const reply = fetch(row.url, row.query);
        EXPECT_EQ(reply.status, row.status);
        Json const body = Json::parse(reply.body);
        EXPECT_EQ(body["success"], false);
        EXPECT_EQ(body["status_code"], row.code);
        EXPECT_TRUE(body["status_message"].is_string());
        EXPECT_FALSE(body.contains("results"));
        EXPECT_EQ(reply.header("retry-after").has_value(), row.status == 429);
    }
}

// The content type follows the file extension, and the body starts with the fixed bytes checked.
// An unknown size segment such as "w501" gives 404, and so does an extension the fake does not
// serve.
TEST(FakeTmdb, ServesImageBytes)
{
    FakeTmdb tmdb;
    http::Reply const jpeg = fetch(tmdb.image_base() + "/w500/umSVjVdbVwtx5ryCA2QXL44Durm.jpg");
    EXPECT_EQ(jpeg.status, 200);
    EXPECT_EQ(jpeg.header("content-type"), "image/jpeg");
    EXPECT_EQ(jpeg.body.substr(0, 3), "\xFF\xD8\xFF");
    http::Reply const png = fetch(tmdb.image_base() + "/w780/6W3lvNsLMWSm9dLCGJpRkQXjdWZ.png");
    EXPECT_EQ(png.header("content-type"), "image/png");
    EXPECT_EQ(png.body.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(fetch(tmdb.image_base() + "/w501/a.jpg").status, 404);
    EXPECT_EQ(fetch(tmdb.image_base() + "/w500/a.gif").status, 404);
}

// The default list has one model. set_models replaces the list in the order given, and an empty
// list gives exactly the TAGS_EMPTY text. The root answers plain text, and an unknown path gives a
// plain-text 404.
TEST(FakeOllama, ListsItsModels)
{
    FakeOllama ollama;
    Json const listed = Json::parse(fetch(ollama.url() + "/api/tags").body);
    ASSERT_EQ(listed["models"].size(), 1u);
    EXPECT_EQ(listed["models"][0]["name"], "llama3.2:latest");
    EXPECT_TRUE(listed["models"][0]["details"].is_object());

    ollama.set_models({ "alpha:7b", "llama3.2:1b" });
    Json const two = Json::parse(fetch(ollama.url() + "/api/tags").body);
    EXPECT_EQ(two["models"][1]["name"], "llama3.2:1b");
    ollama.set_models({});
    EXPECT_EQ(fetch(ollama.url() + "/api/tags").body, FakeOllama::TAGS_EMPTY);

    EXPECT_EQ(fetch(ollama.url() + "/").body, "Ollama is running");
    http::Reply const missing = fetch(ollama.url() + "/api/nothing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "404 page not found");
    EXPECT_EQ(missing.header("content-type"), "text/plain");
}

// The scripted response is passed back verbatim as a string, surrounding spaces included, not
// parsed as JSON. The request is logged with its exact body and content type.
TEST(FakeOllama, GeneratesTheScriptedResponse)
{
    FakeOllama ollama;
    ollama.set_models({ "llama3.2:1b" });
    ollama.set_response(R"( {"title": "Heat", "year": "1995"} )");
    std::string const body = R"({"model":"llama3.2:1b","prompt":"Filename: Heat.1995.mkv","stream":false})";
    http::Reply const reply = send(ollama.url() + "/api/generate", "application/json", body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8");
    Json const answer = Json::parse(reply.body);
    EXPECT_EQ(answer["response"], R"( {"title": "Heat", "year": "1995"} )");
    EXPECT_EQ(answer["done"], true);
    EXPECT_EQ(answer["model"], "llama3.2:1b");
    auto const requests = ollama.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("content-type"), "application/json");

    struct Row {
        char const* name;
        std::string body;
        int status;
        char const* error;
    };
    // An empty body or an empty model name gives 400, and an unknown model gives 404 with its name
    // in the message. Malformed JSON after the loop also gives 400.
    std::vector<Row> const rows = {
        { "empty body", "", 400, "missing request body" },
        { "empty model", R"({"model":"","prompt":"x","stream":false})", 400, "invalid model name" },
        { "unknown model", R"({"model":"mistral","prompt":"x","stream":false})", 404, "model 'mistral' not found" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        http::Reply const refused = send(ollama.url() + "/api/generate", "application/json", row.body);
        EXPECT_EQ(refused.status, row.status);
        EXPECT_EQ(Json::parse(refused.body)["error"], row.error);
    }
    EXPECT_EQ(send(ollama.url() + "/api/generate", "application/json", "{nope").status, 400);
}

// The DSN is built from the fake's port with key "key" and project 42. The envelope is a header
// line, an item header line and the payload.
TEST(FakeSentry, RecordsEnvelopesWithTheirItems)
{
    FakeSentry sentry;
    EXPECT_EQ(sentry.dsn(), "http://key@127.0.0.1:" + std::to_string(sentry.port()) + "/42");
    std::string const event = R"({"event_id":"9ec79c33ec9942ab8353589fcb2e04dc","level":"error","message":{"formatted":"boom"}})";
    std::string const header = R"({"event_id":"9ec79c33-ec99-42ab-8353-589fcb2e04dc","sent_at":"2024-09-25T12:00:00Z"})";
    std::string const item = R"({"type":"event","length":)" + std::to_string(event.size()) + "}";
    http::Header const auth { "X-Sentry-Auth", "Sentry sentry_key=key, sentry_version=7, sentry_client=tarnwick/0.3.1" };
    struct Row {
        char const* name;
        std::string body;
    };
    // The payload is read the same way with or without a final line feed, and when the item header
    // gives no length.
    std::vector<Row> const rows = {
        { "trailing line feed", header + "\n" + item + "\n" + event + "\n" },
        { "no trailing line feed", header + "\n" + item + "\n" + event },
        { "an item without a length", header + "\n" + R"({"type":"event"})" + "\n" + event + "\n" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing each time keeps the expected count at one envelope per row.
        sentry.clear();
        http::Reply const reply = send(sentry.url() + FakeSentry::envelope_path("42"), "application/x-sentry-envelope", row.body, { auth });
        EXPECT_EQ(reply.status, 200);
        // The reply's id is the event id in its undashed form, although the envelope header
        // carries it with dashes.
        EXPECT_EQ(Json::parse(reply.body), Json::parse(R"({"id":"9ec79c33ec9942ab8353589fcb2e04dc"})"));
        // The test waits for the envelope to be recorded instead of reading the list straight
        // after the reply.
        ASSERT_TRUE(sentry.wait_for_envelopes(1, 10s));
        auto const envelopes = sentry.envelopes();
        ASSERT_EQ(envelopes.size(), 1u);
        EXPECT_EQ(envelopes[0].project, "42");
        EXPECT_EQ(envelopes[0].header["sent_at"], "2024-09-25T12:00:00Z");
        ASSERT_EQ(envelopes[0].items.size(), 1u);
        EXPECT_EQ(envelopes[0].items[0].header["type"], "event");
        EXPECT_EQ(envelopes[0].items[0].payload, event);
    }
}

// A missing auth header or another key gives 403. A length running past the body or a header that
// is not JSON gives 400. Every refusal carries x-sentry-error.
TEST(FakeSentry, RefusesWhatSentryRefuses)
{
    FakeSentry sentry;
    std::string const body = R"({"event_id":"9ec79c33ec9942ab8353589fcb2e04dc"})" "\n" R"({"type":"event","length":2})" "\n{}\n";
    struct Row {
        char const* name;
        std::vector<http::Header> headers;
        std::string body;
        int status;
    };
    std::vector<Row> const rows = {
        { "no auth header", {}, body, 403 },
        { "another key", { { "X-Sentry-Auth", "Sentry sentry_key=other, sentry_version=7" } }, body, 403 },
        { "a length past the end", { { "X-Sentry-Auth", "Sentry sentry_key=key" } },
            R"({"event_id":"9ec79c33ec9942ab8353589fcb2e04dc"})" "\n" R"({"type":"event","length":20})" "\n{}\n", 400 },
        { "a header that is not JSON", { { "X-Sentry-Auth", "Sentry sentry_key=key" } }, "event\n{}\n", 400 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        http::Reply const reply = send(sentry.url() + FakeSentry::envelope_path(), "application/x-sentry-envelope", row.body, row.headers);
        EXPECT_EQ(reply.status, row.status);
        EXPECT_TRUE(reply.header("x-sentry-error").has_value());
    }
    // A scripted rate limit answers 429 with retry-after 60. Afterwards no envelope is recorded,
    // neither the refused ones nor this one.
    sentry.answer(FakeSentry::envelope_path(), FakeSentry::rate_limited(60));
    http::Reply const limited = send(sentry.url() + FakeSentry::envelope_path(), "application/x-sentry-envelope", body,
        { { "X-Sentry-Auth", "Sentry sentry_key=key" } });
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.header("retry-after"), "60");
    EXPECT_TRUE(sentry.envelopes().empty());
}

// Each program is built into the test through a macro and started with a latency option. It prints
// its loopback URL with a port on a line, answers one request and logs it. With signal 0 nothing
// is sent and stop() alone ends the program; the others get SIGTERM or SIGINT. Every program must
// exit with status 0.
TEST(StandaloneFakes, AnnounceThemselvesAndStopOnRequest)
{
    struct Row {
        char const* program;
        char const* path;
        char const* answer;
        int signal_number;
    };
    std::vector<Row> const rows = {
        { TARNWICK_FAKE_TMDB, "/3/search/movie?api_key=k&query=Heat&page=1&language=en", R"("title":"Heat")", 0 },
        { TARNWICK_FAKE_OLLAMA, "/api/tags", R"("name":"llama3.2:latest")", SIGTERM },
        { TARNWICK_FAKE_SENTRY, "/api/42/envelope/", "not found", SIGINT },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.program);
        test::ChildProcess fake({ row.program, "--latency-ms", "20" });
        std::string const url = fake.read_listening_line();
        EXPECT_TRUE(std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:[0-9]+)"))) << url;
        EXPECT_NE(fetch(url + row.path).body.find(row.answer), std::string::npos);
        Json const log = Json::parse(fetch(url + "/__fake/log").body);
        ASSERT_EQ(log["requests"].size(), 1u);
        EXPECT_EQ(log["requests"][0]["target"], row.path);
        EXPECT_EQ(log["connections"], 1);
        if (row.signal_number != 0)
            fake.signal(row.signal_number);
        EXPECT_EQ(fake.stop(), 0);
    }
}

// An unknown option means no listening line ever comes, so reading it throws, and the program
// exits with status 2.
TEST(StandaloneFakes, RefuseUnknownOptions)
{
    test::ChildProcess fake({ TARNWICK_FAKE_TMDB, "--port", "80" });
    EXPECT_THROW((void)fake.read_listening_line(), std::runtime_error);
    EXPECT_EQ(fake.stop(), 2);
}

}
