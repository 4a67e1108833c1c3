// A figure beside its floor: both timed in alternating rounds in one run, so the noise of a shared machine
// falls on both alike, and printed with their medians and ratio.
#pragma once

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
