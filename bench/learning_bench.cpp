// Each learning command on a learned-word file of 10,000 candidates and 2,000 words in each of the four lists:
// one call loads, changes and (where the command writes) saves the whole file. The file is put back before
// every call, outside the timing, so each call sees the same state; the unchanged-file figure leaves it alone.
#include "corpus.h"
#include "naming/learning_engine.h"

#include "base/paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using tarnwick::LearnedData;

// Together these make a file of 10,000 candidates and 8,000 list words.
constexpr int CANDIDATE_COUNT = 10000;
constexpr int LIST_WORD_COUNT = 2000;

// The serialized large state. restore_state writes it back before each timed call.
std::string g_state_text;
std::filesystem::path g_file;

// Words like the ones the engine learns: release groups and tags in mixed case.
std::string word(char const* prefix, int index) { return prefix + std::to_string(index) + (index % 2 ? "GRP" : "x"); }

// Each candidate count is i % 97 + 1, so counts run from 1 to 97. For example, i=0 gives 1, i=96
// gives 97 and i=97 gives 1 again. word("Cand", 3) is "Cand3GRP" and word("Cand", 4) is "Cand4x".
LearnedData large_state()
{
    LearnedData data;
    for (int i = 0; i < CANDIDATE_COUNT; ++i)
        data.candidates.emplace(word("Cand", i), static_cast<std::uint32_t>(i % 97 + 1));
    for (int i = 0; i < LIST_WORD_COUNT; ++i) {
        data.active.push_back(word("Act", i));
        data.protected_.push_back(word("Pro", i));
        data.pending.push_back(word("Pen", i));
        data.dismissed.push_back(word("Dis", i));
    }
    return data;
}

// Unlike a deduplicated list, this keeps every name in corpus order, duplicates and names with
// slashes included.
std::vector<std::string> corpus_stems()
{
    std::vector<std::string> stems;
    for (std::string const& name : corpus_column(CORPUS_NAME_COLUMN))
        stems.emplace_back(base::paths::stem(name).value_or(name));
    return stems;
}

void restore_state()
{
    // trunc empties the file first, so it ends up holding exactly g_state_text whatever the
    // previous command left.
    std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
    out << g_state_text;
}

void run_command(benchmark::State& state, std::function<void()> const& command)
{
    for (auto _ : state) {
        // The rewrite happens with timing paused, so each figure counts only the command.
        state.PauseTiming();
        restore_state();
        state.ResumeTiming();
        command();
    }
}

void register_command(char const* name, std::function<void()> command)
{
    // Seven repetitions are run and only their aggregates are reported, with an added "min"
    // statistic: the fastest repetition.
    benchmark::RegisterBenchmark(name, [command](benchmark::State& state) { run_command(state, command); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](std::vector<double> const& v) { return *std::min_element(v.begin(), v.end()); });
}

// The same command called again and again on a file nobody changes between the calls (goal: at most 1 ms).
void register_unchanged(char const* name, std::function<void()> command)
{
    benchmark::RegisterBenchmark(name,
        [command](benchmark::State& state) {
            // The file is put in place and called once before the loop, so any first-call work
            // stays out of the timed calls.
            restore_state();
            command();
            for (auto _ : state)
                command();
        })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](std::vector<double> const& v) { return *std::min_element(v.begin(), v.end()); });
}

void register_all()
{
    using namespace tarnwick;
    // static keeps the stems alive for the lambdas, which use them without capturing them.
    static auto const stems = corpus_stems();
    // A mix of new words and list words: "Act10GRP" is word("Act", 10) and "Dis11GRP" is
    // word("Dis", 11). "PEN12x" differs from the pending word "Pen12x" only in case.
    static std::vector<std::string> const tokens = { "x264", "NewTag", "Act10GRP", "Dis11GRP", "fresh", "PEN12x" };

    register_command("get_active_filters", [] { benchmark::DoNotOptimize(get_active_filters(g_file)); });
    register_unchanged("get_active_filters/unchanged_file", [] { benchmark::DoNotOptimize(get_active_filters(g_file)); });
    register_command("get_pending_filters", [] { benchmark::DoNotOptimize(get_pending_filters(g_file)); });
    register_command("all_patterns", [] { benchmark::DoNotOptimize(all_patterns(g_file)); });
    register_command("record_confirmed", [] { record_confirmed(g_file, tokens, false); });
    if (stems.empty())
        report_missing_corpus("learning_bench batch_scan");
    else
        register_command("batch_scan/corpus_stems", [] { benchmark::DoNotOptimize(batch_scan(g_file, stems, false)); });
    // The arguments name existing list words in another case, or with spaces around them. For
    // example, "pen1000x" against "Pen1000x", "PRO1000X" against "Pro1000x" and " Act1000x "
    // against "Act1000x".
    register_command("confirm_promotion", [] { confirm_promotion(g_file, "pen1000x"); });
    register_command("reject_promotion", [] { reject_promotion(g_file, "pen1000x"); });
    register_command("add_protected", [] { benchmark::DoNotOptimize(add_protected(g_file, " Act1000x ")); });
    register_command("remove_protected", [] { remove_protected(g_file, "PRO1000X"); });
    register_command("get_dismissed", [] { benchmark::DoNotOptimize(get_dismissed(g_file)); });
    register_command("undismiss", [] { undismiss(g_file, "dis1000x"); });
    register_command("add_manual", [] { benchmark::DoNotOptimize(add_manual(g_file, "BrandNew")); });
    register_command("remove_filter", [] { remove_filter(g_file, "act1000x"); });
    register_command("toggle_active", [] { toggle_active(g_file, "act1000x"); });
}

}

int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "tarnwick-learning-bench-XXXXXX").string();
    // Without a temporary home there is no file to work on, so the benchmark exits with 1.
    if (::mkdtemp(home.data()) == nullptr)
        return 1;
    g_file = tarnwick::learned_data_path(std::filesystem::path { home });

    auto const data = large_state();
    // The text is made once here. Every restore writes the same bytes.
    g_state_text = tarnwick::learned_data_text(data);
    std::printf("learned-word file: %d candidates, %d words per list, %zu bytes\n", CANDIDATE_COUNT, LIST_WORD_COUNT,
        g_state_text.size());

    // g_file and g_state_text are already set at this point, because the registered lambdas read
    // them when they run.
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The error_code overload keeps a failed cleanup from throwing at exit.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
