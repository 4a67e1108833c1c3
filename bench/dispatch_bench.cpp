// Dispatch cost per call: get_settings in process (handle_invoke with a real store) and through the test
// twin's POST /invoke, and save_settings followed by get_settings. Each benchmark reports the median of
// its calls as "median_us" beside Google Benchmark's mean.
#include "../tests/support/harness.h"
#include "commands/lib.h"
#include "core/reply_channel.h"
#include "core/store_registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixed iteration counts replace Google Benchmark's own choice, so each median comes from a known
// number of calls. Only the save-then-get run through the twin uses the smaller HARNESS_CALLS.
constexpr int CALLS = 10'000;
constexpr int HARNESS_CALLS = 2'000;

// The three raw literals join into one JSON object, so every save_settings call writes the same
// full set of values.
constexpr char SETTINGS_ARGS[] = R"json({"settings":{"tmdb_api_key":"k","tmdb_image_limit":40,"naming_pattern":"{title} ({year})",)json"
                                 R"json("generate_nfo":false,"media_server":["plex","http://127.0.0.1:32400","t"],"color_mode":"dark",)json"
                                 R"json("crash_diagnostics_enabled":false}})json";

// An App whose stores live under a fresh temporary home. The constructor points HOME and the XDG
// variables at it for the whole process, so anything that reads them lands in that folder.
class BenchApp final : public shell::App {
public:
    BenchApp()
    {
        // mkdtemp rewrites the XXXXXX in place, which is why the template is a mutable string and
        // its data() is passed. Without a home the benchmarks cannot run, so a failure aborts.
        std::string folder = (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        m_home = folder;
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home / "data").c_str(), 1);
        m_config.identifier = "app.tarnwick.bench";
    }
    ~BenchApp() override
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    shell::AppConfig const& config() const override { return m_config; }
    base::Result<std::shared_ptr<shell::Store>> store(std::string_view relative_path) override
    {
        // Every call opens the store afresh from the identifier and the relative path, so each
        // dispatch pays for the open as well.
        return shell::detail::open_store(m_config.identifier, relative_path);
    }
    std::map<std::string, std::string> const& overrides() const override { return m_overrides; }

private:
    std::filesystem::path m_home;
    shell::AppConfig m_config;
    std::map<std::string, std::string> m_overrides;
};

// One synchronous call; the answer arrives before handle_invoke returns.
bool call(shell::App& app, std::string const& command, std::string const& args)
{
    // ok stays false unless the channel is answered with answered_ok set to true.
    bool ok = false;
    // The lambda captures ok by reference. That holds only because the answer arrives before
    // handle_invoke returns.
    auto channel = std::make_shared<shell::detail::ReplyChannel>([&ok](bool answered_ok, std::string) { ok = answered_ok; });
    (void)tarnwick::handle_invoke(shell::CommandRequest {
        command,
        shell::JsonPayload { args },
        shell::CallingWindow { "main", &app },
        shell::Responder { std::move(channel) },
    });
    return ok;
}

// Runs `body` once per iteration, timing each run, and reports the median.
template<typename Body>
void timed(benchmark::State& state, Body body)
{
    std::vector<double> micros;
    // With Iterations(N), max_iterations is N, so the vector never grows while calls are being
    // timed.
    micros.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        // The first failed call ends the run, and the median then covers only the calls before it.
        if (!body()) {
            state.SkipWithError("the call failed");
            break;
        }
        auto const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // UseManualTime makes Google Benchmark report this time rather than its own, so the loop's
        // overhead stays out of the mean.
        state.SetIterationTime(elapsed);
        micros.push_back(elapsed * 1e6);
    }
    if (micros.empty())
        return;
    // nth_element puts only the middle value in place. For 10,000 calls that is index 5,000, the
    // upper of the two middle values.
    std::nth_element(micros.begin(), micros.begin() + static_cast<std::ptrdiff_t>(micros.size() / 2), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
}

void BM_GetSettingsInProcess(benchmark::State& state)
{
    // The app and its temporary home are built before timed, so their setup is outside every
    // measurement.
    BenchApp app;
    timed(state, [&] { return call(app, "get_settings", "{}"); });
}
BENCHMARK(BM_GetSettingsInProcess)->Iterations(CALLS)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SaveThenGetSettingsInProcess(benchmark::State& state)
{
    BenchApp app;
    timed(state, [&] { return call(app, "save_settings", SETTINGS_ARGS) && call(app, "get_settings", "{}"); });
}
BENCHMARK(BM_SaveThenGetSettingsInProcess)->Iterations(CALLS)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_GetSettingsThroughHarness(benchmark::State& state)
{
    // The twin is started before timed, so its startup is never counted in a call.
    tarnwick::test::Harness harness;
    timed(state, [&] { return harness.invoke("get_settings").ok; });
}
BENCHMARK(BM_GetSettingsThroughHarness)->Iterations(CALLS)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SaveThenGetSettingsThroughHarness(benchmark::State& state)
{
    tarnwick::test::Harness harness;
    timed(state, [&] { return harness.invoke("save_settings", SETTINGS_ARGS).ok && harness.invoke("get_settings").ok; });
}
BENCHMARK(BM_SaveThenGetSettingsThroughHarness)->Iterations(HARNESS_CALLS)->UseManualTime()->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
