// The test twin's end with calls in flight: calls waiting on TMDB, calls whose requests are being answered,
// and lookups whose limits fall due, all while the process exits.
#include "fakes/fake_tmdb.h"
#include "support/harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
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

constexpr char STALLED_SEARCH[] = "/3/search/movie?api_key=k&query=Stalled&page=1&language=en&year=1999";

Json preview_call(std::vector<std::string> const& paths)
{
    return { { "paths", paths }, { "learnedFilters", Json::array() }, { "pattern", "{title} ({year})" }, { "tmdbApiKey", "k" } };
}

// Each of `count` calls on a thread of its own; a call the ending harness cuts off fails in its future.
void call_many(Harness& harness, std::vector<std::future<test::Answer>>& calls, std::size_t count, std::string const& command,
    std::string const& args)
{
    for (std::size_t i = 0; i < count; ++i)
        calls.push_back(std::async(std::launch::async, [&harness, command, args] { return harness.invoke(command, args); }));
}

// Waits until the fake has been sent `count` stalled searches; false after a minute.
bool wait_for_stalled_searches(FakeTmdb const& tmdb, std::size_t count)
{
    for (int tries = 0; tries < 1200; ++tries) {
        auto const requests = tmdb.requests();
        if (std::count_if(requests.begin(), requests.end(), [](auto const& request) { return request.target == STALLED_SEARCH; })
            >= static_cast<std::ptrdiff_t>(count))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}

// The sanitizer build reports on standard error any touch of what the exit has already destroyed.
TEST(HarnessExit, EndsAtOnceWithStatusZeroWhateverIsInFlight)
{
    FakeTmdb tmdb;
    tmdb.stall(STALLED_SEARCH);
    tmdb.stall("/3/movie/7/images");
    Harness harness({ "--tmdb-api-base", tmdb.api_base(), "--tmdb-image-base", tmdb.image_base() }, {}, {},
        test::ErrorOutput::Captured);
    Json settings = harness.invoke("get_settings").value;
    settings["tmdb_api_key"] = "k";
    ASSERT_TRUE(harness.invoke("save_settings", Json { { "settings", settings } }.dump()).ok);

    // Previews whose every file waits out its limit, and previews whose many files are answered one
    // after another, so that replies and limits keep ending requests while the process exits.
    std::vector<std::string> const stalled_files(20, "/films/Stalled.1999.mkv");
    std::vector<std::string> answered_files;
    for (int i = 0; i < 3000; ++i)
        answered_files.push_back("/films/Film Number " + std::to_string(i) + ".mkv");
    std::vector<std::future<test::Answer>> calls;
    // The fake holds a thread for each waiting connection, of its 64.
    call_many(harness, calls, 20, "tmdb_search", R"({"query":"Stalled","year":"1999"})");
    call_many(harness, calls, 10, "tmdb_images", R"({"movieId":7})");
    call_many(harness, calls, 5, "preview_renames_tmdb", preview_call(stalled_files).dump());
    call_many(harness, calls, 20, "preview_renames_tmdb", preview_call(answered_files).dump());
    // The stalled previews ask again once their first file's limit has run out: from then on limits fall
    // due while the other previews' requests are answered.
    ASSERT_TRUE(wait_for_stalled_searches(tmdb, 20 + 5 + 1)) << "no stalled preview went on to its next file";

    harness.close_input();
    std::string const output = harness.read_output(60s);
    int const status = harness.wait_for_end(60s);

    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    for (auto& call : calls)
        call.wait();
}

}
