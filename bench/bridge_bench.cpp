// Bridge round trip through the test twin: one POST /invoke answered by the core's "not found" path,
// so the figure is the bridge itself (HTTP, key and origin checks, event-loop hop, answer) and not a command.
#include "../tests/support/harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int ROUND_TRIPS = 1000;

void BM_HarnessBridgeRoundTrip(benchmark::State& state)
{
    tarnwick::test::Harness harness;
    harness.invoke("warm_up_connection");
    std::vector<double> microseconds;
    microseconds.reserve(ROUND_TRIPS);
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        auto const answer = harness.invoke("no_such_command");
        auto const elapsed = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(answer);
        microseconds.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
    }
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p90_us"] = microseconds[microseconds.size() * 9 / 10];
}

}

BENCHMARK(BM_HarnessBridgeRoundTrip)->Iterations(ROUND_TRIPS)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
