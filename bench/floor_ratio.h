// A figure beside its floor: both timed in alternating rounds in one run, so the noise of a shared machine
// falls on both alike, and printed with their medians and ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

inline double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline void print_floor_ratio(char const* name, std::function<void()> const& figure, char const* floor_name,
    std::function<void()> const& floor, double goal, int rounds = 9)
{
    auto time = [](std::function<void()> const& body) {
        auto const start = std::chrono::steady_clock::now();
        body();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> figures;
    std::vector<double> floors;
    for (int round = 0; round < rounds; ++round) {
        floors.push_back(time(floor));
        figures.push_back(time(figure));
    }
    double const figure_ms = median_of(figures);
    double const floor_ms = median_of(floors);
    std::printf("%s: %.2f ms, floor (%s): %.2f ms, ratio %.2fx (goal <= %.2fx)\n", name, figure_ms, floor_name,
        floor_ms, figure_ms / floor_ms, goal);
}

// The user and system CPU time the process has used so far, in milliseconds: where a figure's time goes.
struct CpuTime {
    double user_ms { 0 };
    double system_ms { 0 };
};

inline CpuTime process_cpu_time()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](timeval const& time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return CpuTime { ms(usage.ru_utime), ms(usage.ru_stime) };
}

// Sets the counters user_ms and sys_ms of `state` to the CPU time per iteration since `start`.
inline void set_cpu_time_counters(benchmark::State& state, CpuTime const& start)
{
    CpuTime const end = process_cpu_time();
    double const iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["user_ms"] = (end.user_ms - start.user_ms) / iterations;
    state.counters["sys_ms"] = (end.system_ms - start.system_ms) / iterations;
}
