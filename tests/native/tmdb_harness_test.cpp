// The TMDB commands through the test twin's POST /invoke, aimed at the fake TMDB by its endpoint options.
#include "fakes/fake_tmdb.h"
#include "fakes/silent_server.h"
#include "support/harness.h"
#include "support/process_status.h"
#include "support/http_client.h"
#include "support/raw_db.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

namespace {

using namespace std::chrono_literals;
using fakes::FakeTmdb;
using test::Harness;
using Json = nlohmann::json;

std::vector<std::string> endpoint_options(FakeTmdb const& tmdb)
{
    return { "--tmdb-api-base", tmdb.api_base(), "--tmdb-image-base", tmdb.image_base() };
}

void store_key(Harness& harness, std::string const& key)
{
    Json settings = harness.invoke("get_settings").value;
    settings["tmdb_api_key"] = key;
    auto const saved = harness.invoke("save_settings", Json { { "settings", settings } }.dump());
    ASSERT_TRUE(saved.ok) << saved.value.dump();
}

TEST(TmdbThroughHarness, TheScanPathWithAStoredKeyPreviewsFromTmdb)
{
    FakeTmdb tmdb;
    Harness harness(endpoint_options(tmdb));
    testing::TempFolder folder("tarnwick-tmdb-scan");
    std::ofstream(folder.at("Heat.1995.1080p.mkv")) << "x";
    std::ofstream(folder.at("Unknown.Film.2004.mkv")) << "x";
    store_key(harness, "k");

    // As the page does it: the settings, the folder, the active filters, then the TMDB previews.
    Json const settings = harness.invoke("get_settings").value;
    auto const files = harness.invoke("scan_folder", Json { { "path", folder.path() } }.dump());
    auto const filters = harness.invoke("get_active_filters");
    ASSERT_TRUE(files.ok && filters.ok);
    Json paths = Json::array();
    for (auto const& file : files.value)
        paths.push_back(file["path"]);
    auto const previews = harness.invoke("preview_renames_tmdb",
        Json { { "paths", paths }, { "learnedFilters", filters.value }, { "pattern", settings["naming_pattern"] },
            { "tmdbApiKey", settings["tmdb_api_key"] } }
            .dump());
    ASSERT_TRUE(previews.ok) << previews.value.dump();
    ASSERT_EQ(previews.value.size(), 2u);

    Json const& heat = previews.value[0];
    EXPECT_EQ(heat["suggested_name"], "Heat (1995).mkv");
    EXPECT_EQ(heat["tmdb_id"], 949);
    EXPECT_EQ(heat["confidence"], 100);
    EXPECT_EQ(heat["nfo_meta"]["director"], "Michael Mann");
    std::string const poster = heat["nfo_meta"]["poster_url"];
    EXPECT_EQ(poster, tmdb.image_base() + "/w500/umSVjVdbVwtx5ryCA2QXL44Durm.jpg");
    Json const& unknown = previews.value[1];
    EXPECT_EQ(unknown["suggested_name"], "Unknown Film (2004).mkv");
    EXPECT_TRUE(unknown["tmdb_id"].is_null());
    EXPECT_TRUE(unknown["nfo_meta"].is_null());

    // The page loads the poster from the address it was given.
    auto client = http::HttpClient::create();
    auto const image = client.value().get(poster, {}, { 10s });
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image.value().status, 200);
    EXPECT_EQ(image.value().header("content-type"), "image/jpeg");
}

TEST(TmdbThroughHarness, SearchAndImagesTakeTheStoredKey)
{
    FakeTmdb tmdb;
    Harness harness(endpoint_options(tmdb));
    auto const keyless = harness.invoke("tmdb_search", R"({"query":"Heat"})");
    EXPECT_TRUE(keyless.ok);
    EXPECT_EQ(keyless.value, Json::array());
    EXPECT_EQ(tmdb.request_count(), 0u);

    store_key(harness, "k");
    auto const hits = harness.invoke("tmdb_search", R"({"query":"Lord of the Rings","year":"2003"})");
    EXPECT_TRUE(hits.ok);
    EXPECT_EQ(hits.value, Json::parse(R"([{"id":122,"title":"The Lord of the Rings: The Return of the King","year":"2003","rating":8.5}])"))
        << hits.value.dump();
    auto const images = harness.invoke("tmdb_images", R"({"movieId":120})");
    EXPECT_TRUE(images.ok);
    EXPECT_EQ(images.value["posters"].size(), 1u);
    EXPECT_EQ(images.value["backdrops"][0].get<std::string>().rfind(tmdb.image_base() + "/w780/", 0), 0u);
    EXPECT_EQ(tmdb.requests().front().target, "/3/search/movie?api_key=k&query=Lord+of+the+Rings&page=1&language=en&year=2003");
}

TEST(TmdbThroughHarness, AChoiceSavedWhileAPreviewWaitsOnAChosenMovieIsStoredAtOnce)
{
    FakeTmdb tmdb;
    tmdb.stall("/3/movie/949");
    Harness harness(endpoint_options(tmdb));
    store_key(harness, "k");
    auto const first = harness.invoke("save_correction", R"({"rawStem":"Heat.1995","tmdbId":949})");
    ASSERT_TRUE(first.ok) << first.value.dump();
    auto preview = std::async(std::launch::async, [&] {
        return harness.invoke("preview_renames_tmdb",
            R"json({"paths":["/m/Heat.1995.mkv","/m/The.Matrix.1999.mkv"],"learnedFilters":[],"pattern":"{title} ({year})","tmdbApiKey":"k"})json");
    });
    // The preview waits on the details of the movie chosen for Heat, which never come.
    ASSERT_TRUE(tmdb.wait_for_requests(1, 30s));

    // Another program that never waits for a lock writes to the store, and so does the page's next save.
    testing::RawDb other(harness.home() / ".local/share/tarnwick/corrections.db");
    EXPECT_EQ(other.run("BEGIN IMMEDIATE; INSERT INTO corrections VALUES ('Another.Film.2000', 1); COMMIT"), std::nullopt);
    auto const saved = harness.invoke("save_correction", R"({"rawStem":"The.Matrix.1999","tmdbId":122})");
    EXPECT_TRUE(saved.ok) << saved.value.dump();
    EXPECT_EQ(other.column("SELECT tmdb_id FROM corrections WHERE raw_stem = ?1", "The.Matrix.1999"), std::vector<std::string> { "122" });

    auto const previews = preview.get();
    ASSERT_TRUE(previews.ok) << previews.value.dump();
    ASSERT_EQ(previews.value.size(), 2u);
    EXPECT_TRUE(previews.value[0]["tmdb_id"].is_null());
    // The later file reads the choice saved while the first one waited.
    EXPECT_EQ(previews.value[1]["tmdb_id"], 122);
    EXPECT_EQ(previews.value[1]["confidence"], 100);
}

TEST(TmdbThroughHarness, CallsStalledAtTheFakeDoNotDelayARenameFilesCall)
{
    FakeTmdb tmdb;
    tmdb.stall("/3/movie/1/images");
    Harness harness(endpoint_options(tmdb));
    testing::TempFolder folder("tarnwick-tmdb-rename");
    std::ofstream(folder.at("a.mkv")) << "x";

    // At least as many stalled calls as the runtime starts workers with.
    std::size_t const stalled = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::future<test::Answer>> calls;
    for (std::size_t i = 0; i < stalled; ++i)
        calls.push_back(std::async(std::launch::async, [&] { return harness.invoke("tmdb_images", R"({"movieId":1})"); }));
    ASSERT_TRUE(tmdb.wait_for_requests(stalled, 30s));

    auto const renamed = harness.invoke("rename_files",
        Json { { "jobs", Json::array({ { { "source_path", folder.at("a.mkv") }, { "target_name", "b.mkv" } } }) }, { "batch", false } }.dump());
    ASSERT_TRUE(renamed.ok) << renamed.value.dump();
    EXPECT_EQ(renamed.value[0]["success"], true);
    // Every stalled call is still waiting for its images.
    for (auto& call : calls)
        EXPECT_EQ(call.wait_for(0s), std::future_status::timeout);

    for (auto& call : calls) {
        auto const answer = call.get();
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, Json::parse(R"({"posters":[],"backdrops":[]})"));
    }
}



TEST(TmdbThroughHarness, HundredsOfCallsWaitingOnASilentServerHoldNoThreadAndDelayNothing)
{
    constexpr std::size_t STALLED_SEARCHES = 300;
    constexpr std::size_t STALLED_IMAGES = 300;
    // The harness's threads with every call outstanding: its event loop, its HTTP server, the runtime's workers
    // (at most 64), the I/O loop and the few helpers of the shell, whatever the number of calls.
    constexpr std::size_t THREAD_BOUND = 100;
    fakes::SilentServer silent;
    Harness harness({ "--tmdb-api-base", silent.url() + "/3", "--tmdb-image-base", silent.url() + "/t/p" });
    store_key(harness, "k");
    testing::TempFolder folder("tarnwick-silent-rename");
    Json jobs = Json::array();
    for (int i = 0; i < 10; ++i) {
        std::ofstream(folder.at("film" + std::to_string(i) + ".mkv")) << "x";
        jobs.push_back({ { "source_path", folder.at("film" + std::to_string(i) + ".mkv") }, { "target_name", "Film " + std::to_string(i) + ".mkv" } });
    }

    std::vector<std::future<test::Answer>> searches;
    std::vector<std::future<test::Answer>> images;
    for (std::size_t i = 0; i < STALLED_SEARCHES; ++i)
        searches.push_back(std::async(std::launch::async, [&] { return harness.invoke("tmdb_search", R"({"query":"Heat"})"); }));
    for (std::size_t i = 0; i < STALLED_IMAGES; ++i)
        images.push_back(std::async(std::launch::async, [&, i] { return harness.invoke("tmdb_images", Json { { "movieId", i } }.dump()); }));
    // Every call's request has reached the silent server.
    for (int tries = 0; test::connections_to(silent.port()) < STALLED_SEARCHES + STALLED_IMAGES && tries < 600; ++tries)
        std::this_thread::sleep_for(10ms);
    // Nearly every call waits at the silent server (on a loaded machine the last few may still be on their
    // way; they wait too, only not there yet). Tests beside this one may add a refused-port probe of theirs.
    ASSERT_GE(test::connections_to(silent.port()), (STALLED_SEARCHES + STALLED_IMAGES) * 9 / 10);
    std::size_t const threads = test::thread_count(harness.pid());

    auto const renamed = harness.invoke("rename_files", Json { { "jobs", jobs }, { "batch", false } }.dump());
    auto const settings = harness.invoke("get_settings");
    std::size_t const ended = std::count_if(searches.begin(), searches.end(), [](auto& call) { return call.wait_for(0s) == std::future_status::ready; })
        + std::count_if(images.begin(), images.end(), [](auto& call) { return call.wait_for(0s) == std::future_status::ready; });
    EXPECT_EQ(ended, 0u) << "a stalled call ended before the rename and the settings were answered";
    ASSERT_TRUE(renamed.ok) << renamed.value.dump();
    for (auto const& result : renamed.value)
        EXPECT_EQ(result["success"], true) << result.dump();
    EXPECT_TRUE(settings.ok);
    EXPECT_EQ(settings.value["tmdb_api_key"], "k");
    EXPECT_LT(threads, THREAD_BOUND);

    for (auto& call : searches) {
        auto const answer = call.get();
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, Json::array());
    }
    for (auto& call : images) {
        auto const answer = call.get();
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, Json::parse(R"({"posters":[],"backdrops":[]})"));
    }
}

}

}
