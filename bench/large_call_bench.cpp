// One large call through the test twin: the twin's peak memory for each megabyte of the call's message,
// and how long small calls sent meanwhile wait behind it. The call is a preview_renames of the corpus's
// release names under "/films/", repeated (a million of them make a message just under the 64 MiB a call
// may have), or the same message naming a command that does not exist, which shows what the shell
// itself costs.
#include "../tests/support/harness.h"
#include "corpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A field of /proc/PID/status in mebibytes ("VmRSS", "VmHWM").
double status_mib(pid_t pid, std::string const& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0.0;
}

std::string preview_call(std::string const& command, std::size_t paths, std::vector<std::string> const& names)
{
    std::string body = "{\"cmd\":\"" + command + R"x(","args":{"learnedFilters":[],"pattern":"{title} ({year})","paths":[)x";
    for (std::size_t index = 0; index < paths; ++index) {
        body += index == 0 ? "\"/films/" : ",\"/films/";
        body += names[index % names.size()];
        body += '"';
    }
    return body + "]}}";
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void large_call(benchmark::State& state, std::string const& command)
{
    static std::vector<std::string> const names = corpus_column(CORPUS_NAME_COLUMN);
    if (names.empty()) {
        state.SkipWithError("no corpus rows in " TARNWICK_CORPUS " (set TARNWICK_CORPUS when configuring)");
        return;
    }
    std::size_t const paths = static_cast<std::size_t>(state.range(0));
    std::string const body = preview_call(command, paths, names);
    double const message_mb = static_cast<double>(body.size()) / 1e6;
    double peak_growth_mb = 0;
    double answer_mb = 0;
    double call_seconds = 0;
    double longest_wait = 0;
    for (auto _ : state) {
        tarnwick::test::Harness harness;
        harness.invoke("get_settings");
        double const before_mb = status_mib(harness.pid(), "VmRSS") * 1.048576;
        // Small calls one after another until the large one is answered; the longest answer time is the wait.
        std::atomic<bool> done { false };
        std::thread small([&] {
            while (!done) {
                auto const start = std::chrono::steady_clock::now();
                harness.invoke("get_settings");
                longest_wait = std::max(longest_wait, seconds_since(start));
            }
        });
        auto const start = std::chrono::steady_clock::now();
        auto const reply = harness.post("/invoke", body);
        call_seconds = seconds_since(start);
        done = true;
        small.join();
        if (reply.status != 200 || (command == "preview_renames" && !reply.body.starts_with(R"({"ok":)")))
            state.SkipWithError(("the call failed: " + reply.body.substr(0, 200)).c_str());
        answer_mb = static_cast<double>(reply.body.size()) / 1e6;
        peak_growth_mb = status_mib(harness.pid(), "VmHWM") * 1.048576 - before_mb;
    }
    state.counters["message_MB"] = message_mb;
    state.counters["answer_MB"] = answer_mb;
    state.counters["peak_growth_MB"] = peak_growth_mb;
    state.counters["peak_per_message_MB"] = peak_growth_mb / message_mb;
    state.counters["call_s"] = call_seconds;
    state.counters["longest_wait_s"] = longest_wait;
}

void BM_LargePreviewCall(benchmark::State& state)
{
    large_call(state, "preview_renames");
}

void BM_LargeUnknownCall(benchmark::State& state)
{
    large_call(state, "no_such_command");
}

}

BENCHMARK(BM_LargePreviewCall)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LargeUnknownCall)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
