// preview_renames_tmdb over 200 distinct corpus titles and 200 repeats of them (the same release name in
// another folder) against the fake TMDB answering every request after 20 ms. Each distinct title is found
// on its first query variant, so the floor is one search and one details request per distinct title:
// 2 x 20 ms x 200 = 8 s. Printed beside the time: the overhead per file above that floor, and the requests
// and connections the fake counted for one call (goal: 400 requests, none for a repeat, one connection).
// BM_BareRequests sends the same 400 requests through one HTTP client without the engine: the floor as this
// machine and the fake really give it. With the argument 1, every second distinct title has a movie chosen by
// hand in a corrections database: such a file (and its repeat, whose stem is the same) costs one details
// request instead, and the floor stays 400 requests: 8 s.
#include "corpus.h"
#include "naming/previews.h"
#include "smart_match/corrections_store.h"
#include "tmdb/preview.h"

#include "fakes/fake_tmdb.h"
#include "support/http_client.h"
#include "support/text.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarnwick::fakes::FakeTmdb;

constexpr std::size_t DISTINCT_TITLES = 200;
constexpr auto LATENCY = 20ms;
constexpr char const* KEY = "bench-key";
constexpr char const* NAMING_PATTERN = "{title} ({year})";

struct Workload {
    std::vector<std::string> paths;
    std::size_t distinct { 0 };
    std::size_t chosen { 0 };
};

// The id of the movie chosen by hand for the distinct title `id`.
constexpr std::uint64_t CHOSEN_ID_OFFSET = 1'000'000;

// Scripts the fake so that the first variant of each distinct lookup key finds a movie of its own, with
// details and credits; the repeats follow their originals.
Workload scripted_workload(FakeTmdb& tmdb, std::optional<std::filesystem::path> const& corrections_db = std::nullopt)
{
    Workload workload;
    std::set<std::string> keys;
    std::vector<std::string> repeats;
    for (auto const& name : corpus_column(CORPUS_NAME_COLUMN)) {
        if (workload.distinct == DISTINCT_TITLES)
            break;
        std::string const path = "/movies/" + name;
        auto const local = tarnwick::preview_renames({ path }, {}, NAMING_PATTERN);
        if (local.empty() || local[0].clean_query.empty() || tarnwick::text::to_lower(local[0].clean_query) == "the")
            continue;
        auto const& query = local[0].clean_query;
        auto const& year = local[0].detected_year;
        if (!keys.insert(tarnwick::lookup_key(query, year)).second)
            continue;
        std::uint64_t const id = ++workload.distinct;

        tarnwick::http::Query search { { "api_key", KEY }, { "query", query }, { "page", "1" }, { "language", "en" } };
        if (year)
            search.push_back({ "year", *year });
        nlohmann::json result { { "id", id }, { "title", query }, { "overview", "A film." }, { "vote_average", 6.5 },
            { "poster_path", "/p" + std::to_string(id) + ".jpg" } };
        if (year)
            result["release_date"] = *year + "-06-01";
        tmdb.answer("/3/search/movie?" + tarnwick::http::query_string(search), { 200, nlohmann::json { { "results", { result } } }.dump() });
        nlohmann::json const details { { "runtime", 101 }, { "genres", { { { "id", 18 }, { "name", "Drama" } } } },
            { "credits", { { "cast", { { { "name", "Lead" } }, { { "name", "Second" } } } },
                             { "crew", { { { "name", "Someone" }, { "job", "Director" } } } } } } };
        tmdb.answer("/3/movie/" + std::to_string(id), { 200, details.dump() });
        if (corrections_db && id % 2 == 0) {
            std::uint64_t const chosen = id + CHOSEN_ID_OFFSET;
            nlohmann::json movie = details;
            movie.update(result);
            movie["id"] = chosen;
            movie["title"] = query + " (chosen)";
            tmdb.answer("/3/movie/" + std::to_string(chosen), { 200, movie.dump() });
            if (!tarnwick::save_correction(*corrections_db, tarnwick::correction_stem(path), chosen)) {
                std::cerr << "tmdb_preview_bench: the corrections database cannot be written\n";
                std::exit(1);
            }
            ++workload.chosen;
        }

        workload.paths.push_back(path);
        repeats.push_back("/elsewhere/" + name);
    }
    if (workload.distinct < DISTINCT_TITLES) {
        std::cerr << "tmdb_preview_bench: only " << workload.distinct << " distinct titles in " << TARNWICK_CORPUS << "\n";
        std::exit(1);
    }
    workload.paths.insert(workload.paths.end(), repeats.begin(), repeats.end());
    return workload;
}

void BM_PreviewRenamesTmdb(benchmark::State& state)
{
    FakeTmdb tmdb;
    std::optional<std::filesystem::path> corrections_db;
    std::filesystem::path const folder = std::filesystem::temp_directory_path() / ("tmdb-preview-bench-" + std::to_string(getpid()));
    if (state.range(0) == 1) {
        std::filesystem::remove_all(folder);
        corrections_db = folder / "corrections.db";
    }
    Workload const workload = scripted_workload(tmdb, corrections_db);
    tmdb.set_latency(LATENCY);
    tarnwick::Endpoints endpoints;
    endpoints.tmdb_api_base = tmdb.api_base();
    endpoints.tmdb_image_base = tmdb.image_base();

    std::size_t requests = 0;
    std::size_t connections = 0;
    std::size_t matched = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        std::size_t const requests_before = tmdb.request_count();
        std::size_t const connections_before = tmdb.connection_count();
        auto const previews
            = tarnwick::wait(tarnwick::preview_renames_tmdb(endpoints, workload.paths, {}, NAMING_PATTERN, KEY, corrections_db));
        benchmark::DoNotOptimize(previews.data());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        requests = tmdb.request_count() - requests_before;
        connections = tmdb.connection_count() - connections_before;
        matched = 0;
        for (auto const& preview : previews)
            matched += preview.tmdb_id.has_value() ? 1 : 0;
    }

    double const floor_seconds = 2.0 * std::chrono::duration<double>(LATENCY).count() * static_cast<double>(workload.distinct);
    std::filesystem::remove_all(folder);
    state.counters["files"] = static_cast<double>(workload.paths.size());
    state.counters["chosen_titles"] = static_cast<double>(workload.chosen);
    state.counters["matched"] = static_cast<double>(matched);
    state.counters["floor_s"] = floor_seconds;
    state.counters["overhead_ms_per_file"] = (seconds - floor_seconds) * 1000.0 / static_cast<double>(workload.paths.size());
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["connections"] = static_cast<double>(connections);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * workload.paths.size()));
}

}

// The requests of one call, learnt from a call without latency, then sent as they are, one after another
// on one connection.
void BM_BareRequests(benchmark::State& state)
{
    FakeTmdb tmdb;
    Workload const workload = scripted_workload(tmdb);
    auto const call = tarnwick::wait(tarnwick::preview_renames_tmdb({ tmdb.api_base(), tmdb.image_base() }, workload.paths, {}, NAMING_PATTERN, KEY));
    benchmark::DoNotOptimize(call.data());
    std::vector<std::string> targets;
    for (auto const& request : tmdb.requests())
        targets.push_back(request.target);
    tmdb.set_latency(LATENCY);

    double seconds = 0;
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        auto client = tarnwick::http::HttpClient::create();
        for (auto const& target : targets) {
            auto reply = client.value().get(tmdb.url() + target, {}, { 10s });
            benchmark::DoNotOptimize(reply.ok());
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["requests"] = static_cast<double>(targets.size());
    state.counters["ms_per_request"] = seconds * 1000.0 / static_cast<double>(targets.size());
}

BENCHMARK(BM_PreviewRenamesTmdb)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (corpus_column(CORPUS_NAME_COLUMN).empty()) {
        report_missing_corpus("tmdb_preview_bench");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
