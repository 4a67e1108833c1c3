/*
 * Tests the program's TMDB client against a local fake server: pure helpers (release year, image
 * URL, match confidence), the raw requests that search, fetch details and fetch images, the
 * higher-level search and image listing, the rename preview that combines local parsing with
 * lookups, a per-call cache, time limits and a corrections database, and finally the same features
 * reached through the command dispatcher. Most tests start a FakeTmdb, point Endpoints or a client
 * at its API and image bases, and then check two things: the values returned, and the exact
 * request targets the fake recorded, in order. The helpers near the top build those expected
 * targets, reply bodies and metadata so that each table row stays short.
 */
#include "tmdb/client.h"

#include "commands/command_table.h"
#include "commands/lib.h"
#include "commands/settings.h"
#include "naming/previews.h"
#include "smart_match/corrections_store.h"
#include "tmdb/preview.h"

#include "fakes/fake_tmdb.h"
#include "support/command_call.h"
#include "support/raw_db.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace std::chrono_literals;
using fakes::CannedReply;
using fakes::FakeTmdb;
using Json = nlohmann::json;
namespace call = tarnwick::testing;
using tarnwick::testing::RawDb;
using tarnwick::testing::TempFolder;

namespace {

// The API key most tests send; search_target and details_target spell "api_key=k" directly, so a
// different value here must be changed there too.
constexpr char KEY[] = "k";
// Poster path that heat_meta joins to the image base; the preview tests compare a whole NfoMeta,
// so this must equal what the fake gives for movie 949.
constexpr char HEAT_POSTER[] = "/umSVjVdbVwtx5ryCA2QXL44Durm.jpg";
// Plot text expected for movie 949; compared byte for byte inside NfoMeta, so it must match the
// fake's canned overview exactly.
constexpr char HEAT_PLOT[] = "Obsessive master thief Neil McCauley leads a top-notch crew on various daring heists throughout Los "
                             "Angeles while determined detective Vincent Hanna pursues him without rest.";

// Copies only the fake's two base URLs into a fresh Endpoints; any other member keeps its default
// value.
Endpoints endpoints_of(FakeTmdb const& tmdb)
{
    Endpoints endpoints;
    endpoints.tmdb_api_base = tmdb.api_base();
    endpoints.tmdb_image_base = tmdb.image_base();
    return endpoints;
}

// The endpoints of a fake that has stopped, where nothing listens. Made while the test's own fake runs, so
// that this one cannot get the same port.
Endpoints unreachable_endpoints()
{
    FakeTmdb gone;
    return endpoints_of(gone);
}

// Targets in the order the fake received them; tests compare the whole vector, so an extra,
// missing or reordered request fails.
std::vector<std::string> targets_of(FakeTmdb const& tmdb)
{
    std::vector<std::string> targets;
    for (auto const& request : tmdb.requests())
        targets.push_back(request.target);
    return targets;
}

// Mirrors the parameter order the client sends: api_key, query, page, language, then year only
// when one is given. The query must already be encoded (spaces as '+'). Example: ("Heat", "1995")
// gives "/3/search/movie?api_key=k&query=Heat&page=1&language=en&year=1995", and ("Heat", "")
// still ends in "&year=".
std::string search_target(std::string const& encoded_query, std::optional<std::string> const& year = std::nullopt)
{
    return "/3/search/movie?api_key=k&query=" + encoded_query + "&page=1&language=en" + (year ? "&year=" + *year : "");
}

// Details request with credits appended; for 949 it gives
// "/3/movie/949?api_key=k&append_to_response=credits&language=en".
std::string details_target(std::uint64_t id)
{
    return "/3/movie/" + std::to_string(id) + "?api_key=k&append_to_response=credits&language=en";
}

std::vector<std::uint64_t> ids_of(std::vector<SearchResult> const& results)
{
    std::vector<std::uint64_t> ids;
    for (auto const& result : results)
        ids.push_back(result.id);
    return ids;
}

// `count` search results with the ids 1 to count, titled "Movie N".
std::string search_body(std::size_t count, std::string const& extra_members = "")
{
    Json results = Json::array();
    for (std::size_t i = 1; i <= count; ++i)
        results.push_back({ { "id", i }, { "title", "Movie " + std::to_string(i) } });
    std::string body = Json { { "results", results } }.dump();
    // Extra members are spliced in by dropping the dumped object's closing brace, so they must be
    // member text without braces. Example: search_body(1, R"("page":1)") gives
    // {"results":[{"id":1,"title":"Movie 1"}],"page":1}.
    return extra_members.empty() ? body : body.substr(0, body.size() - 1) + "," + extra_members + "}";
}

// The full metadata expected when movie 949 is found by search and its details succeed: title,
// year, plot, rating, runtime, three genres, the director, five cast names and a w500 poster URL
// on the given image base.
NfoMeta heat_meta(std::string const& image_base)
{
    return NfoMeta {
        "Heat",
        "1995",
        HEAT_PLOT,
        7.9,
        170,
        { "Crime", "Drama", "Action" },
        "Michael Mann",
        { "Al Pacino", "Robert De Niro", "Val Kilmer", "Jon Voight", "Tom Sizemore" },
        949,
        image_base + "/w500" + HEAT_POSTER,
    };
}

// Expected value for a file whose lookup gives nothing: the plain local preview with no learned
// filters. A wrong count is recorded as a failure, and a default preview is returned so the caller
// can still compare.
RenamePreview local_preview(std::string const& path, std::string const& pattern = "{title} ({year})")
{
    auto previews = preview_renames({ path }, {}, pattern);
    EXPECT_EQ(previews.size(), 1u);
    return previews.empty() ? RenamePreview {} : previews.front();
}

// The rows show the rule: the first four bytes are the year when there are at least four and the
// fifth byte does not continue a multi-byte character; otherwise the fallback is returned
// unchanged. Digits are not checked, so "abcd-01-01" gives "abcd". Example: "199" plus a two-byte
// character has four bytes ending inside that character, so the fallback wins; "19" plus the same
// character plus "-x" ends its fourth byte on the boundary and keeps it.
TEST(ReleaseYear, TakesFourBytesEndingOnACharacterBoundary)
{
    struct Row {
        std::optional<std::string> date;
        std::string fallback;
        std::string year;
    };
    std::vector<Row> const rows = {
        { "2010-07-16", "UNKNOWN", "2010" },
        { "2010", "UNKNOWN", "2010" },
        { "", "UNKNOWN", "UNKNOWN" },
        { "201", "UNKNOWN", "UNKNOWN" },
        { std::nullopt, "UNKNOWN", "UNKNOWN" },
        { "abcd-01-01", "", "abcd" },
        { std::nullopt, "", "" },
        // A fifth byte that continues the fourth character would cut it in two.
        { "199\xC3\xA9", "UNKNOWN", "UNKNOWN" },
        { "19\xC3\xA9-x", "", "19\xC3\xA9" },
    };
    for (auto const& row : rows) {
        // An absent date is labelled "(absent)" in the failure trace so it is not confused with
        // the empty-string row.
        SCOPED_TRACE(row.date.value_or("(absent)"));
        EXPECT_EQ(release_year(row.date, row.fallback), row.year);
    }
}

// The parts are joined with one '/' between base and size and the path is appended as it stands:
// nothing is percent-encoded and no slash is added or removed, which is why the path must start
// with '/'.
TEST(ImageUrl, JoinsTheBaseTheSizeAndThePathAsTheyStand)
{
    EXPECT_EQ(image_url(TMDB_IMAGE_BASE, "w500", "/abc.jpg"), std::string(TMDB_IMAGE_BASE) + "/w500/abc.jpg");
    EXPECT_EQ(image_url("http://127.0.0.1:1/t/p", "w780", "/a b.jpg"), "http://127.0.0.1:1/t/p/w780/a b.jpg");
}

// Every row fits this reading: round(100 × shared words / all distinct words), plus 15 for equal
// titles, plus 15 for equal years or minus 10 for different ones, kept within 0 to 100. Examples:
// "Matrix" against "The Matrix" is 1 of 2 words, 50; with equal years 65, with different ones 40.
// "Rocky 2" against "Rocky II" is 1 of 3 words, 33.3, plus 15 gives 48. Two empty titles share no
// words but count as equal: 15, or 30 with equal years. "Alien"/"Aliens" with different years
// would fall below zero and stays at 0.
TEST(MatchConfidence, WeighsWordOverlapEqualTitlesAndYears)
{
    struct Row {
        std::string query;
        std::string title;
        std::optional<std::string> file_year;
        std::string match_year;
        int confidence;
    };
    std::vector<Row> const rows = {
        { "The Matrix", "The Matrix", "1999", "1999", 100 },
        { "Matrix", "The Matrix", "1999", "1999", 65 },
        { "Matrix", "The Matrix", std::nullopt, "1999", 50 },
        { "Matrix", "The Matrix", "2003", "1999", 40 },
        { "Heat", "Heat", "1995", "UNKNOWN", 100 },
        { "Alien", "Aliens", std::nullopt, "1986", 0 },
        { "Alien", "Aliens", "1979", "1986", 0 },
        // One shared word among eight: 12.5 rounds away from zero.
        { "a b c d", "a e f g h", std::nullopt, "2000", 13 },
        // Lower-cased with the Unicode mapping and compared as word sets; punctuation stays in its word.
        { "DIE HARD", "Die Hard", std::nullopt, "1988", 100 },
        { "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", std::nullopt, "", 100 },
        { "Heat Heat", "Heat", std::nullopt, "1995", 100 },
        { "Alien:", "Alien", std::nullopt, "1979", 0 },
        { "Rocky 2", "Rocky II", "1979", "1979", 48 },
        { "", "", std::nullopt, "", 15 },
        { "", "", "1999", "1999", 30 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.query + " / " + row.title);
        EXPECT_EQ(match_confidence(row.query, row.title, row.file_year, row.match_year), row.confidence);
    }
}

// Rows show the form encoding: space becomes '+', '/', ':', '&', '"', '?', '=', '#', '%', '+', '~'
// and the apostrophe are percent-encoded, each byte of a multi-byte character is encoded alone,
// while '*', '-', '.' and '_' pass through. The key is encoded the same way, nothing is trimmed,
// and an empty or padded year is still sent as given.
TEST(SearchMovies, SendsItsParametersInOrderFormEncoded)
{
    FakeTmdb tmdb;
    struct Row {
        std::string key;
        std::string query;
        std::optional<std::string> year;
        std::string target;
    };
    std::vector<Row> const rows = {
        { KEY, "Blade Runner", std::nullopt, "/3/search/movie?api_key=k&query=Blade+Runner&page=1&language=en" },
        { KEY, "Heat", "1995", "/3/search/movie?api_key=k&query=Heat&page=1&language=en&year=1995" },
        { KEY, "  Heat", std::nullopt, "/3/search/movie?api_key=k&query=++Heat&page=1&language=en" },
        { KEY, " Alien ", "", "/3/search/movie?api_key=k&query=+Alien+&page=1&language=en&year=" },
        { KEY, "AC/DC: Live & \"Loud\"?=#%+~'", std::nullopt,
            "/3/search/movie?api_key=k&query=AC%2FDC%3A+Live+%26+%22Loud%22%3F%3D%23%25%2B%7E%27&page=1&language=en" },
        { KEY, "Am\xC3\xA9lie *-._", std::nullopt, "/3/search/movie?api_key=k&query=Am%C3%A9lie+*-._&page=1&language=en" },
        { "a b&c=d", "Heat", std::nullopt, "/3/search/movie?api_key=a+b%26c%3Dd&query=Heat&page=1&language=en" },
        { "", "Heat", " 1995", "/3/search/movie?api_key=&query=Heat&page=1&language=en&year=+1995" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.query);
        // A fresh client per row against one fake; only the last recorded target matters, so
        // earlier rows cannot mask a later one.
        TmdbClient client = new_tmdb_client(endpoints_of(tmdb), row.key);
        EXPECT_EQ(client.language, "en");
        (void)wait(search_movies(client, row.query, row.year));
        ASSERT_FALSE(tmdb.requests().empty());
        EXPECT_EQ(tmdb.requests().back().target, row.target);
    }
}

// Three different requests on one client arrive over a single connection, which shows the
// connection is kept and reused. The search results come back in the reply's order (120, 122, 121,
// 123), not sorted by id.
TEST(TmdbRequests, ReadTheCatalogueOverOneConnectionPerClient)
{
    FakeTmdb tmdb;
    TmdbClient client = new_tmdb_client(endpoints_of(tmdb), KEY);

    auto const results = wait(search_movies(client, "The Lord of the Rings", std::nullopt));
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(ids_of(*results), (std::vector<std::uint64_t> { 120, 122, 121, 123 }));
    EXPECT_EQ((*results)[0].release_date, "2001-12-18");

    auto const details = wait(fetch_movie_details(client, 949));
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->runtime, 170u);
    ASSERT_TRUE(details->genres && details->credits && details->credits->cast && details->credits->crew);
    EXPECT_EQ(details->genres->size(), 3u);
    EXPECT_EQ(details->credits->cast->front().name, "Al Pacino");
    EXPECT_EQ(details->credits->crew->at(1).job, "Director");

    auto const images = wait(fetch_images(client, 949));
    ASSERT_TRUE(images.has_value());
    ASSERT_TRUE(images->posters && images->backdrops);
    EXPECT_EQ(images->posters->size(), 4u);
    // An image item compares its file path, vote average and vote count together.
    EXPECT_EQ(images->backdrops->front(), (ImageItem { "/fbDbDNBJTbQNuSvmtHhT3FzhHb8.jpg", 5.454, 6 }));

    // The images request carries only the key: no language and no appended fields, unlike search
    // and details.
    EXPECT_EQ(targets_of(tmdb), (std::vector<std::string> { search_target("The+Lord+of+the+Rings"), details_target(949),
                                    "/3/movie/949/images?api_key=k" }));
    EXPECT_EQ(tmdb.connection_count(), 1u);
    for (auto const& request : tmdb.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.body, "");
    }
}

// Search replies are read whatever the HTTP status (a 500 with results gives one result) and
// refused when they do not fit the expected shape. The rows show that refusal covers a missing or
// null results list, any result without a text title, ids that are not whole numbers in the 64-bit
// unsigned range, a repeated known member, a non-text release date, trailing text after the JSON,
// and a body that is not JSON. A repeated unknown member and trailing white space are accepted.
TEST(SearchMovies, ReadsTheBodyWhateverTheStatusAndRefusesWhatDoesNotFit)
{
    FakeTmdb tmdb;
    std::string twenty_with_one_untitled = search_body(20);
    // Replaces one result's title member with a "name" member, so exactly one of twenty results
    // lacks a title; 18 is the length of "title":"Movie 13" with its quotes, which matches because
    // the body is dumped without spaces.
    twenty_with_one_untitled.replace(twenty_with_one_untitled.find(R"("title":"Movie 13")"), 18, R"("name":"Movie 13")");
    struct Row {
        std::string name;
        int status;
        std::string body;
        // Empty means the search must give nothing at all, as opposed to an empty list of results.
        std::optional<std::size_t> count; // results read, or nothing
    };
    std::vector<Row> const rows = {
        { "empty list", 200, R"({"results":[]})", 0 },
        { "twenty", 200, search_body(20), 20 },
        { "one of twenty without a title", 200, twenty_with_one_untitled, std::nullopt },
        { "error status with results", 500, search_body(1), 1 },
        { "invalid key", 401, FakeTmdb::invalid_key().body, std::nullopt },
        { "no results member", 200, R"({"page":1})", std::nullopt },
        { "repeated results", 200, R"({"results":[],"results":[]})", std::nullopt },
        { "repeated title", 200, R"({"results":[{"id":1,"title":"A","title":"B"}]})", std::nullopt },
        { "repeated unknown member", 200, R"({"results":[{"id":1,"title":"A","adult":false,"adult":true}]})", 1 },
        { "null title", 200, R"({"results":[{"id":1,"title":null}]})", std::nullopt },
        { "title not text", 200, R"({"results":[{"id":1,"title":5}]})", std::nullopt },
        { "null results", 200, R"({"results":null})", std::nullopt },
        { "negative id", 200, R"({"results":[{"id":-1,"title":"A"}]})", std::nullopt },
        { "fractional id", 200, R"({"results":[{"id":1.5,"title":"A"}]})", std::nullopt },
        { "exponent id", 200, R"({"results":[{"id":1e2,"title":"A"}]})", std::nullopt },
        { "id beyond 64 bits", 200, R"({"results":[{"id":18446744073709551616,"title":"A"}]})", std::nullopt },
        { "largest id", 200, R"({"results":[{"id":18446744073709551615,"title":"A"}]})", 1 },
        { "release date not text", 200, R"({"results":[{"id":1,"title":"A","release_date":2001}]})", std::nullopt },
        { "trailing text", 200, R"({"results":[]} x)", std::nullopt },
        { "trailing white space", 200, "{\"results\":[]} \n\t\r ", 0 },
        { "not JSON", 200, "<html>Bad Gateway</html>", std::nullopt },
        { "empty body", 200, "", std::nullopt },
    };
    // One client for every row; each row only replaces the fake's answer for the search route
    // before asking again.
    TmdbClient client = new_tmdb_client(endpoints_of(tmdb), KEY);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        tmdb.answer("/3/search/movie", { row.status, row.body });
        auto const results = wait(search_movies(client, "Heat", std::nullopt));
        ASSERT_EQ(results.has_value(), row.count.has_value());
        if (results) {
            EXPECT_EQ(results->size(), *row.count);
        }
    }

    // Null release date and poster path are read as absent, and an integer vote average of 7 is
    // read as 7.0.
    tmdb.answer("/3/search/movie",
        { 200, R"({"results":[{"id":7,"title":"A","release_date":null,"poster_path":null,"overview":"o","vote_average":7}]})" });
    auto const results = wait(search_movies(client, "Heat", std::nullopt));
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(results->front(), (SearchResult { 7, "A", std::nullopt, std::nullopt, "o", 7.0 }));
}

// Folds a details reply into one line so each row compares a single string; a missing list prints
// "absent", which keeps it apart from an empty list, and a runtime of 0 apart from a missing one.
std::string details_summary(DetailsResponse const& details)
{
    auto const count = [](auto const& list) { return list ? std::to_string(list->size()) : std::string("absent"); };
    std::string summary = "runtime " + (details.runtime ? std::to_string(*details.runtime) : std::string("absent"));
    summary += ", genres " + count(details.genres);
    if (!details.credits)
        return summary + ", credits absent";
    return summary + ", cast " + count(details.credits->cast) + ", crew " + count(details.credits->crew);
}

// Unlike search and images, details are read only from a 2xx status: 201 and 299 pass, while 302,
// 404 and 500 give nothing even with a valid body. Runtime must be a whole number that fits 32
// unsigned bits, null members count as absent, every cast entry needs a name and every crew entry
// a job, and repeated members are refused at any depth.
TEST(FetchMovieDetails, ReadsOnlySuccessfulRepliesOfTheRecordsShape)
{
    FakeTmdb tmdb;
    struct Row {
        std::string name;
        int status;
        std::string body;
        std::optional<std::string> summary;
    };
    std::vector<Row> const rows = {
        { "valid body, status 404", 404, R"({"runtime":90})", std::nullopt },
        { "valid body, status 200", 200, R"({"runtime":90})", "runtime 90, genres absent, credits absent" },
        { "status 201", 201, "{}", "runtime absent, genres absent, credits absent" },
        { "status 299", 299, "{}", "runtime absent, genres absent, credits absent" },
        { "status 302", 302, "{}", std::nullopt },
        { "status 500", 500, "{}", std::nullopt },
        { "not found", 404, FakeTmdb::not_found().body, std::nullopt },
        { "runtime null", 200, R"({"runtime":null,"genres":[{"id":18,"name":"Drama"}]})", "runtime absent, genres 1, credits absent" },
        { "runtime 0", 200, R"({"runtime":0})", "runtime 0, genres absent, credits absent" },
        { "runtime -1", 200, R"({"runtime":-1})", std::nullopt },
        { "runtime 90.5", 200, R"({"runtime":90.5})", std::nullopt },
        { "runtime beyond 32 bits", 200, R"({"runtime":4294967296})", std::nullopt },
        { "largest runtime", 200, R"({"runtime":4294967295})", "runtime 4294967295, genres absent, credits absent" },
        { "crew without cast", 200, R"({"credits":{"crew":[{"name":"A","job":"Director"}]}})",
            "runtime absent, genres absent, cast absent, crew 1" },
        { "credits null", 200, R"({"credits":null})", "runtime absent, genres absent, credits absent" },
        { "one cast member without a name", 200, R"({"credits":{"cast":[{"name":"A"},{"character":"B"}]}})", std::nullopt },
        { "crew member without a job", 200, R"({"credits":{"crew":[{"name":"A"}]}})", std::nullopt },
        { "genre name null", 200, R"({"genres":[{"id":1,"name":null}]})", std::nullopt },
        { "repeated genres", 200, R"({"genres":[],"genres":[]})", std::nullopt },
        { "repeated name inside credits", 200, R"({"credits":{"cast":[{"name":"A","name":"B"}]}})", std::nullopt },
    };
    TmdbClient client = new_tmdb_client(endpoints_of(tmdb), KEY);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        tmdb.answer("/3/movie/949", { row.status, row.body });
        auto const details = wait(fetch_movie_details(client, 949));
        ASSERT_EQ(details.has_value(), row.summary.has_value());
        if (details) {
            EXPECT_EQ(details_summary(*details), *row.summary);
        }
    }
}

// Image replies are read whatever the status: the 401 and 404 bodies carry neither list and still
// give a value with both lists absent. One image without file_path, a negative vote count or a
// text vote average refuses the whole reply.
TEST(FetchImages, ReadsTheBodyWhateverTheStatus)
{
    FakeTmdb tmdb;
    struct Row {
        std::string name;
        int status;
        std::string body;
        std::optional<std::string> summary; // "posters N|absent, backdrops N|absent", or nothing
    };
    std::vector<Row> const rows = {
        { "only posters", 200, R"({"id":1,"posters":[{"file_path":"/a.jpg"}]})", "posters 1, backdrops absent" },
        { "invalid key", 401, FakeTmdb::invalid_key().body, "posters absent, backdrops absent" },
        { "not found", 404, FakeTmdb::not_found().body, "posters absent, backdrops absent" },
        { "votes absent and null", 200, R"({"posters":[{"file_path":"/a.jpg","vote_average":null}],"backdrops":[]})",
            "posters 1, backdrops 0" },
        { "image without file_path", 200, R"({"posters":[{"file_path":"/a.jpg"},{"vote_count":3}]})", std::nullopt },
        { "negative vote count", 200, R"({"posters":[{"file_path":"/a.jpg","vote_count":-1}]})", std::nullopt },
        { "vote average as text", 200, R"({"posters":[{"file_path":"/a.jpg","vote_average":"5"}]})", std::nullopt },
        { "repeated posters", 200, R"({"posters":[],"posters":[]})", std::nullopt },
        { "not JSON", 502, "Bad Gateway", std::nullopt },
    };
    TmdbClient client = new_tmdb_client(endpoints_of(tmdb), KEY);
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        tmdb.answer("/3/movie/949/images", { row.status, row.body });
        auto const images = wait(fetch_images(client, 949));
        ASSERT_EQ(images.has_value(), row.summary.has_value());
        if (!images)
            continue;
        auto const count = [](auto const& list) { return list ? std::to_string(list->size()) : std::string("absent"); };
        EXPECT_EQ("posters " + count(images->posters) + ", backdrops " + count(images->backdrops), *row.summary);
    }
    // An integer average is read as 8.0, and a missing vote count stays absent rather than
    // becoming 0.
    tmdb.answer("/3/movie/949/images", { 200, R"({"posters":[{"file_path":"/a.jpg","vote_average":8}]})" });
    auto const images = wait(fetch_images(client, 949));
    ASSERT_TRUE(images && images->posters);
    EXPECT_EQ(images->posters->front(), (ImageItem { "/a.jpg", 8.0, std::nullopt }));
}

// A refused connection and a connection the server closes both give nothing, for all three kinds
// of request.
TEST(TmdbRequests, AnUnreachableOrClosingServerGivesNothing)
{
    FakeTmdb tmdb;
    Endpoints const unreachable = unreachable_endpoints();
    TmdbClient client = new_tmdb_client(unreachable, KEY);
    EXPECT_FALSE(wait(search_movies(client, "Heat", std::nullopt)).has_value());
    EXPECT_FALSE(wait(fetch_movie_details(client, 949)).has_value());
    EXPECT_FALSE(wait(fetch_images(client, 949)).has_value());

    // The fake drops the connection on these routes instead of answering.
    tmdb.close("/3/search/movie");
    tmdb.close("/3/movie/949");
    tmdb.close("/3/movie/949/images");
    TmdbClient closing = new_tmdb_client(endpoints_of(tmdb), KEY);
    EXPECT_FALSE(wait(search_movies(closing, "Heat", std::nullopt)).has_value());
    EXPECT_FALSE(wait(fetch_movie_details(closing, 949)).has_value());
    EXPECT_FALSE(wait(fetch_images(closing, 949)).has_value());
    // One request per closed route was recorded, three in all.
    EXPECT_EQ(tmdb.request_count(), 3u);
}

// No request goes out when the key is empty or the query is blank after trimming; the rows include
// tab, newline and a Unicode space, all counted as blank. The result is then an empty list.
TEST(TmdbSearch, SendsNothingWithoutAKeyOrQuery)
{
    FakeTmdb tmdb;
    struct Row {
        std::string key;
        std::string query;
    };
    std::vector<Row> const rows = { { "", "Heat" }, { KEY, "" }, { KEY, "   " }, { KEY, " \t\n\u3000" } };
    for (auto const& row : rows) {
        SCOPED_TRACE("key '" + row.key + "', query '" + row.query + "'");
        EXPECT_TRUE(wait(tmdb_search(endpoints_of(tmdb), row.key, row.query, std::nullopt)).empty());
    }
    EXPECT_EQ(tmdb.request_count(), 0u);
}

// A non-blank query is sent untrimmed (" Heat " becomes "+Heat+") and the year is passed through
// even when empty. The ids follow the fake's catalogue: the year 2002 narrows the four results to
// 121, and an unknown title gives an empty list.
TEST(TmdbSearch, SendsTheQueryUntrimmedAndTheYearAsGiven)
{
    FakeTmdb tmdb;
    struct Row {
        std::string query;
        std::optional<std::string> year;
        std::string target;
        std::vector<std::uint64_t> ids;
    };
    std::vector<Row> const rows = {
        { " Heat ", std::nullopt, search_target("+Heat+"), { 949 } },
        { "Lord of the Rings", std::nullopt, search_target("Lord+of+the+Rings"), { 120, 122, 121, 123 } },
        { "Lord of the Rings", "", search_target("Lord+of+the+Rings", ""), { 120, 122, 121, 123 } },
        { "Lord of the Rings", "2002", search_target("Lord+of+the+Rings", "2002"), { 121 } },
        { "Nothing Like It", std::nullopt, search_target("Nothing+Like+It"), {} },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.target);
        auto const hits = wait(tmdb_search(endpoints_of(tmdb), KEY, row.query, row.year));
        std::vector<std::uint64_t> ids;
        for (auto const& hit : hits)
            ids.push_back(hit.id);
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(tmdb.requests().back().target, row.target);
    }
    // A search hit serializes as id, title, a four-character year and the rating, in that order.
    EXPECT_EQ(json::to_json(wait(tmdb_search(endpoints_of(tmdb), KEY, "Heat", std::nullopt))),
        R"([{"id":949,"title":"Heat","year":"1995","rating":7.9}])");
}

// Keeps the first ten results in the reply's order: from 25 results, ids 1 to 10. A missing or
// empty release date gives an empty year, since the fallback here is "", and a missing vote
// average gives a rating of 0. A refused key gives an empty list rather than an error.
TEST(TmdbSearch, KeepsTheFirstTenHitsAndFillsYearAndRating)
{
    FakeTmdb tmdb;
    tmdb.answer("/3/search/movie", { 200, search_body(25) });
    auto const hits = wait(tmdb_search(endpoints_of(tmdb), KEY, "Movie", std::nullopt));
    ASSERT_EQ(hits.size(), 10u);
    for (std::size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits[i].id, i + 1);

    tmdb.answer("/3/search/movie", { 200, R"({"results":[{"id":1,"title":"Alien","release_date":"1979-05-25","vote_average":8.1},)"
                                          R"({"id":2,"title":"Untitled","release_date":""},{"id":3,"title":"Undated"}]})" });
    EXPECT_EQ(wait(tmdb_search(endpoints_of(tmdb), KEY, "A", std::nullopt)),
        (std::vector<TmdbSearchResult> { { 1, "Alien", "1979", 8.1 }, { 2, "Untitled", "", 0 }, { 3, "Undated", "", 0 } }));

    tmdb.answer("/3/search/movie", FakeTmdb::invalid_key());
    EXPECT_TRUE(wait(tmdb_search(endpoints_of(tmdb), "bad", "Heat", std::nullopt)).empty());
}

// One image object as JSON, leaving out each absent member so the rows can test absent votes.
std::string image(std::string const& path, std::optional<double> average, std::optional<std::uint64_t> count)
{
    Json item { { "file_path", path } };
    if (average)
        item["vote_average"] = *average;
    if (count)
        item["vote_count"] = *count;
    return item.dump();
}

// Each list is sorted by vote average, highest first, then by vote count, with an absent value
// counted as 0 and ties keeping the reply's order; only then is it cut to the limit. Posters use
// the w500 size and backdrops w780. Example: a 7.5/10, b 7.5/200, c 8.0/1 and d with no average/5
// rank c, b, a, d. A limit of 0 keeps one image, and any invalid image empties both lists.
TEST(TmdbImages, RanksEachListStablyThenCutsItToTheLimit)
{
    FakeTmdb tmdb;
    std::string const base = tmdb.image_base();
    struct Row {
        std::string name;
        std::string body;
        std::uint32_t limit;
        TmdbImages images;
    };
    std::string ten_posters;
    for (int i = 0; i < 10; ++i)
        ten_posters += (i ? "," : "") + image("/p" + std::to_string(i) + ".jpg", 5.0, 1);
    std::vector<Row> const rows = {
        { "average, then count, absent as 0",
            R"({"posters":[)" + image("/a.jpg", 7.5, 10) + "," + image("/b.jpg", 7.5, 200) + "," + image("/c.jpg", 8.0, 1) + ","
                + image("/d.jpg", std::nullopt, 5) + R"(],"backdrops":[]})",
            40, { { base + "/w500/c.jpg", base + "/w500/b.jpg", base + "/w500/a.jpg", base + "/w500/d.jpg" }, {} } },
        { "ties keep the reply's order",
            R"({"posters":[)" + image("/x.jpg", 0.0, 0) + "," + image("/y.jpg", std::nullopt, std::nullopt) + "," + image("/z.jpg", 0.0, 0)
                + R"(],"backdrops":[)" + image("/abc.jpg", 6.0, 3) + "," + image("/b2.jpg", 6.0, 3) + "]}",
            40, { { base + "/w500/x.jpg", base + "/w500/y.jpg", base + "/w500/z.jpg" }, { base + "/w780/abc.jpg", base + "/w780/b2.jpg" } } },
        { "limit 3 of 10 posters and 2 backdrops",
            R"({"posters":[)" + ten_posters + R"(],"backdrops":[)" + image("/k.jpg", 1.0, 1) + "," + image("/l.jpg", 2.0, 1) + "]}",
            3, { { base + "/w500/p0.jpg", base + "/w500/p1.jpg", base + "/w500/p2.jpg" }, { base + "/w780/l.jpg", base + "/w780/k.jpg" } } },
        { "the whole list is ranked before the cut",
            R"({"posters":[)" + image("/low.jpg", 1.0, 1) + "," + image("/high.jpg", 9.0, 1) + "]}",
            1, { { base + "/w500/high.jpg" }, {} } },
        { "a limit of 0 counts as 1", R"({"posters":[)" + ten_posters + "]}", 0, { { base + "/w500/p0.jpg" }, {} } },
        { "no backdrops member", R"({"posters":[)" + image("/abc.jpg", std::nullopt, std::nullopt) + "]}", 40,
            { { base + "/w500/abc.jpg" }, {} } },
        { "an image without file_path", R"({"posters":[{"vote_average":1}],"backdrops":[)" + image("/k.jpg", 1.0, 1) + "]}", 40, {} },
    };
    // Every row answers the same movie route; the request for movie 42 goes to whatever body the
    // row set.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        tmdb.answer("/3/movie/42/images", { 200, row.body });
        EXPECT_EQ(wait(tmdb_images(endpoints_of(tmdb), KEY, row.limit, 42)), row.images);
    }
}

// Unlike search, the images request is sent with an empty key; the reply to it yields two empty
// lists.
TEST(TmdbImages, SendsItsRequestEvenWithoutAKey)
{
    FakeTmdb tmdb;
    EXPECT_EQ(wait(tmdb_images(endpoints_of(tmdb), "", 40, 949)), TmdbImages {});
    EXPECT_EQ(targets_of(tmdb), (std::vector<std::string> { "/3/movie/949/images?api_key=" }));

    // Movie 949 from the fake's catalogue: four posters ranked as the fake's votes give, and two
    // backdrops, all under the default limit of 40.
    auto const heat = wait(tmdb_images(endpoints_of(tmdb), KEY, 40, 949));
    std::string const base = tmdb.image_base();
    EXPECT_EQ(heat.posters, (std::vector<std::string> { base + "/w500/umSVjVdbVwtx5ryCA2QXL44Durm.jpg",
                                base + "/w500/rrBuGu0Pjq7Y2BWSI6teGfZzviY.jpg", base + "/w500/6W3lvNsLMWSm9dLCGJpRkQXjdWZ.png",
                                base + "/w500/zMyfPUelumio3tiDKPffaUpsQTD.jpg" }));
    EXPECT_EQ(heat.backdrops.size(), 2u);
    // Empty lists serialize as [] rather than being left out.
    EXPECT_EQ(json::to_json(TmdbImages { { "p" }, {} }), R"({"posters":["p"],"backdrops":[]})");

    // An unreachable server gives the same empty value as a refused key.
    Endpoints const unreachable = unreachable_endpoints();
    EXPECT_EQ(wait(tmdb_images(unreachable, KEY, 40, 949)), TmdbImages {});
}

// With an empty key the result equals the local preview exactly, duplicates and the README entry
// included, and nothing is sent.
TEST(PreviewRenamesTmdb, WithoutAKeyEqualsTheLocalPreviewAndSendsNothing)
{
    FakeTmdb tmdb;
    std::vector<std::string> const paths { "/m/Heat.1995.1080p.mkv", "/m/README", "/m/The.Matrix.REMUX.mkv", "/m/Heat.1995.1080p.mkv" };
    std::vector<std::string> const learned { "remux" };
    EXPECT_EQ(wait(preview_renames_tmdb(endpoints_of(tmdb), paths, learned, "{year} - {title}", "")),
        preview_renames(paths, learned, "{year} - {title}"));
    EXPECT_EQ(tmdb.request_count(), 0u);
}

// Five paths give four previews, so "/m/noext" yields none. Each file sends its variants until one
// search has a hit, then asks for that hit's details once; the suggested name takes the hit's
// title and year, and the extension is lower-cased. Rocky's third search, the roman variant with
// the year, finds 1367, and its 48 is the Rocky row of the confidence table.
TEST(PreviewRenamesTmdb, ReplacesThePreviewWithTheFirstHitOfTheFirstVariantThatHasOne)
{
    FakeTmdb tmdb;
    std::string const base = tmdb.image_base();
    auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb),
        { "/m/Heat.1995.1080p.MKV", "/m/Rocky.2.1979.mkv", "/m/The.Lord.of.the.Rings.mkv", "/m/Salt.Marsh.avi", "/m/noext" }, {},
        "{title} ({year})", KEY));
    ASSERT_EQ(previews.size(), 4u);

    EXPECT_EQ(previews[0],
        (RenamePreview { "/m/Heat.1995.1080p.MKV", "Heat.1995.1080p.MKV", "Heat (1995).mkv", "Heat", "1995", 949, 100, heat_meta(base) }));

    EXPECT_EQ(previews[1].suggested_name, "Rocky II (1979).mkv");
    EXPECT_EQ(previews[1].clean_query, "Rocky 2");
    EXPECT_EQ(previews[1].tmdb_id, 1367u);
    EXPECT_EQ(previews[1].confidence, 48);

    // The first hit is taken whatever its title.
    EXPECT_EQ(previews[2].tmdb_id, 120u);
    EXPECT_EQ(previews[2].suggested_name, "The Lord of the Rings The Fellowship of the Ring (2001).mkv");
    EXPECT_EQ(previews[2].detected_year, "2001");

    ASSERT_TRUE(previews[3].nfo_meta.has_value());
    EXPECT_EQ(previews[3].nfo_meta->poster_url, std::nullopt);
    // The fake's hit for this title has no poster path, so the metadata has no poster URL; the
    // year comes from the hit, not the file name.
    EXPECT_EQ(previews[3].suggested_name, "Salt Marsh (2011).avi");

    EXPECT_EQ(targets_of(tmdb), (std::vector<std::string> { search_target("Heat", "1995"), details_target(949),
                                    search_target("Rocky+2", "1979"), search_target("Rocky+2"), search_target("Rocky+II", "1979"),
                                    details_target(1367), search_target("The+Lord+of+the+Rings"), details_target(120),
                                    search_target("Salt+Marsh"), details_target(990003) }));
    // The whole call uses one connection for all ten requests.
    EXPECT_EQ(tmdb.connection_count(), 1u);
}

// The rows give the order of variants: the clean title, then its first two words, then its first
// three, and a roman numeral form where a number is present; each variant is sent first with the
// file's year, when there is one, and then without. Since every search here is empty, each file
// falls back to the local preview.
TEST(PreviewRenamesTmdb, TriesTheVariantsInOrderUntilOneHasAHit)
{
    FakeTmdb tmdb;
    tmdb.answer("/3/search/movie", { 200, R"({"results":[]})" });
    struct Row {
        std::string path;
        std::vector<std::string> searches;
    };
    std::vector<Row> const rows = {
        { "/m/Rocky.2.1979.mkv",
            { search_target("Rocky+2", "1979"), search_target("Rocky+2"), search_target("Rocky+II", "1979"), search_target("Rocky+II") } },
        { "/m/The.Lord.of.the.Rings.mkv",
            { search_target("The+Lord+of+the+Rings"), search_target("The+Lord"), search_target("The+Lord+of") } },
        { "/m/The.Lord.of.the.Rings.2001.mkv",
            { search_target("The+Lord+of+the+Rings", "2001"), search_target("The+Lord+of+the+Rings"), search_target("The+Lord", "2001"),
                search_target("The+Lord"), search_target("The+Lord+of", "2001"), search_target("The+Lord+of") } },
        // An empty clean title and the bare article send nothing.
        { "/m/1917.mkv", {} },
        { "/m/THE.2010.mkv", {} },
        { "/m/the.mkv", {} },
        // 'The 2' has the roman variant 'The II'; 'The' itself is skipped.
        { "/m/The 2.mkv", { search_target("The+2"), search_target("The+II") } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.path);
        // Each row starts from a fresh record of requests and sets the empty answer again.
        tmdb.clear();
        tmdb.answer("/3/search/movie", { 200, R"({"results":[]})" });
        auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb), { row.path }, {}, "{title} ({year})", KEY));
        EXPECT_EQ(previews, (std::vector<RenamePreview> { local_preview(row.path) }));
        EXPECT_EQ(targets_of(tmdb), row.searches);
    }
}

// A hit is cached under its lookup key, so the second Heat file sends nothing. A miss is not
// cached: both "Nothing Here" files send the same two searches. "/m/Heat.mkv" has no year, forms
// another key and is looked up again.
TEST(PreviewRenamesTmdb, AnswersARepeatedKeyFromTheCacheButRepeatsAMiss)
{
    FakeTmdb tmdb;
    std::string const base = tmdb.image_base();
    auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb),
        { "/m/Heat.1995.mkv", "/m/Heat (1995).avi", "/m/Nothing.Here.2000.mkv", "/m/Nothing Here (2000).avi", "/m/Heat.mkv" }, {},
        "{title} ({year})", KEY));
    ASSERT_EQ(previews.size(), 5u);
    EXPECT_EQ(previews[1], (RenamePreview { "/m/Heat (1995).avi", "Heat (1995).avi", "Heat (1995).avi", "Heat", "1995", 949, 100, heat_meta(base) }));
    EXPECT_EQ(previews[2], local_preview("/m/Nothing.Here.2000.mkv"));
    EXPECT_EQ(previews[3], local_preview("/m/Nothing Here (2000).avi"));
    // Another key ('Heat:') is another lookup.
    EXPECT_EQ(previews[4].tmdb_id, 949u);
    EXPECT_EQ(previews[4].confidence, 100);
    EXPECT_EQ(targets_of(tmdb), (std::vector<std::string> { search_target("Heat", "1995"), details_target(949),
                                    search_target("Nothing+Here", "2000"), search_target("Nothing+Here"),
                                    search_target("Nothing+Here", "2000"), search_target("Nothing+Here"), search_target("Heat"),
                                    details_target(949) }));
}

// When details fail, the search hit still gives the name, year, plot, rating and poster, while the
// fields only details provide are left empty. That reduced result is cached too, so the second
// file sends no request.
TEST(PreviewRenamesTmdb, DetailsThatFailInTimeStillGiveTheHit)
{
    struct Row {
        std::string name;
        std::function<void(FakeTmdb&)> script;
        std::size_t details_requests;
    };
    std::vector<Row> const rows = {
        { "404 with TMDB's body", [](FakeTmdb& tmdb) { tmdb.answer("/3/movie/949", FakeTmdb::not_found()); }, 1 },
        { "500 with a valid body", [](FakeTmdb& tmdb) { tmdb.answer("/3/movie/949", { 500, R"({"runtime":170})" }); }, 1 },
        // libcurl sends a GET once more on a fresh connection when a reused one closes before any reply.
        { "connection closed", [](FakeTmdb& tmdb) { tmdb.close("/3/movie/949"); }, 2 },
        { "not JSON", [](FakeTmdb& tmdb) { tmdb.answer("/3/movie/949", { 200, "{" }); }, 1 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTmdb tmdb;
        row.script(tmdb);
        auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb), { "/m/Heat.1995.mkv", "/m/Heat.1995.avi" }, {}, "{title} ({year})", KEY));
        NfoMeta expected = heat_meta(tmdb.image_base());
        // Runtime, genres, director and cast come only from details, so they are emptied from the
        // expected metadata.
        expected.runtime = 0;
        expected.genres.clear();
        expected.director.clear();
        expected.cast.clear();
        ASSERT_EQ(previews.size(), 2u);
        EXPECT_EQ(previews[0].nfo_meta, expected);
        EXPECT_EQ(previews[1].nfo_meta, expected);
        // The second file is answered from the cache.
        std::vector<std::string> targets { search_target("Heat", "1995") };
        targets.insert(targets.end(), row.details_requests, details_target(949));
        EXPECT_EQ(targets_of(tmdb), targets);
    }
}

// The director is the first crew member whose job equals "Director" exactly: a different case, a
// prefix or a leading space does not match. The cast is the first five names in reply order, or
// fewer when fewer are given.
TEST(PreviewRenamesTmdb, TakesTheFirstDirectorByExactJobAndFiveCastNames)
{
    struct Row {
        std::string name;
        std::string credits;
        std::string director;
        std::vector<std::string> cast;
    };
    std::string twelve;
    std::vector<std::string> first_five;
    for (int i = 1; i <= 12; ++i) {
        twelve += (i > 1 ? "," : "") + std::string(R"({"name":"Actor )") + std::to_string(i) + R"("})";
        if (i <= 5)
            first_five.push_back("Actor " + std::to_string(i));
    }
    std::vector<Row> const rows = {
        { "lower-case and co-director", R"({"crew":[{"name":"A","job":"director"},{"name":"B","job":"Co-Director"}]})", "", {} },
        { "two directors", R"({"crew":[{"name":"W","job":"Writer"},{"name":"A","job":"Director"},{"name":"B","job":"Director"}]})", "A", {} },
        { "a job with spaces", R"({"crew":[{"name":"A","job":" Director"}]})", "", {} },
        { "twelve cast members", R"({"cast":[)" + twelve + "]}", "", first_five },
        { "three cast members", R"({"cast":[{"name":"X"},{"name":"Y"},{"name":"Z"}],"crew":[]})", "", { "X", "Y", "Z" } },
        { "no credits members", "{}", "", {} },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTmdb tmdb;
        // The runtime of 1 keeps the body valid, so only the credits differ between rows.
        tmdb.answer("/3/movie/949", { 200, R"({"runtime":1,"credits":)" + row.credits + "}" });
        auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb), { "/m/Heat.1995.mkv" }, {}, "{title} ({year})", KEY));
        ASSERT_EQ(previews.size(), 1u);
        ASSERT_TRUE(previews[0].nfo_meta.has_value());
        EXPECT_EQ(previews[0].nfo_meta->director, row.director);
        EXPECT_EQ(previews[0].nfo_meta->cast, row.cast);
    }
}

// The first file has no year, so its search is the one answered here, with a hit that has no
// release date. The year becomes "UNKNOWN" in the name, the detected year and the metadata; a
// missing overview and vote average become "" and 0.
TEST(PreviewRenamesTmdb, AMovieWithoutAUsableReleaseDateHasTheYearUnknown)
{
    FakeTmdb tmdb;
    tmdb.answer("/3/search/movie?api_key=k&query=Heat&page=1&language=en",
        { 200, R"({"results":[{"id":949,"title":"Heat","poster_path":"/p.jpg"}]})" });
    auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb),
        { "/m/Heat.mkv", "/m/The.Quiet.Orchard.mkv", "/m/Paper.Lanterns.2010.mkv" }, {}, "{title} ({year})", KEY));
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews[0].suggested_name, "Heat (UNKNOWN).mkv");
    EXPECT_EQ(previews[0].detected_year, "UNKNOWN");
    ASSERT_TRUE(previews[0].nfo_meta.has_value());
    EXPECT_EQ(previews[0].nfo_meta->year, "UNKNOWN");
    EXPECT_EQ(previews[0].nfo_meta->poster_url, tmdb.image_base() + "/w500/p.jpg");
    EXPECT_EQ(previews[0].nfo_meta->plot, "");
    EXPECT_EQ(previews[0].nfo_meta->rating, 0);
    // A release date of "" and none at all; a file year against "UNKNOWN" lowers the score.
    EXPECT_EQ(previews[1].suggested_name, "The Quiet Orchard (UNKNOWN).mkv");
    EXPECT_EQ(previews[1].nfo_meta->runtime, 0u);
    EXPECT_EQ(previews[1].confidence, 100);
    // The file's own year 2010 is not kept: the year comes from the hit, which has none.
    EXPECT_EQ(previews[2].suggested_name, "Paper Lanterns (UNKNOWN).mkv");
    EXPECT_EQ(previews[2].detected_year, "UNKNOWN");
    EXPECT_EQ(previews[2].confidence, 100);
    // The serialized preview keeps detected year, id and confidence together in this order.
    EXPECT_NE(json::to_json(previews[0]).find(R"("detected_year":"UNKNOWN","tmdb_id":949,"confidence":100,)"), std::string::npos);
}

// Runs the call on a thread of its own, so that the test can change the fake's script while it runs.
std::future<std::vector<RenamePreview>> preview_in_background(FakeTmdb const& tmdb, std::vector<std::string> paths)
{
    return std::async(std::launch::async, [endpoints = endpoints_of(tmdb), paths = std::move(paths)] {
        return wait(preview_renames_tmdb(endpoints, paths, {}, "{title} ({year})", KEY));
    });
}

// A file's lookup is given up after five seconds whether it is waiting on the search or on the
// details. Nothing is cached for that file, so the second file, with the same key, runs its own
// search and details, and the third is looked up normally.
TEST(PreviewRenamesTmdb, ALookupStillRunningAfterFiveSecondsIsAbandonedWhicheverRequestIsInFlight)
{
    struct Row {
        std::string name;
        std::string stalled; // the route that never answers the first file
    };
    std::vector<Row> const rows = {
        { "search", "/3/search/movie" },
        { "details", "/3/movie/949" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTmdb tmdb;
        tmdb.stall(row.stalled);
        auto running = preview_in_background(tmdb, { "/m/Heat.1995.mkv", "/m/Heat (1995).avi", "/m/The.Matrix.1999.mkv" });
        // The stalled request is in; the next ones are answered. The first file is past saving.
        std::size_t const stalled_at = row.name == "search" ? 1 : 2;
        ASSERT_TRUE(tmdb.wait_for_requests(stalled_at, 30s));
        // Later requests on the route are answered again; the stalled one stays unanswered and its
        // file's limit runs out.
        tmdb.restore(row.stalled);
        auto const previews = running.get();

        ASSERT_EQ(previews.size(), 3u);
        EXPECT_EQ(previews[0], local_preview("/m/Heat.1995.mkv"));
        // Nothing was cached: the second file of the same key looks up again, within a limit of its own.
        EXPECT_EQ(previews[1].nfo_meta, heat_meta(tmdb.image_base()));
        EXPECT_EQ(previews[2].tmdb_id, 603u);
        auto const targets = targets_of(tmdb);
        std::vector<std::string> expected = { search_target("Heat", "1995") };
        if (row.name == "details")
            expected.push_back(details_target(949));
        for (auto const& target : { search_target("Heat", "1995"), details_target(949), search_target("The+Matrix", "1999"), details_target(603) })
            expected.push_back(target);
        EXPECT_EQ(targets, expected);
    }
}

// After three lookups in a row end without any reply, the remaining files are not looked up at
// all: only three searches are recorded and all six files get the local preview.
TEST(PreviewRenamesTmdb, AfterThreeLookupsInARowWithoutAnyReplyTheCallAsksNoMore)
{
    FakeTmdb tmdb;
    tmdb.stall("/3/search/movie");
    std::vector<std::string> const paths = { "/m/Heat.1995.mkv", "/m/The.Matrix.1999.mkv", "/m/Alien.1979.mkv",
        "/m/Ronin.1998.mkv", "/m/Brazil.1985.mkv", "/m/Fargo.1996.mkv" };
    auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb), paths, {}, "{title} ({year})", KEY));

    ASSERT_EQ(previews.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(previews[i], local_preview(paths[i])) << paths[i];
    EXPECT_EQ(targets_of(tmdb), (std::vector<std::string> { search_target("Heat", "1995"), search_target("The+Matrix", "1999"),
                                    search_target("Alien", "1979") }));
}

// A reply that arrives late still counts as a reply, so the limit of three lookups without reply
// is never reached and every file sends its first search. Only the presence of each first search
// is checked, not the order or the other requests.
TEST(PreviewRenamesTmdb, AServerThatAnswersLateIsStillAskedForEveryFile)
{
    FakeTmdb tmdb;
    // Each search is answered within the file's limit, and its details then run out of time.
    tmdb.set_latency(4s);
    std::vector<std::string> const paths = { "/m/Heat.1995.mkv", "/m/The.Matrix.1999.mkv", "/m/Alien.1979.mkv", "/m/Ronin.1998.mkv" };
    auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb), paths, {}, "{title} ({year})", KEY));

    ASSERT_EQ(previews.size(), paths.size());
    auto const targets = targets_of(tmdb);
    for (auto const& first_search : { search_target("Heat", "1995"), search_target("The+Matrix", "1999"), search_target("Alien", "1979"),
             search_target("Ronin", "1998") })
        EXPECT_NE(std::find(targets.begin(), targets.end(), first_search), targets.end()) << first_search;
}

// A corrections database in a fresh folder, holding `corrections` (raw stem, movie id).
std::filesystem::path corrections_in(TempFolder const& folder, std::vector<std::pair<std::string, std::uint64_t>> const& corrections)
{
    std::filesystem::path const db = folder.at("corrections.db");
    for (auto const& [stem, id] : corrections)
        EXPECT_TRUE(save_correction(db, stem, id).ok());
    return db;
}

// A file with a correction skips searching: its chosen movie's details are fetched directly and
// give the title, year and metadata, with confidence 100. The year comes from the details, 2003
// for a file that says 2002, while the clean query still comes from the local parse.
TEST(PreviewRenamesTmdb, AMovieChosenByHandGivesTheNameYearAndMetadataFromItsDetails)
{
    FakeTmdb tmdb;
    TempFolder folder("tarnwick-chosen");
    auto const db = corrections_in(folder, { { "The.Lord.of.the.Rings.2002.EXTENDED", 122 }, { "1917 (2019) [BluRay]", 530915 } });
    std::vector<std::string> const paths = { "/m/The.Lord.of.the.Rings.2002.EXTENDED.mkv", "/m/1917 (2019) [BluRay].mkv", "/m/Heat.1995.mkv" };
    auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb), paths, {}, "{title} ({year})", KEY, db));

    ASSERT_EQ(previews.size(), 3u);
    RenamePreview const& king = previews[0];
    EXPECT_EQ(king.tmdb_id, 122u);
    EXPECT_EQ(king.detected_year, "2003");
    EXPECT_EQ(king.confidence, 100);
    EXPECT_EQ(king.suggested_name, apply_naming_pattern("{title} ({year})", "The Lord of the Rings: The Return of the King", "2003", "mkv"));
    ASSERT_TRUE(king.nfo_meta.has_value());
    EXPECT_EQ(king.nfo_meta->title, "The Lord of the Rings: The Return of the King");
    EXPECT_EQ(king.nfo_meta->tmdb_id, 122u);
    EXPECT_FALSE(king.nfo_meta->director.empty());
    EXPECT_EQ(king.clean_query, local_preview(paths[0]).clean_query);
    EXPECT_EQ(previews[1].suggested_name, "1917 (2019).mkv");
    EXPECT_EQ(previews[1].tmdb_id, 530915u);
    EXPECT_EQ(previews[1].confidence, 100);
    // A file without a correction is looked up as before.
    EXPECT_EQ(previews[2].nfo_meta, heat_meta(tmdb.image_base()));
    EXPECT_EQ(targets_of(tmdb), (std::vector<std::string> { details_target(122), details_target(530915), search_target("Heat", "1995"),
                                    details_target(949) }));
}

// When the chosen movie's details are refused, the file falls back to the usual search and gets
// the same result as without a correction; the first request shows the chosen id was tried.
TEST(PreviewRenamesTmdb, AChosenMovieWhoseDetailsFailOrAStoreThatCannotBeReadGivesTheUsualLookup)
{
    std::string const path = "/m/Heat.1995.mkv";
    {
        SCOPED_TRACE("details refused");
        FakeTmdb tmdb;
        tmdb.answer("/3/movie/603", { 404, R"({"success":false,"status_code":34})" });
        TempFolder folder("tarnwick-chosen-refused");
        auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb), { path }, {}, "{title} ({year})", KEY,
            corrections_in(folder, { { "Heat.1995", 603 } })));
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(previews[0].nfo_meta, heat_meta(tmdb.image_base()));
        EXPECT_EQ(targets_of(tmdb).front(), details_target(603));
    }
    struct Row {
        std::string name;
        std::function<std::filesystem::path(TempFolder const&)> make;
    };
    std::vector<Row> const rows = {
        { "no database", [](TempFolder const& folder) { return folder.at("missing") + "/corrections.db"; } },
        { "not a database",
            [](TempFolder const& folder) {
                std::ofstream(folder.at("corrections.db")) << "not a database at all, but long enough to be read as a header.";
                return std::filesystem::path(folder.at("corrections.db"));
            } },
        { "no table",
            [](TempFolder const& folder) {
                std::filesystem::path const db = folder.at("corrections.db");
                std::ofstream(db) << "";
                return db;
            } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTmdb tmdb;
        TempFolder folder("tarnwick-chosen-unread");
        auto const db = row.make(folder);
        auto const previews = wait(preview_renames_tmdb(endpoints_of(tmdb), { path }, {}, "{title} ({year})", KEY, db));
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(previews[0].nfo_meta, heat_meta(tmdb.image_base()));
        EXPECT_FALSE(std::filesystem::exists(folder.at("missing"))) << "nothing is created";
    }
}

// The second correction is still read after the database file has been removed mid-call, which
// shows the store is opened once for the call, not once per file.
TEST(PreviewRenamesTmdb, ReadsTheCorrectionsOfACallOverOneConnection)
{
    FakeTmdb tmdb;
    TempFolder folder("tarnwick-chosen-once");
    auto const db = corrections_in(folder, { { "Heat.1995", 949 }, { "The.Matrix.1999", 603 } });
    // The delay keeps the call busy on the first file while the file is removed.
    tmdb.delay("/3/movie/949", 1s);
    auto running = std::async(std::launch::async, [&] {
        return wait(preview_renames_tmdb(endpoints_of(tmdb), { "/m/Heat.1995.mkv", "/m/The.Matrix.1999.mkv" }, {}, "{title} ({year})", KEY, db));
    });
    // The call has read its first correction; the database goes before the second file is read.
    ASSERT_TRUE(tmdb.wait_for_requests(1, 30s));
    std::filesystem::remove(db);
    auto const previews = running.get();
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[1].tmdb_id, 603u);
    EXPECT_EQ(previews[1].confidence, 100);
    EXPECT_EQ(targets_of(tmdb), (std::vector<std::string> { details_target(949), details_target(603) }));
}

// Another program's hold on the corrections database, which keeps every new reader out until released.
class StoreLock {
public:
    enum class Kind {
        Exclusive,
        // A writer whose commit found a reader and now waits for it to go.
        PendingWriter,
    };

    // The writer connection opens here, so it exists before the lock is taken.
    StoreLock(std::filesystem::path const& db, Kind kind) : m_db(db), m_kind(kind), m_writer(db) { }

    // For Exclusive, one exclusive transaction keeps all readers out. For PendingWriter, a reader
    // holds its read while the writer's commit fails with "database is locked"; the writer's
    // transaction stays open, and after the reader ends, new readers are kept out. The last check
    // confirms a fresh reader is refused in both cases.
    void take()
    {
        if (m_kind == Kind::Exclusive) {
            m_writer.exec("BEGIN EXCLUSIVE");
        } else {
            RawDb reader(m_db);
            reader.exec("BEGIN; SELECT count(*) FROM corrections");
            m_writer.exec("BEGIN IMMEDIATE; INSERT INTO corrections VALUES ('Another.Film.2000', 1)");
            EXPECT_EQ(m_writer.run("COMMIT"), "database is locked");
            reader.exec("COMMIT");
        }
        EXPECT_EQ(RawDb(m_db).run("SELECT count(*) FROM corrections"), "database is locked");
    }

    // Rolling back ends either kind of hold and discards the pending insert.
    void release() { m_writer.exec("ROLLBACK"); }

private:
    std::filesystem::path m_db;
    Kind m_kind;
    RawDb m_writer;
};

// The first search is held so the call stops on its first file, which has no correction, while the
// lock changes. If the store is locked during the call, the Matrix file's correction cannot be
// read and it is looked up normally (603); if the lock is given up during the call, its correction
// 122 is read. The other files give their usual ids either way.
TEST(PreviewRenamesTmdb, AStoreThatAnotherProgramHoldsLockedCostsNoMatch)
{
    struct Row {
        std::string name;
        StoreLock::Kind kind;
        // Locked when the call opens the store and released while its first file waits; otherwise taken then.
        bool locked_at_open;
        std::uint64_t matrix_id;
    };
    std::vector<Row> const rows = {
        // The file whose choice cannot be read is looked up as if it had none, and so are those after it.
        { "exclusive transaction taken during the call", StoreLock::Kind::Exclusive, false, 603 },
        { "waiting writer taken during the call", StoreLock::Kind::PendingWriter, false, 603 },
        // The files after the lock is gone read their choices.
        { "exclusive transaction given up during the call", StoreLock::Kind::Exclusive, true, 122 },
    };
    std::vector<std::string> const paths = { "/m/Heat.1995.mkv", "/m/The.Matrix.1999.mkv", "/m/Rocky.II.1979.mkv",
        "/m/Salt.Marsh.2011.mkv", "/m/The.Lord.of.the.Rings.2001.mkv" };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTmdb tmdb;
        TempFolder folder("tarnwick-chosen-locked");
        auto const db = corrections_in(folder, { { "The.Matrix.1999", 122 } });
        StoreLock lock(db, row.kind);
        if (row.locked_at_open)
            lock.take();
        std::string const first_search = search_target("Heat", "1995");
        // Held until released below; the wait then confirms the call has read the first file's
        // correction and reached the fake.
        tmdb.hold(first_search);
        auto running = std::async(std::launch::async,
            [&] { return wait(preview_renames_tmdb(endpoints_of(tmdb), paths, {}, "{title} ({year})", KEY, db)); });
        // The first file has been through the store and waits at the fake.
        EXPECT_TRUE(tmdb.wait_for_requests(1, 30s));
        if (row.locked_at_open)
            lock.release();
        else
            lock.take();
        tmdb.release(first_search);
        auto const previews = running.get();
        // A lock taken during the call is released only after the call, so it covers every later
        // file.
        if (!row.locked_at_open)
            lock.release();

        std::vector<std::optional<std::uint64_t>> ids;
        for (auto const& preview : previews)
            ids.push_back(preview.tmdb_id);
        EXPECT_EQ(ids, (std::vector<std::optional<std::uint64_t>> { 949, row.matrix_id, 1367, 990003, 120 }));
    }
}

// Nothing at all is written to stdout or stderr, so the key cannot appear there, for an
// unreachable server and for a fake that refuses the key or closes the images route.
TEST(TmdbModule, NeverWritesTheKeyOut)
{
    std::string const key = "s3cr3t-tmdb-key";
    FakeTmdb tmdb;
    Endpoints const unreachable = unreachable_endpoints();
    tmdb.answer("/3/search/movie", FakeTmdb::invalid_key());
    tmdb.close("/3/movie/42/images");
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    for (auto const& endpoints : { unreachable, endpoints_of(tmdb) }) {
        EXPECT_TRUE(wait(tmdb_search(endpoints, key, "Heat", "1995")).empty());
        EXPECT_EQ(wait(tmdb_images(endpoints, key, 40, 42)), TmdbImages {});
        EXPECT_EQ(wait(preview_renames_tmdb(endpoints, { "/m/Heat.1995.mkv" }, {}, "{title} ({year})", key)),
            (std::vector<RenamePreview> { local_preview("/m/Heat.1995.mkv") }));
    }
    std::string const written = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.find(key), std::string::npos) << written;
    EXPECT_EQ(written, "");
}

// One call through the dispatcher, answered from a worker thread for these asynchronous commands.
call::Reply invoke(call::TestApp& app, std::string command, std::string arguments)
{
    // The reply arrives on a worker thread; the shared box outlives this call's stack for as long
    // as that thread holds it.
    auto box = std::make_shared<call::ReplyBox>();
    EXPECT_TRUE(handle_invoke(call::make_request(std::move(command), call::json_payload(std::move(arguments)), app, box)));
    auto const reply = box->wait(30s);
    EXPECT_TRUE(reply.has_value());
    // A missing reply is already recorded as a failure; the default reply keeps the test going.
    return reply.value_or(call::Reply {});
}

// Members are built in declared order: the temporary home, then the fake, then the app. The
// constructor body can therefore read the fake's bases and point the app's TMDB endpoints at it.
class TmdbCommands : public ::testing::Test {
protected:
    TmdbCommands()
    {
        app.set_overrides({ { "tmdb-api-base", tmdb.api_base() }, { "tmdb-image-base", tmdb.image_base() } });
    }

    // Stores the key and image limit through the app, as the commands read them; a failed save
    // stops only this helper, not the calling test.
    void store_settings(std::string const& key, std::uint32_t image_limit)
    {
        AppSettings settings;
        settings.tmdb_api_key = key;
        settings.tmdb_image_limit = image_limit;
        ASSERT_TRUE(save_settings(app, settings).ok());
    }

    call::TemporaryHome home;
    FakeTmdb tmdb;
    call::TestApp app;
};

// With no stored key the command returns "[]" and sends nothing. A null year counts as absent
// while "" is sent as an empty year, and a blank query sends nothing. A missing or wrongly typed
// argument is refused with a message naming it.
TEST_F(TmdbCommands, SearchReadsItsArgumentsAndTheStoredKey)
{
    EXPECT_EQ(invoke(app, "tmdb_search", R"({"query":"Heat"})").json, "[]");
    EXPECT_EQ(tmdb.request_count(), 0u);

    store_settings(KEY, 40);
    struct Row {
        std::string arguments;
        bool ok;
        std::string json;
        std::optional<std::string> target;
    };
    std::vector<Row> const rows = {
        { R"({"query":"Heat"})", true, R"([{"id":949,"title":"Heat","year":"1995","rating":7.9}])", search_target("Heat") },
        { R"({"query":"Heat","year":null})", true, R"([{"id":949,"title":"Heat","year":"1995","rating":7.9}])", search_target("Heat") },
        { R"({"query":"Heat","year":""})", true, R"([{"id":949,"title":"Heat","year":"1995","rating":7.9}])", search_target("Heat", "") },
        { R"({"query":"Heat","year":"1996"})", true, "[]", search_target("Heat", "1996") },
        { R"({"query":"  "})", true, "[]", std::nullopt },
        { "{}", false, call::rejection("invalid args `query` for command `tmdb_search`: command tmdb_search missing required key query"),
            std::nullopt },
        { R"({"query":5})", false, call::rejection("invalid args `query` for command `tmdb_search`: invalid type: integer `5`, expected a string"),
            std::nullopt },
        { R"({"query":"Heat","year":1995})", false,
            call::rejection("invalid args `year` for command `tmdb_search`: invalid type: integer `1995`, expected a string"), std::nullopt },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.arguments);
        // The record is cleared per row so each row's one target, or none, is checked alone.
        tmdb.clear();
        auto const reply = invoke(app, "tmdb_search", row.arguments);
        EXPECT_EQ(reply.ok, row.ok);
        EXPECT_EQ(reply.json, row.json);
        EXPECT_EQ(targets_of(tmdb), row.target ? std::vector<std::string> { *row.target } : std::vector<std::string> {});
    }
}

// With no stored key the request still goes out with an empty key and gives two empty lists. With
// a stored limit of 1 the reply holds only the top-ranked poster and backdrop. The movie id must
// be a non-negative whole number, not a fraction or text.
TEST_F(TmdbCommands, ImagesUseTheStoredKeyAndLimit)
{
    std::string const base = tmdb.image_base();
    EXPECT_EQ(invoke(app, "tmdb_images", R"({"movieId":949})").json, R"({"posters":[],"backdrops":[]})");
    EXPECT_EQ(targets_of(tmdb), (std::vector<std::string> { "/3/movie/949/images?api_key=" }));

    store_settings(KEY, 1);
    auto const reply = invoke(app, "tmdb_images", R"({"movieId":949})");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, R"({"posters":[")" + base + R"(/w500/umSVjVdbVwtx5ryCA2QXL44Durm.jpg"],"backdrops":[")" + base
            + R"(/w780/fbDbDNBJTbQNuSvmtHhT3FzhHb8.jpg"]})");

    struct Row {
        std::string arguments;
        std::string rejection;
    };
    std::vector<Row> const rows = {
        { "{}", "invalid args `movieId` for command `tmdb_images`: command tmdb_images missing required key movieId" },
        { R"({"movieId":-1})", "invalid args `movieId` for command `tmdb_images`: invalid value: integer `-1`, expected u64" },
        { R"({"movieId":1.5})", "invalid args `movieId` for command `tmdb_images`: invalid type: floating point `1.5`, expected u64" },
        { R"({"movieId":"949"})", R"(invalid args `movieId` for command `tmdb_images`: invalid type: string "949", expected u64)" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto const rejected = invoke(app, "tmdb_images", row.arguments);
        EXPECT_FALSE(rejected.ok);
        EXPECT_EQ(rejected.json, call::rejection(row.rejection));
    }
}

// The key comes from the call's tmdbApiKey argument; the stored key is never sent. All four
// arguments are required and a null key is refused. README gives no preview, so the reply holds
// only the Heat file.
TEST_F(TmdbCommands, PreviewReadsItsFourArgumentsInOrderAndTakesTheKeyFromTheCall)
{
    store_settings("stored-key-is-not-used", 40);
    auto const reply = invoke(app, "preview_renames_tmdb",
        R"json({"paths":["/m/Heat.1995.mkv","/m/README"],"learnedFilters":[],"pattern":"{title} ({year})","tmdbApiKey":"k"})json");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, json::to_json(std::vector<RenamePreview> {
                              { "/m/Heat.1995.mkv", "Heat.1995.mkv", "Heat (1995).mkv", "Heat", "1995", 949, 100, heat_meta(tmdb.image_base()) } }));
    EXPECT_EQ(targets_of(tmdb), (std::vector<std::string> { search_target("Heat", "1995"), details_target(949) }));

    struct Row {
        std::string arguments;
        std::string rejection;
    };
    std::vector<Row> const rows = {
        { R"({"learnedFilters":[],"pattern":"","tmdbApiKey":"k"})",
            "invalid args `paths` for command `preview_renames_tmdb`: command preview_renames_tmdb missing required key paths" },
        { R"({"paths":[],"pattern":"","tmdbApiKey":"k"})",
            "invalid args `learnedFilters` for command `preview_renames_tmdb`: command preview_renames_tmdb missing required key learnedFilters" },
        { R"({"paths":[],"learnedFilters":[],"tmdbApiKey":"k"})",
            "invalid args `pattern` for command `preview_renames_tmdb`: command preview_renames_tmdb missing required key pattern" },
        { R"({"paths":[],"learnedFilters":[],"pattern":""})",
            "invalid args `tmdbApiKey` for command `preview_renames_tmdb`: command preview_renames_tmdb missing required key tmdbApiKey" },
        { R"({"paths":[],"learnedFilters":[],"pattern":"","tmdbApiKey":null})",
            "invalid args `tmdbApiKey` for command `preview_renames_tmdb`: invalid type: null, expected a string" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto const rejected = invoke(app, "preview_renames_tmdb", row.arguments);
        EXPECT_FALSE(rejected.ok);
        EXPECT_EQ(rejected.json, call::rejection(row.rejection));
    }
}

}
