// Bridge round trips through the test twin. One POST /invoke answered by the core's "not found" path, so the
// figure is the bridge itself (HTTP, key and origin checks, event-loop hop, answer) and not a command; then
// preview_renames of corpus names through the twin with its reply read, beside the same command in process
// with its JSON answer, which is what the bridge adds to a large call.
#include "../tests/support/harness.h"
#include "commands/lib.h"
#include "core/reply_channel.h"
#include "corpus.h"
#include "floor_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ROUND_TRIPS = 1000;
constexpr std::size_t PREVIEW_PATHS = 10'000;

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

BENCHMARK(BM_HarnessBridgeRoundTrip)->Iterations(ROUND_TRIPS)->Unit(benchmark::kMicrosecond);

// The arguments of preview_renames for `count` paths under /films/, named after the corpus in turn.
std::string preview_arguments(std::vector<std::string> const& names, std::size_t count)
{
    std::string args = R"x({"learnedFilters":[],"pattern":"{title} ({year})","paths":[)x";
    for (std::size_t index = 0; index < count; ++index) {
        args += index == 0 ? "" : ",";
        args += nlohmann::json("/films/" + names[index % names.size()]).dump();
    }
    return args + "]}";
}

// preview_renames in process: the dispatcher reads the arguments, runs the command and answers its JSON text.
std::string preview_in_process(std::string const& args)
{
    std::string answer;
    auto channel = std::make_shared<shell::detail::ReplyChannel>([&answer](bool, std::string json_text) { answer = std::move(json_text); });
    (void)tarnwick::handle_invoke(shell::CommandRequest {
        "preview_renames",
        shell::JsonPayload { args },
        shell::CallingWindow { "main", nullptr },
        shell::Responder { std::move(channel) },
    });
    return answer;
}

void print_preview_through_harness()
{
    auto const names = corpus_column(CORPUS_NAME_COLUMN);
    if (names.empty()) {
        report_missing_corpus("preview_renames through the harness");
        return;
    }
    std::string const args = preview_arguments(names, PREVIEW_PATHS);
    std::string const body = "{\"cmd\":\"preview_renames\",\"args\":" + args + "}";
    tarnwick::test::Harness harness;
    std::string const reply = harness.post("/invoke", body).body;
    if (!reply.starts_with(R"({"ok":[)")) {
        std::printf("preview_renames through the harness: failed: %s\n", reply.substr(0, 200).c_str());
        return;
    }
    if (reply != R"({"ok":)" + preview_in_process(args) + "}") {
        std::printf("preview_renames through the harness: the answers differ from the one in process\n");
        return;
    }
    print_floor_ratio(
        "preview_renames of 10,000 names through the harness, reply read",
        [&] { benchmark::DoNotOptimize(harness.post("/invoke", body).body); },
        "the same command in process with its JSON reply", [&] { benchmark::DoNotOptimize(preview_in_process(args)); }, 1.5, 21);
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_preview_through_harness();
    return 0;
}
