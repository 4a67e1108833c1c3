// rename_files of 1,000 files in one folder, each job with its NFO metadata and NFO files on: the renames
// never replace a file, and each NFO file is written to a temporary file, flushed to disk and renamed
// into place. A fresh folder is made (untimed) for every round.
#include "naming/renamer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int JOB_COUNT = 1000;

tarnwick::NfoMeta meta_for(int i)
{
    return tarnwick::NfoMeta { "Movie " + std::to_string(i), "1995", "A thief & a cop, a city at night.", 7.9, 170,
        { "Action", "Crime", "Drama" }, "Michael Mann",
        { "Al Pacino", "Robert De Niro", "Val Kilmer", "Jon Voight", "Tom Sizemore", "Diane Venora" },
        static_cast<std::uint64_t>(949 + i), "https://image.tmdb.org/t/p/w500/poster.jpg" };
}

std::vector<tarnwick::RenameJob> make_folder(std::string& folder)
{
    folder = (std::filesystem::temp_directory_path() / "tarnwick-rename-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return {};
    std::vector<tarnwick::RenameJob> jobs;
    jobs.reserve(JOB_COUNT);
    for (int i = 0; i < JOB_COUNT; ++i) {
        std::string const source = folder + "/Movie." + std::to_string(i) + ".1995.1080p.BluRay.x264-GROUP.mkv";
        std::ofstream(source) << "video";
        jobs.push_back({ source, "Movie " + std::to_string(i) + " (1995).mkv", meta_for(i) });
    }
    return jobs;
}

void BM_RenameFilesWithNfo(benchmark::State& state)
{
    std::size_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder;
        auto const jobs = make_folder(folder);
        state.ResumeTiming();

        auto const results = tarnwick::perform_renames(jobs, true);

        state.PauseTiming();
        written = 0;
        for (auto const& result : results)
            written += result.nfo_written ? 1 : 0;
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["nfo_written"] = double(written);
    state.counters["jobs_per_s"] = benchmark::Counter(double(JOB_COUNT) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenameFilesWithNfo)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}

BENCHMARK_MAIN();
