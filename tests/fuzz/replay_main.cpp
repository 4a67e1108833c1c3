// Runs the fuzz target without libFuzzer: every input of the corpus folder, then a fixed number of
// deterministic mutations of them. This is the quick form that the ordinary build runs as a test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// The target's two entry points, which main calls in the same order libFuzzer would:
// initialization once, then one call per input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);

namespace {

// Cap on a mutant's length, applied once after all its steps; the corpus inputs themselves are
// replayed at full length.
constexpr std::size_t MAX_INPUT_BYTES = 4096;

// Pieces that mutations insert, so that mutants keep reaching the readers rather than the parser only.
constexpr std::string_view TOKENS[] = {
    "{", "}", "[", "]", ",", ":", "\"", "null", "true", "false", "0", "-1", "1.5", "12.0", "1e2",
    "18446744073709551615", "18446744073709551616", "4294967296", "\\u0000", "\\ud800", "\xff", "\n", std::string_view("\0", 1),
    "\"settings\":", "\"config\":", "\"server_type\"", "\"url\"", "\"token\"", "\"media_server\"",
    "\"tmdb_image_limit\"", "\"plex\"", "{\"emby\":null}", "\"jobs\":", "\"path\":", "\"word\":",
};

// Xorshift generator with a fixed nonzero seed, so every run draws the same sequence and replays
// the same mutants; xorshift maps a nonzero state to a nonzero state, so it never sticks at zero.
class Random {
public:
    std::uint64_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // A bound of zero gives 0 rather than a division by zero; otherwise the result lies in [0,
    // bound), e.g. below(6) picks one of the six edits.
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t m_state { 0x9e3779b97f4a7c15u };
};

// Applies one to four edits, each at a position `at` in [0, size]: overwrite a byte, insert a
// token, erase up to 7 bytes, copy up to 15 bytes back in, splice with another input, or truncate.
std::string mutate(std::string input, std::vector<std::string> const& corpus, Random& random)
{
    int const steps = 1 + static_cast<int>(random.below(4));
    for (int step = 0; step < steps; ++step) {
        std::size_t const at = random.below(input.size() + 1);
        switch (random.below(6)) {
        case 0:
            // An empty input has no byte to overwrite.
            if (!input.empty())
                input[random.below(input.size())] = static_cast<char>(random.next());
            break;
        case 1:
            input.insert(at, TOKENS[random.below(std::size(TOKENS))]);
            break;
        case 2:
            // erase clamps the count to the bytes left, so at = size - 2 with a count of 7 removes
            // 2.
            input.erase(at, random.below(8));
            break;
        case 3:
            // The copy is taken before the insert, and substr clamps its length, so a start at
            // size copies nothing.
            input.insert(at, input.substr(random.below(input.size() + 1), random.below(16)));
            break;
        case 4: {
            // Keeps this input's head up to `at` and the other input's tail from that same offset:
            // "abcdef" and "XYZ" at 1 give "aYZ", at 4 give "abcd".
            auto const& other = corpus[random.below(corpus.size())];
            input = input.substr(0, at) + other.substr(std::min(at, other.size()));
            break;
        }
        default:
            // With at equal to the size, this leaves the input as it was.
            input.resize(at);
            break;
        }
    }
    if (input.size() > MAX_INPUT_BYTES)
        input.resize(MAX_INPUT_BYTES);
    return input;
}

// The result carries nothing here; a failing input ends the process from inside the target.
void run(std::string const& input)
{
    (void)LLVMFuzzerTestOneInput(reinterpret_cast<std::uint8_t const*>(input.data()), input.size());
}

}

int main(int argc, char** argv)
{
    // Exit status 2 marks a usage error, as it does for an empty corpus below.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER MUTATIONS\n", argv[0]);
        return 2;
    }
    // Runs before any input is read, so the target's setup is done before its first call.
    LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::filesystem::path> files;
    // Only regular files are read, so subfolders are skipped.
    for (auto const& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting fixes which index, and so which file, each seeded
    // draw picks on any machine.
    std::sort(files.begin(), files.end());
    std::vector<std::string> corpus;
    for (auto const& file : files) {
        std::ifstream stream(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "%s: the corpus folder %s is empty\n", argv[0], argv[1]);
        return 2;
    }

    for (auto const& input : corpus)
        run(input);
    Random random;
    // Text that is not a number gives 0, and a negative count runs no mutations; both still print
    // the summary.
    long const mutations = std::strtol(argv[2], nullptr, 10);
    // One generator serves every iteration, picking both the source input and its edits.
    for (long i = 0; i < mutations; ++i)
        run(mutate(corpus[random.below(corpus.size())], corpus, random));
    std::printf("replayed %zu inputs and %ld mutations\n", corpus.size(), mutations);
    return 0;
}
