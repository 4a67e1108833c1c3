// scan_folder over one folder of 10,000 files (nine in ten of them videos, links among them), beside a plain
// readdir-and-stat loop over the same folder making the same system calls: the floor that any listing of video
// files with their sizes costs.
#include "corpus.h"
#include "floor_ratio.h"
#include "naming/folder_scan.h"
#include "naming/movie_records.h"

#include "base/paths.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int FILE_COUNT = 10000;

std::string g_folder;

// The corpus release names that can be file names.
std::vector<std::string> file_names()
{
    auto names = corpus_column(CORPUS_NAME_COLUMN);
    std::erase_if(names, [](std::string const& name) { return name.find('/') != std::string::npos; });
    return names;
}

// File i is "{i} {corpus stem}" with a video extension; every tenth is a subtitle file, every fiftieth a link
// to the first video.
void build_folder(std::string const& folder, std::vector<std::string> const& names)
{
    for (int i = 0; i < FILE_COUNT; ++i) {
        std::string_view const corpus_name = names[static_cast<std::size_t>(i) % names.size()];
        std::string name = std::to_string(i) + " " + std::string(base::paths::stem(corpus_name).value_or(corpus_name));
        name += i % 10 == 9 ? ".srt" : i % 7 == 0 ? ".MP4" : ".mkv";
        if (i % 50 == 49) {
            std::filesystem::create_symlink(folder + "/0 " + std::string(base::paths::stem(names[0]).value_or(names[0])) + ".MP4",
                folder + "/" + name + ".link.mkv");
            continue;
        }
        std::ofstream(folder + "/" + name) << "video";
    }
}

void BM_ScanFolder(benchmark::State& state)
{
    std::size_t found = 0;
    CpuTime const start = process_cpu_time();
    for (auto _ : state) {
        auto files = tarnwick::scan_folder(g_folder);
        found = files.ok() ? files.value().size() : 0;
        benchmark::DoNotOptimize(files);
    }
    set_cpu_time_counters(state, start);
    state.counters["videos"] = double(found);
    state.counters["entries_per_s"] = benchmark::Counter(double(FILE_COUNT) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// True when `name` ends in "." and one of VIDEO_EXTENSIONS in any ASCII case: the least the floor must test to
// know which entries the scan has to stat.
bool has_video_extension(char const* name)
{
    char const* dot = std::strrchr(name, '.');
    if (!dot || dot == name)
        return false;
    return std::ranges::any_of(tarnwick::VIDEO_EXTENSIONS,
        [&](std::string_view ext) { return ext.size() == std::strlen(dot + 1) && strncasecmp(dot + 1, ext.data(), ext.size()) == 0; });
}

// The floor: the system calls the scan cannot do without. It lists the folder once and stats, relative to the open
// folder, every entry that may be a video: the entry itself for its own size and, for a link, the target for its
// type. Entries of other names, and folders by their listed type, need no call.
std::size_t readdir_and_stat()
{
    std::size_t regular = 0;
    DIR* dir = opendir(g_folder.c_str());
    while (dirent* entry = readdir(dir)) {
        if (entry->d_type == DT_DIR || !has_video_extension(entry->d_name))
            continue;
        struct stat own {};
        if (fstatat(dirfd(dir), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        struct stat target {};
        if (S_ISLNK(own.st_mode) && fstatat(dirfd(dir), entry->d_name, &target, 0) != 0)
            continue;
        if (S_ISREG(S_ISLNK(own.st_mode) ? target.st_mode : own.st_mode))
            ++regular;
    }
    closedir(dir);
    return regular;
}

void BM_ReaddirAndStatFloor(benchmark::State& state)
{
    CpuTime const start = process_cpu_time();
    for (auto _ : state)
        benchmark::DoNotOptimize(readdir_and_stat());
    set_cpu_time_counters(state, start);
    state.counters["entries_per_s"] = benchmark::Counter(double(FILE_COUNT) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReaddirAndStatFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}

int main(int argc, char** argv)
{
    auto const names = file_names();
    if (names.empty()) {
        report_missing_corpus("scan_folder_bench");
        return 0;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "tarnwick-scan-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::cerr << "scan_folder_bench: no temporary folder\n";
        return 1;
    }
    g_folder = folder;
    build_folder(g_folder, names);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_floor_ratio(
        "scan_folder", [] { benchmark::DoNotOptimize(tarnwick::scan_folder(g_folder)); }, "readdir + stat of possible videos",
        [] { benchmark::DoNotOptimize(readdir_and_stat()); }, 1.2, 21);
    std::filesystem::remove_all(g_folder);
    return 0;
}
