// scan_health over a tree of 50,000 video files in 1,000 folders, a third of them with an NFO file, beside a
// recursive readdir walk of the same tree making the system calls that any report over it costs (the floor), and
// beside a walk that stats every entry by its full path (the floor that earlier figures were measured against).
#include "corpus.h"
#include "floor_ratio.h"
#include "naming/health.h"

#include "base/paths.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int FOLDER_COUNT = 1000;
constexpr int FILES_PER_FOLDER = 50;

std::string g_root;

// The distinct stems of the corpus release names, so the duplicate keys and edition tests see real names.
std::vector<std::string> corpus_stems()
{
    std::set<std::string> seen;
    std::vector<std::string> stems;
    for (std::string const& name : corpus_column(CORPUS_NAME_COLUMN)) {
        if (name.find('/') != std::string::npos)
            continue;
        std::string stem(base::paths::stem(name).value_or(name));
        if (seen.insert(stem).second)
            stems.push_back(std::move(stem));
    }
    return stems;
}

// Folder f holds FILES_PER_FOLDER videos named "F{f} {corpus stem}.mkv"; every third video has its NFO.
void build_tree(std::string const& root, std::vector<std::string> const& stems)
{
    std::size_t next = 0;
    int video = 0;
    for (int f = 0; f < FOLDER_COUNT; ++f) {
        std::string const folder = root + "/Movies " + std::to_string(f);
        std::filesystem::create_directory(folder);
        for (int i = 0; i < FILES_PER_FOLDER; ++i, ++video) {
            std::string const stem = "F" + std::to_string(f) + " " + stems[next++ % stems.size()];
            std::ofstream(folder + "/" + stem + ".mkv");
            if (video % 3 == 0)
                std::ofstream(folder + "/" + stem + ".nfo");
        }
    }
}

// The floor: lists every folder, takes each entry's type from the listing and stats only links and entries of
// unknown type (following links), reads the identity of every folder it opens (a link loop ends at a folder
// already entered) and whether it may be searched (an NFO name in a folder that cannot be searched does not
// count), and opens subfolders by their full paths; counts the entries.
std::size_t readdir_walk(std::string const& folder)
{
    std::size_t count = 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    struct stat own {};
    benchmark::DoNotOptimize(fstat(dirfd(dir), &own));
    benchmark::DoNotOptimize(faccessat(dirfd(dir), ".", X_OK, AT_EACCESS));
    std::vector<std::string> folders;
    while (dirent const* entry = readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info {};
            if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        ++count;
        if (type == DT_DIR)
            folders.push_back(base::paths::join(folder, name));
    }
    closedir(dir);
    for (auto const& subfolder : folders)
        count += readdir_walk(subfolder);
    return count;
}

// Times one walk of the tree per iteration, with its CPU time and the entries it counted.
void time_walk(benchmark::State& state, std::size_t (*walk)(std::string const&))
{
    std::size_t entries = 0;
    CpuTime const start = process_cpu_time();
    for (auto _ : state) {
        entries = walk(g_root);
        benchmark::DoNotOptimize(entries);
    }
    set_cpu_time_counters(state, start);
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_ReaddirWalk(benchmark::State& state)
{
    time_walk(state, readdir_walk);
}
BENCHMARK(BM_ReaddirWalk)->Unit(benchmark::kMillisecond);

// Lists every folder and stats every entry by its full path, following links; counts the entries.
std::size_t readdir_stat_walk(std::string const& folder)
{
    std::size_t count = 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    while (dirent const* entry = readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string const path = base::paths::join(folder, name);
        struct stat info {};
        if (stat(path.c_str(), &info) != 0)
            continue;
        ++count;
        if (S_ISDIR(info.st_mode))
            count += readdir_stat_walk(path);
    }
    closedir(dir);
    return count;
}

void BM_ReaddirStatWalk(benchmark::State& state)
{
    time_walk(state, readdir_stat_walk);
}
BENCHMARK(BM_ReaddirStatWalk)->Unit(benchmark::kMillisecond);

void BM_CollectVideoFiles(benchmark::State& state)
{
    std::size_t files = 0;
    for (auto _ : state) {
        std::vector<std::string> found;
        tarnwick::collect_video_files(g_root, found);
        files = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_CollectVideoFiles)->Unit(benchmark::kMillisecond);

void BM_ScanHealth(benchmark::State& state)
{
    std::size_t issues = 0;
    std::uint64_t files = 0;
    CpuTime const start = process_cpu_time();
    for (auto _ : state) {
        auto report = tarnwick::scan_health(g_root);
        if (!report) {
            state.SkipWithError(report.error().c_str());
            return;
        }
        files = report.value().total_files;
        issues = report.value().issues.size();
        benchmark::DoNotOptimize(issues);
    }
    set_cpu_time_counters(state, start);
    state.counters["files"] = static_cast<double>(files);
    state.counters["issues"] = static_cast<double>(issues);
}
BENCHMARK(BM_ScanHealth)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    auto const stems = corpus_stems();
    if (stems.empty()) {
        report_missing_corpus("health_bench");
        return 0;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-health-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    g_root = pattern;
    build_tree(g_root, stems);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_floor_ratio(
        "scan_health", [] { benchmark::DoNotOptimize(tarnwick::scan_health(g_root)); }, "recursive readdir, listed types",
        [] { benchmark::DoNotOptimize(readdir_walk(g_root)); }, 1.5);
    print_floor_ratio(
        "scan_health", [] { benchmark::DoNotOptimize(tarnwick::scan_health(g_root)); },
        "recursive readdir + stat of every entry", [] { benchmark::DoNotOptimize(readdir_stat_walk(g_root)); }, 1.5);

    std::filesystem::remove_all(g_root);
    return 0;
}
