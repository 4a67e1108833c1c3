// Calls that wait on a TMDB server that never answers, through the test twin: how long a rename_files takes
// to answer behind 1,000 of them (beside the same call with none waiting), and how far past its own limit
// (10 s for a search, 8 s for images) each stalled call is answered, timed from the moment it is sent; then
// the same number of requests straight on the I/O loop in this process.
#include "../tests/fakes/silent_server.h"
#include "../tests/support/harness.h"
#include "../tests/support/process_status.h"
#include "support/http_client.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t STALLED_CALLS = 1000;
constexpr std::size_t RENAMED_FILES = 10;
// The limit of each request straight on the loop.
constexpr auto LIMIT = 3s;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Renames RENAMED_FILES files of a fresh folder and back; the time of the first call.
double time_rename(tarnwick::test::Harness& harness, std::filesystem::path const& folder)
{
    std::string jobs = "[";
    for (std::size_t i = 0; i < RENAMED_FILES; ++i) {
        std::string const name = "film" + std::to_string(i) + ".mkv";
        std::ofstream(folder / name) << "x";
        jobs += (i == 0 ? "" : ",") + std::string(R"({"source_path":")") + (folder / name).string() + R"(","target_name":"Film )"
            + std::to_string(i) + R"(.mkv"})";
    }
    jobs += "]";
    auto const start = Clock::now();
    auto const answer = harness.invoke("rename_files", R"({"batch":false,"jobs":)" + jobs + "}");
    double const elapsed = milliseconds(Clock::now() - start);
    if (!answer.ok)
        std::fprintf(stderr, "rename_files failed: %s\n", answer.value.dump().c_str());
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
    return elapsed;
}

void stalled_calls(benchmark::State& state)
{
    tarnwick::fakes::SilentServer silent;
    tarnwick::test::Harness harness({ "--tmdb-api-base", silent.url() + "/3", "--tmdb-image-base", silent.url() + "/t/p" });
    auto settings = harness.invoke("get_settings").value;
    settings["tmdb_api_key"] = "k";
    harness.invoke("save_settings", nlohmann::json { { "settings", settings } }.dump());
    std::filesystem::path const folder = harness.home() / "films";
    std::filesystem::create_directories(folder);

    // The first rename starts the runtime's workers; the floor is a later one.
    time_rename(harness, folder);
    for (auto _ : state) {
        double const alone_ms = time_rename(harness, folder);
        // The calls leave from one loop in this process, each over a connection of its own, so the figure is
        // the harness's and not that of a thousand sending threads.
        tarnwick::QueueExecutor executor;
        std::vector<tarnwick::http::HttpClient> senders;
        for (std::size_t i = 0; i < STALLED_CALLS; ++i)
            senders.push_back(std::move(tarnwick::http::HttpClient::create(tarnwick::http::ProxyUse::Never).value()));
        std::vector<double> past_limit_ms(STALLED_CALLS);
        std::size_t ended = 0;
        auto const sent_at = Clock::now();
        for (std::size_t i = 0; i < STALLED_CALLS; ++i) {
            bool const search = i % 2 == 0;
            auto const limit = search ? 10s : 8s;
            std::string const call = search ? R"({"cmd":"tmdb_search","args":{"query":"Heat"}})" : R"({"cmd":"tmdb_images","args":{"movieId":949}})";
            auto const start = Clock::now();
            tarnwick::start_detached(senders[i].post_async(harness.url() + "/invoke", { "application/json", call }, { 60s },
                                         { { "Tarnwick-Key", harness.header_key() } }),
                executor, [&past_limit_ms, &ended, i, start, limit](base::Result<tarnwick::http::Reply> reply) {
                    if (!reply.ok() || reply.value().status != 200)
                        std::fprintf(stderr, "a stalled call failed\n");
                    past_limit_ms[i] = milliseconds(Clock::now() - start - limit);
                    ++ended;
                });
        }
        // Reading the socket table costs milliseconds with thousands of sockets: it is read seldom.
        for (int tries = 0; tarnwick::test::connections_to(silent.port()) < STALLED_CALLS && tries < 70; ++tries)
            std::this_thread::sleep_for(100ms);
        double const intake_ms = milliseconds(Clock::now() - sent_at);
        std::size_t const waiting = tarnwick::test::connections_to(silent.port());
        std::size_t const threads = tarnwick::test::thread_count(harness.pid());
        double const behind_ms = time_rename(harness, folder);
        while (ended < STALLED_CALLS)
            executor.run_one();
        std::sort(past_limit_ms.begin(), past_limit_ms.end());
        state.SetIterationTime(behind_ms / 1000.0);
        state.counters["waiting_calls"] = static_cast<double>(waiting);
        state.counters["harness_threads"] = static_cast<double>(threads);
        state.counters["all_waiting_after_ms"] = intake_ms;
        state.counters["rename_alone_ms"] = alone_ms;
        state.counters["rename_behind_ms"] = behind_ms;
        state.counters["past_limit_median_ms"] = past_limit_ms[past_limit_ms.size() / 2];
        state.counters["past_limit_latest_ms"] = past_limit_ms.back();
        std::printf("rename_files behind %zu stalled calls: %.2f ms, floor (the same call alone): %.2f ms, ratio %.2fx; "
                    "latest stalled call %.1f ms past its limit (goal < 100 ms), median %.1f ms; harness threads %zu; "
                    "all waiting on the silent server %.0f ms after the first was sent (read every 100 ms)\n",
            waiting, behind_ms, alone_ms, behind_ms / alone_ms, past_limit_ms.back(), past_limit_ms[past_limit_ms.size() / 2], threads, intake_ms);
    }
}

// The same 1,000 requests in this process, straight on the I/O loop without the test twin: how far past its
// limit the loop itself ends them.
void stalled_requests_on_the_loop(benchmark::State& state)
{
    tarnwick::fakes::SilentServer silent;
    for (auto _ : state) {
        tarnwick::QueueExecutor executor;
        std::vector<tarnwick::http::HttpClient> clients;
        for (std::size_t i = 0; i < STALLED_CALLS; ++i)
            clients.push_back(std::move(tarnwick::http::HttpClient::create().value()));
        std::vector<double> past_limit_ms(STALLED_CALLS);
        std::size_t ended = 0;
        for (std::size_t i = 0; i < STALLED_CALLS; ++i) {
            auto const start = Clock::now();
            tarnwick::start_detached(clients[i].get_async(silent.url() + "/search", {}, { LIMIT }), executor,
                [&past_limit_ms, &ended, i, start](base::Result<tarnwick::http::Reply>) {
                    past_limit_ms[i] = milliseconds(Clock::now() - start - LIMIT);
                    ++ended;
                });
        }
        while (ended < STALLED_CALLS)
            executor.run_one();
        std::sort(past_limit_ms.begin(), past_limit_ms.end());
        state.SetIterationTime(past_limit_ms.back() / 1000.0);
        state.counters["past_limit_median_ms"] = past_limit_ms[past_limit_ms.size() / 2];
        state.counters["past_limit_latest_ms"] = past_limit_ms.back();
        std::printf("%zu requests on the I/O loop: the latest ended %.1f ms past its limit, median %.1f ms\n", STALLED_CALLS,
            past_limit_ms.back(), past_limit_ms[past_limit_ms.size() / 2]);
    }
}

}

BENCHMARK(stalled_calls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(stalled_requests_on_the_loop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
