// preview_renames over 10,000 release names generated with a fixed seed from the corpus titles, years,
// release words and groups: names per second on one core, with and without the JSON reply, and the answer
// the command writes as it makes the previews (its copy of the names included). Afterwards the
// same names go to the npm parser parse-torrent-title (bench/parse_torrent_title_peer.mjs) as the peer.
#include "corpus.h"
#include "naming/preview_answer.h"
#include "naming/previews.h"
#include "support/record.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t NAME_COUNT = 10000;
// A fixed seed makes each run of this build generate the same names, so figures from different
// runs compare the same input.
constexpr unsigned SEED = 20240611;
constexpr char const* NAMING_PATTERN = "{title} ({year})";

// Picks a uniform element from choices. choices must not be empty, or size() - 1 wraps around. The
// title list is non-empty because main returns early when the corpus has no titles.
template<typename T>
T const& pick(std::mt19937& random, std::vector<T> const& choices)
{
    return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

bool chance(std::mt19937& random, double probability)
{
    // Returns true with the given probability. For example, chance(random, 0.1) is true for about
    // one name in ten.
    return std::uniform_real_distribution<double>(0, 1)(random) < probability;
}

// Release names as they come: title words joined by dots, spaces or underscores, a year bare or in
// brackets (or none), then resolution, source, edition, audio and codec words and a group.
std::vector<std::string> release_paths()
{
    auto const titles = corpus_column(CORPUS_TITLE_COLUMN);
    // Repeated entries weight the pick: a dot 6 times in 10, a space 3 in 10, an underscore 1 in
    // 10.
    std::vector<std::string> const separators = { ".", ".", ".", ".", ".", ".", " ", " ", " ", "_" };
    // An empty entry means the part is left out, because add skips empty words. 1080p comes up 3
    // times in 8.
    std::vector<std::string> const resolutions = { "2160p", "1080p", "1080p", "1080p", "720p", "720p", "480p", "" };
    std::vector<std::string> const sources = { "BluRay", "BluRay", "WEB-DL", "WEBRip", "HDTV", "DVDRip", "BDRip", "BRRip",
        "Blu-ray", "WEB", "" };
    std::vector<std::string> const editions = { "EXTENDED", "REMASTERED", "PROPER", "REPACK", "UNRATED", "IMAX", "HDR",
        "HDR10", "10bit", "Directors.Cut" };
    std::vector<std::string> const audio = { "DTS", "DD5.1", "AAC", "AC3", "TrueHD.7.1.Atmos", "DTS-HD.MA.5.1", "DD+5.1",
        "AAC2.0", "" };
    // No empty entry here, so every name gets a codec.
    std::vector<std::string> const codecs = { "x264", "x264", "x265", "H264", "HEVC", "XviD", "AVC" };
    std::vector<std::string> const groups = { "SPARKS", "YIFY", "RARBG", "FGT", "GECKOS", "CMRG", "NTb", "EVO", "AMIABLE",
        "DiAMOND", "ETRG", "YTS.MX" };
    std::vector<std::string> const extensions = { "mkv", "mkv", "mkv", "mkv", "mkv", "mkv", "mkv", "mp4", "mp4", "avi" };

    std::mt19937 random(SEED);
    std::vector<std::string> paths;
    paths.reserve(NAME_COUNT);
    for (std::size_t i = 0; i < NAME_COUNT; ++i) {
        // One separator is chosen per name, and all of its joins use it.
        std::string const& separator = pick(random, separators);
        std::string name;
        if (chance(random, 0.05))
            name = "[" + pick(random, groups) + "] ";
        // Spaces in the title become the separator. A title "Some Title" with "." gives
        // "Some.Title".
        for (char c : pick(random, titles))
            name += c == ' ' ? separator : std::string(1, c);
        // The year is drawn from 1950 to 2024 inclusive, even when no year form is added.
        std::string const year = std::to_string(std::uniform_int_distribution<int>(1950, 2024)(random));
        double const year_form = std::uniform_real_distribution<double>(0, 1)(random);
        // Below 0.6 the year is bare, as in "Some.Title.1999" (60%). From 0.6 to 0.85 it is
        // "Some.Title (1999)" (25%). From 0.85 to 0.9 it is "Some.Title[1999]" (5%). In the
        // remaining 10% the name has no year.
        if (year_form < 0.6)
            name += separator + year;
        else if (year_form < 0.85)
            name += " (" + year + ")";
        else if (year_form < 0.9)
            name += "[" + year + "]";
        auto add = [&](std::string const& word) {
            if (!word.empty())
                name += separator + word;
        };
        if (chance(random, 0.1))
            add(pick(random, editions));
        add(pick(random, resolutions));
        add(pick(random, sources));
        if (chance(random, 0.6))
            add(pick(random, audio));
        add(pick(random, codecs));
        // Nine names in ten end with "-GROUP". The rest end with the codec.
        if (chance(random, 0.9))
            name += "-" + pick(random, groups);
        // Each path is under /media/Movies/, with mkv 7 times in 10, mp4 twice and avi once.
        paths.push_back("/media/Movies/" + name + "." + pick(random, extensions));
    }
    return paths;
}

std::vector<std::string> const& paths()
{
    // A function-local static builds the names once, on first use. Every benchmark, preview_rate
    // and the peer then see the same 10,000 names.
    static std::vector<std::string> const generated = release_paths();
    return generated;
}

void BM_PreviewRenames(benchmark::State& state)
{
    std::vector<std::string> const learned;
    for (auto _ : state) {
        auto previews = tarnwick::preview_renames(paths(), learned, NAMING_PATTERN);
        benchmark::DoNotOptimize(previews);
    }
    // kIsRate divides the total by the elapsed time. For example, 10,000 names times the iteration
    // count over the seconds taken gives names per second.
    state.counters["names_per_s"] = benchmark::Counter(double(paths().size()) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewRenames)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PreviewRenamesWithReply(benchmark::State& state)
{
    std::vector<std::string> const learned;
    for (auto _ : state) {
        // This adds to_json of the previews to each iteration, so the gap to BM_PreviewRenames is
        // the cost of the JSON reply.
        auto reply = tarnwick::json::to_json(tarnwick::preview_renames(paths(), learned, NAMING_PATTERN));
        benchmark::DoNotOptimize(reply);
    }
    state.counters["names_per_s"] = benchmark::Counter(double(paths().size()) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewRenamesWithReply)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PreviewRenamesAnswer(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh Writer and an empty list of learned words are passed on each iteration.
        auto answer = tarnwick::preview_renames_answer(tarnwick::json::Writer {}, paths(), {}, NAMING_PATTERN);
        benchmark::DoNotOptimize(answer);
    }
    state.counters["names_per_s"] = benchmark::Counter(double(paths().size()) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewRenamesAnswer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Five learned words, as a user who has confirmed a few filters sends them with every preview.
void BM_PreviewRenamesWithLearnedWords(benchmark::State& state)
{
    std::vector<std::string> const learned = { "imax", "unrated", "10bit", "directors cut", "amiable" };
    for (auto _ : state) {
        auto previews = tarnwick::preview_renames(paths(), learned, NAMING_PATTERN);
        benchmark::DoNotOptimize(previews);
    }
    state.counters["names_per_s"] = benchmark::Counter(double(paths().size()) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewRenamesWithLearnedWords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Names per second of preview_renames over the names, timed for at least two seconds.
double preview_rate()
{
    std::vector<std::string> const learned;
    std::size_t rounds = 0;
    auto const start = std::chrono::steady_clock::now();
    double seconds = 0;
    while (seconds < 2.0) {
        auto previews = tarnwick::preview_renames(paths(), learned, NAMING_PATTERN);
        benchmark::DoNotOptimize(previews);
        ++rounds;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return double(paths().size() * rounds) / seconds;
}

// Runs the peer over the file names of the same paths and returns its output line, or why it could not run.
std::string run_peer()
{
    std::string const source_dir = TARNWICK_SOURCE_DIR;
    // Without the installed package, the peer is reported as missing instead of failing the run.
    if (!std::filesystem::exists(source_dir + "/bench/node_modules/parse-torrent-title"))
        return "parse-torrent-title: not installed (run: cd bench && npm ci)";
    std::string names_file = (std::filesystem::temp_directory_path() / "tarnwick-preview-names-XXXXXX").string();
    // mkstemp both creates and names the file. The descriptor is closed right away and the file is
    // reopened by name below.
    int const fd = mkstemp(names_file.data());
    if (fd < 0)
        return "parse-torrent-title: no temporary file for the names";
    close(fd);
    {
        std::ofstream names(names_file);
        for (auto const& path : paths())
            names << path.substr(path.rfind('/') + 1) << "\n";
    }
    // Both paths are single-quoted for the shell, so spaces in them pass as one argument.
    std::string const command = "node '" + source_dir + "/bench/parse_torrent_title_peer.mjs' '" + names_file + "'";
    std::string output;
    // popen runs the command through the shell, and the loop reads all output until it ends. If
    // popen fails, output stays empty and the message below says so.
    if (FILE* peer = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, peer))
            output += buffer;
        pclose(peer);
    }
    std::filesystem::remove(names_file);
    // Trailing newlines are dropped, so the line prints cleanly and the check in main looks at its
    // text.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output.empty() ? "parse-torrent-title: the peer printed nothing" : output;
}

}

int main(int argc, char** argv)
{
    // The corpus is checked before Google Benchmark starts, so a missing corpus gives a skip
    // message and exit status 0.
    if (corpus_column(CORPUS_TITLE_COLUMN).empty()) {
        report_missing_corpus("preview_bench");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // An unknown flag ends the program with 1 rather than being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // This is timed after the benchmarks with its own loop, so the ratio does not depend on Google
    // Benchmark's figures.
    double const ours = preview_rate();
    std::string const peer = run_peer();
    std::printf("\ntarnwick preview_renames: %.0f names/s (%zu names, one core)\n%s\n", ours, paths().size(), peer.c_str());
    // A ratio is printed only when a digit follows the first ": ". For example,
    // "parse-torrent-title: 80000 names/s" gives 80000, while "parse-torrent-title: not installed
    // ..." gives no ratio.
    auto const figure = peer.find(": ");
    if (figure != std::string::npos && std::isdigit(static_cast<unsigned char>(peer[figure + 2]))) {
        double const theirs = std::strtod(peer.c_str() + figure + 2, nullptr);
        // A zero or unparsed figure prints no ratio, which also keeps the division away from zero.
        if (theirs > 0)
            std::printf("ratio: %.1fx the peer\n", ours / theirs);
    }
    return 0;
}
