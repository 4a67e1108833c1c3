#include "commands/lib.h"
#include "naming/learning_engine.h"
#include "support/command_call.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

void PrintTo(LearnedData const& data, std::ostream* out) { *out << learned_data_text(data); }

namespace {

namespace fs = std::filesystem;

using Words = std::vector<std::string>;

// Every test gets its own folder for the learned-word file.
class LearningEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-learning-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_home, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_home, ignored);
    }

    [[nodiscard]] fs::path file() const { return m_home / ".tarnwick_learned.json"; }
    [[nodiscard]] fs::path copy(std::string_view suffix = "") const
    {
        return m_home / (".tarnwick_learned.json.unreadable" + std::string(suffix));
    }

    static void write_bytes(fs::path const& path, std::string_view bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    [[nodiscard]] static std::optional<std::string> read_bytes(fs::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // The names in the profile folder, sorted: shows stray temporary files and copies.
    [[nodiscard]] Words folder_names() const
    {
        Words names;
        for (auto const& entry : fs::directory_iterator(m_home))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_home;
};

std::string render(Words const& words)
{
    std::string out = "[";
    for (auto const& word : words)
        out += (out.size() > 1 ? "," : "") + ("\"" + word + "\"");
    return out + "]";
}

// ---- Accepted and refused forms ----

struct FormRow {
    char const* name;
    std::string bytes;
    LearnedData expected;
};

TEST_F(LearningEngineTest, AcceptedFormsReadAsTheirState)
{
    LearnedData full;
    full.candidates = { { "x264", 3 }, { "GRP", 0 } };
    full.active = { "x264", "x264", "X264" };
    full.protected_ = { "keep" };
    full.pending = { "GRP" };
    full.dismissed = { "no" };

    FormRow const rows[] = {
        { "empty object", "{}", {} },
        { "empty array", "[]", {} },
        { "JSON white space around", " \t\r\n{} \n\t\r", {} },
        { "unknown key skipped", R"({"active": ["x264"], "extra": 5})", { {}, { "x264" }, {}, {}, {} } },
        { "unknown key of any value, null too", R"({"extra": null, "more": [1, {"a": {}}]})", {} },
        { "unknown key given twice", R"({"extra": 1, "active": ["x"], "extra": 2})", { {}, { "x" }, {}, {}, {} } },
        { "array form, trailing elements missing", R"([{"b": 2}, ["b"]])", { { { "b", 2 } }, { "b" }, {}, {}, {} } },
        { "array form, all five",
            R"([{"x264": 3, "GRP": 0}, ["x264", "x264", "X264"], ["keep"], ["GRP"], ["no"]])", full },
        { "object form, keys in any order",
            R"({"dismissed": ["no"], "pending": ["GRP"], "protected": ["keep"],)"
            R"( "active": ["x264", "x264", "X264"], "candidates": {"GRP": 0, "x264": 3}})",
            full },
        { "largest count", R"({"candidates": {"a": 4294967295}})", { { { "a", 4294967295u } }, {}, {}, {}, {} } },
        { "repeated word in candidates keeps the last count", R"({"candidates": {"a": 1, "b": 5, "a": 2}})",
            { { { "a", 2 }, { "b", 5 } }, {}, {}, {}, {} } },
        { "escapes and UTF-8", R"({"active": ["\u00dcber", "Über", "a\"\\\/\n"]})",
            { {}, { "Über", "Über", "a\"\\/\n" }, {}, {}, {} } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        write_bytes(file(), row.bytes);
        EXPECT_EQ(load_learned_data(file()), row.expected);
    }
}

TEST_F(LearningEngineTest, RefusedFormsReadAsEmpty)
{
    // Every row also holds a valid "active" list, so a wrongly accepted file would not read as empty.
    struct Row {
        char const* name;
        std::string bytes;
    };
    Row const rows[] = {
        { "array form whose first element is not an object", R"(["a", ["b"]])" },
        { "negative count", R"({"active": ["x"], "candidates": {"a": -1}})" },
        { "fraction", R"({"active": ["x"], "candidates": {"a": 1.5}})" },
        { "integral fraction", R"({"active": ["x"], "candidates": {"a": 12.0}})" },
        { "exponent", R"({"active": ["x"], "candidates": {"a": 1e2}})" },
        { "minus zero", R"({"active": ["x"], "candidates": {"a": -0}})" },
        { "count beyond 32 bits", R"({"active": ["x"], "candidates": {"a": 4294967296}})" },
        { "count as text", R"({"active": ["x"], "candidates": {"a": "1"}})" },
        { "count null", R"({"active": ["x"], "candidates": {"a": null}})" },
        { "candidates as a list", R"({"active": ["x"], "candidates": ["a"]})" },
        { "candidates null", R"({"active": ["x"], "candidates": null})" },
        { "list holding a number", R"({"active": ["x", 1]})" },
        { "list holding null", R"({"active": ["x", null]})" },
        { "active null", R"({"pending": ["x"], "active": null})" },
        { "list as an object", R"({"active": ["x"], "pending": {}})" },
        { "repeated key", R"({"active": ["x"], "active": ["y"]})" },
        { "repeated key, the same value", R"({"active": ["x"], "pending": [], "pending": []})" },
        { "six array elements", R"([{}, ["x"], [], [], [], []])" },
        { "null", "null" },
        { "a number", "5" },
        { "a string", R"("x")" },
        { "byte-order mark", "\xEF\xBB\xBF{\"active\": [\"x\"]}" },
        { "trailing comma", R"({"active": ["x"],})" },
        { "two values", R"({"active": ["x"]} {})" },
        { "text after the value", R"({"active": ["x"]} x)" },
        { "form feed is not JSON white space", "\f{\"active\": [\"x\"]}" },
        { "no-break space is not JSON white space", "{\"active\": [\"x\"]}\xC2\xA0" },
        { "invalid UTF-8 inside a string", "{\"active\": [\"x\", \"\xFF\"]}" },
        { "invalid UTF-8 after the value", "{\"active\": [\"x\"]}\n\xC3" },
        { "lone surrogate escape", R"({"active": ["x", "\ud800"]})" },
        { "truncated", R"({"active": ["x")" },
        { "empty file", "" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        write_bytes(file(), row.bytes);
        EXPECT_EQ(load_learned_data(file()), LearnedData {});
    }
}

TEST_F(LearningEngineTest, MissingFileAndFolderInItsPlaceReadAsEmpty)
{
    EXPECT_EQ(load_learned_data(file()), LearnedData {});
    fs::create_directory(file());
    EXPECT_EQ(load_learned_data(file()), LearnedData {});
}

// A file read once and then changed behind the engine's back, keeping its size: each change must be seen.
TEST_F(LearningEngineTest, ChangesOnDiskOfTheSameSizeAreSeen)
{
    std::string const first = R"({"active":["AAA"]})";
    std::string const second = R"({"active":["BBB"]})";
    // Times well in the past, so the file's times are settled when it is read.
    auto const set_modified = [](fs::path const& path, std::time_t seconds) {
        timespec const times[2] = { { seconds, 0 }, { seconds, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    struct Change {
        char const* name;
        std::function<void(fs::path const&)> apply;
    };
    std::vector<Change> const changes = {
        { "rewritten in place with a new modification time",
            [&](fs::path const& path) {
                write_bytes(path, second);
                set_modified(path, 1600000100);
            } },
        { "replaced by rename with the same modification time",
            [&](fs::path const& path) {
                auto const replacement = path.string() + ".new";
                write_bytes(replacement, second);
                set_modified(replacement, 1600000000);
                fs::rename(replacement, path);
            } },
    };
    for (auto const& change : changes) {
        SCOPED_TRACE(change.name);
        write_bytes(file(), first);
        set_modified(file(), 1600000000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(get_active_filters(file()), Words { "AAA" });
        EXPECT_EQ(get_active_filters(file()), Words { "AAA" });
        change.apply(file());
        EXPECT_EQ(get_active_filters(file()), Words { "BBB" });
        EXPECT_EQ(load_learned_data(file()).active, Words { "BBB" });
    }
}

TEST_F(LearningEngineTest, PathIsTheHiddenFileInTheProfileFolder)
{
    EXPECT_EQ(learned_data_path(m_home), file());
    EXPECT_EQ(learned_data_path(std::nullopt), fs::path("./.tarnwick_learned.json"));
}

// ---- Written form ----

TEST_F(LearningEngineTest, EmptyStateIsWrittenAsSevenLines)
{
    save_learned_data(file(), {});
    EXPECT_EQ(read_bytes(file()),
        "{\n"
        "  \"candidates\": {},\n"
        "  \"active\": [],\n"
        "  \"protected\": [],\n"
        "  \"pending\": [],\n"
        "  \"dismissed\": []\n"
        "}");
}

TEST_F(LearningEngineTest, SmallStateIsWrittenByteForByte)
{
    LearnedData data;
    data.candidates = { { "Über", 4294967295u } };
    data.active = { "x264", "Über" };
    data.pending = { "q\"b\\s/", "\b\f\n\r\t\x01\x1f\x7f" };
    data.dismissed = { "" };
    save_learned_data(file(), data);
    EXPECT_EQ(read_bytes(file()),
        "{\n"
        "  \"candidates\": {\n"
        "    \"Über\": 4294967295\n"
        "  },\n"
        "  \"active\": [\n"
        "    \"x264\",\n"
        "    \"Über\"\n"
        "  ],\n"
        "  \"protected\": [],\n"
        "  \"pending\": [\n"
        "    \"q\\\"b\\\\s/\",\n"
        "    \"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"\n"
        "  ],\n"
        "  \"dismissed\": [\n"
        "    \"\"\n"
        "  ]\n"
        "}");
    EXPECT_EQ(load_learned_data(file()), data);
}

TEST_F(LearningEngineTest, ReplacedFileKeepsItsPermissions)
{
    save_learned_data(file(), {});
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    toggle_active(file(), "x");
    EXPECT_EQ(fs::status(file()).permissions(),
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(LearningEngineTest, SeveralCandidatesReadBackToTheSameState)
{
    LearnedData data;
    data.candidates = { { "a", 1 }, { "B", 2 }, { "c", 0 } };
    save_learned_data(file(), data);
    auto const text = read_bytes(file()).value();
    EXPECT_NE(text.find("\n    \"B\": 2"), std::string::npos);
    EXPECT_EQ(load_learned_data(file()), data);
    EXPECT_EQ(folder_names(), Words { ".tarnwick_learned.json" });
}

// ---- Commands ----

// A state written in compact form: a command that rewrites the file leaves the pretty form instead.
constexpr char const* NO_FILE = nullptr;

// A command run on the learned-word file it is given.
using Run = std::function<std::string(fs::path const&)>;

struct CommandRow {
    char const* name;
    char const* before;
    Run run;
    std::string answer;
    LearnedData after;
    bool writes;
};

Run returns_null(std::function<void(fs::path const&)> command)
{
    return [command](fs::path const& file) {
        command(file);
        return std::string("null");
    };
}

Run returns_bool(std::function<bool(fs::path const&)> command)
{
    return [command](fs::path const& file) { return std::string(command(file) ? "true" : "false"); };
}

Run returns_words(std::function<Words(fs::path const&)> command)
{
    return [command](fs::path const& file) { return render(command(file)); };
}

TEST_F(LearningEngineTest, CommandsChangeTheStateAndWriteWhenTheyShould)
{
    CommandRow const rows[] = {
        // Reading commands.
        { "get_active_filters leaves out words protected in another case",
            R"({"active": ["Flux", "x", "x", "Y"], "protected": ["flux"]})", returns_words(get_active_filters),
            R"(["x","x","Y"])", { {}, { "Flux", "x", "x", "Y" }, { "flux" }, {}, {} }, false },
        { "get_active_filters on no file", NO_FILE, returns_words(get_active_filters), "[]", {}, false },
        { "get_pending_filters as stored", R"({"pending": ["b", "a", "b"], "active": ["z"]})",
            returns_words(get_pending_filters), R"(["b","a","b"])", { {}, { "z" }, {}, { "b", "a", "b" }, {} }, false },
        { "get_dismissed as stored", R"({"dismissed": ["B", "a"]})", returns_words(get_dismissed), R"(["B","a"])",
            { {}, {}, {}, {}, { "B", "a" } }, false },

        // record_confirmed.
        { "record_confirmed counts case variants apart and files the first",
            NO_FILE, returns_null([](fs::path const& f) { record_confirmed(f, { "x264", "X264" }, true); }), "null",
            { { { "x264", 1 }, { "X264", 1 } }, { "x264" }, {}, {}, {} }, true },
        { "record_confirmed raises the count of a dismissed word and files nothing",
            R"({"candidates": {"grp": 1}, "dismissed": ["GRP"]})",
            returns_null([](fs::path const& f) { record_confirmed(f, { "grp" }, false); }), "null",
            { { { "grp", 2 } }, {}, {}, {}, { "GRP" } }, true },
        { "record_confirmed keeps tokens untrimmed, empty ones too",
            NO_FILE, returns_null([](fs::path const& f) { record_confirmed(f, { "", " x ", "a", "a" }, false); }), "null",
            { { { "", 1 }, { " x ", 1 }, { "a", 2 } }, {}, {}, { "", " x ", "a" }, {} }, true },
        { "record_confirmed with no tokens still writes",
            R"({"active": ["a"]})", returns_null([](fs::path const& f) { record_confirmed(f, {}, false); }), "null",
            { {}, { "a" }, {}, {}, {} }, true },

        // batch_scan.
        { "batch_scan counts a group over its stems",
            NO_FILE,
            returns_words([](fs::path const& f) {
                return batch_scan(f, { "Movie.2010.1080p.x264-GRP", "Other.Film.720p-GRP" }, false);
            }),
            R"(["GRP"])", { { { "GRP", 2 } }, {}, {}, { "GRP" }, {} }, true },
        { "batch_scan skips stems without marker, with a digit first or without hyphen",
            R"({"active": ["a"]})",
            returns_words([](fs::path const& f) {
                return batch_scan(f, { "Movie.2010-GRP", "Movie.1080p-1GRP", "Movie.1080p.GRP", "Movie.1080pé-ABC",
                                      "Movie.1080p_HQ-ABC", "Movie.1080p-GR.P", "Movie.1080p-GRP " },
                    false);
            }),
            "[]", { {}, { "a" }, {}, {}, {} }, true },
        { "batch_scan takes the part after the last hyphen",
            NO_FILE,
            returns_words([](fs::path const& f) { return batch_scan(f, { "Movie.2010.1080p.WEB-DL" }, true); }),
            R"(["DL"])", { { { "DL", 1 } }, { "DL" }, {}, {}, {} }, true },
        { "batch_scan finds markers in any case and with their optional parts",
            NO_FILE,
            returns_words([](fs::path const& f) { return batch_scan(f, { "MOVIE.H.264-ABC", "Movie.DirectorsCut-ABC" }, true); }),
            R"(["ABC"])", { { { "ABC", 2 } }, { "ABC" }, {}, {}, {} }, true },
        { "batch_scan adds nothing for a group known in another case",
            R"({"candidates": {"x": 3}, "dismissed": ["grp"]})",
            returns_words([](fs::path const& f) { return batch_scan(f, { "Movie.1080p-GRP" }, false); }), "[]",
            { { { "x", 3 } }, {}, {}, {}, { "grp" } }, true },
        { "batch_scan with no stems still writes",
            R"({"pending": ["p"]})", returns_words([](fs::path const& f) { return batch_scan(f, {}, false); }), "[]",
            { {}, {}, {}, { "p" }, {} }, true },

        // confirm_promotion.
        { "confirm_promotion moves every case variant out of pending",
            R"({"pending": ["Flux", "x", "flux"]})", returns_null([](fs::path const& f) { confirm_promotion(f, "FLUX"); }), "null",
            { {}, { "FLUX" }, {}, { "x" }, {} }, true },
        { "confirm_promotion of a word already active in another case",
            R"({"active": ["Flux"]})", returns_null([](fs::path const& f) { confirm_promotion(f, "flux"); }), "null",
            { {}, { "Flux" }, {}, {}, {} }, true },
        { "confirm_promotion does not trim",
            R"({"pending": ["flux"]})", returns_null([](fs::path const& f) { confirm_promotion(f, " flux"); }), "null",
            { {}, { " flux" }, {}, { "flux" }, {} }, true },

        // reject_promotion.
        { "reject_promotion dismisses and forgets every case variant",
            R"({"candidates": {"Flux": 3, "FLUX": 1, "other": 2}, "pending": ["Flux"], "active": ["flux"]})",
            returns_null([](fs::path const& f) { reject_promotion(f, "flux"); }), "null",
            { { { "other", 2 } }, { "flux" }, {}, {}, { "flux" } }, true },
        { "reject_promotion keeps a dismissed word once",
            R"({"dismissed": ["FLUX"]})", returns_null([](fs::path const& f) { reject_promotion(f, "flux"); }), "null",
            { {}, {}, {}, {}, { "FLUX" } }, true },

        // add_protected.
        { "add_protected trims and takes the word out of active, pending and candidates",
            R"({"candidates": {"flux": 1, "Flux": 2, "FLUX": 3, "y": 1}, "active": ["flux", "Flux", "x"],)"
            R"( "pending": ["FLUX"], "dismissed": ["flux"]})",
            returns_bool([](fs::path const& f) { return add_protected(f, "  FLUX \t"); }), "true",
            { { { "y", 1 } }, { "x" }, { "FLUX" }, {}, { "flux" } }, true },
        { "add_protected of a word protected in another case",
            R"({"protected": ["FLUX"], "active": ["flux"]})", returns_bool([](fs::path const& f) { return add_protected(f, "flux"); }),
            "false", { {}, { "flux" }, { "FLUX" }, {}, {} }, false },
        { "add_protected trims Unicode white space",
            NO_FILE, returns_bool([](fs::path const& f) { return add_protected(f, "\u3000flux\u00A0\u2028"); }), "true",
            { {}, {}, { "flux" }, {}, {} }, true },
        { "add_protected of spaces only", NO_FILE, returns_bool([](fs::path const& f) { return add_protected(f, " \t "); }), "false", {},
            false },
        { "add_protected of nothing", R"({"active": ["a"]})", returns_bool([](fs::path const& f) { return add_protected(f, ""); }), "false",
            { {}, { "a" }, {}, {}, {} }, false },

        // remove_protected.
        { "remove_protected drops every case variant",
            R"({"protected": ["flux", "keep", "Flux"]})", returns_null([](fs::path const& f) { remove_protected(f, "FLUX"); }), "null",
            { {}, {}, { "keep" }, {}, {} }, true },
        { "remove_protected does not trim",
            R"({"protected": ["flux"]})", returns_null([](fs::path const& f) { remove_protected(f, " flux"); }), "null",
            { {}, {}, { "flux" }, {}, {} }, true },

        // undismiss.
        { "undismiss brings the word back to pending as given",
            R"({"dismissed": ["flux", "x", "FLUX"]})", returns_null([](fs::path const& f) { undismiss(f, "Flux"); }), "null",
            { {}, {}, {}, { "Flux" }, { "x" } }, true },
        { "undismiss of a word pending in another case",
            R"({"pending": ["FLUX"]})", returns_null([](fs::path const& f) { undismiss(f, "flux"); }), "null", { {}, {}, {}, { "FLUX" }, {} },
            true },
        { "undismiss does not trim",
            R"({"dismissed": ["flux"]})", returns_null([](fs::path const& f) { undismiss(f, "flux "); }), "null",
            { {}, {}, {}, { "flux " }, { "flux" } }, true },

        // add_manual.
        { "add_manual of nothing", NO_FILE, returns_bool([](fs::path const& f) { return add_manual(f, ""); }), "false", {}, false },
        { "add_manual of spaces only", NO_FILE, returns_bool([](fs::path const& f) { return add_manual(f, "   "); }), "false", {}, false },
        { "add_manual adds a count under the exact word only",
            R"({"candidates": {"X264": 7}})", returns_bool([](fs::path const& f) { return add_manual(f, "x264"); }), "true",
            { { { "X264", 7 }, { "x264", 1 } }, { "x264" }, {}, {}, {} }, true },
        { "add_manual trims, keeps an existing count and unprotects",
            R"({"candidates": {"Flux": 4}, "protected": ["flux"], "pending": ["FLUX"], "dismissed": ["flux"]})",
            returns_bool([](fs::path const& f) { return add_manual(f, " Flux "); }), "true",
            { { { "Flux", 4 } }, { "Flux" }, {}, {}, { "flux" } }, true },
        { "add_manual of a word active in another case",
            R"({"active": ["FLUX"]})", returns_bool([](fs::path const& f) { return add_manual(f, "flux"); }), "false",
            { {}, { "FLUX" }, {}, {}, {} }, false },

        // remove_filter.
        { "remove_filter forgets the word but in protected and dismissed",
            R"({"candidates": {"Flux": 1, "x": 1}, "active": ["FLUX", "x"], "pending": ["flux"],)"
            R"( "protected": ["flux"], "dismissed": ["flux"]})",
            returns_null([](fs::path const& f) { remove_filter(f, "flux"); }), "null",
            { { { "x", 1 } }, { "x" }, { "flux" }, {}, { "flux" } }, true },
        { "remove_filter does not trim",
            R"({"active": ["flux"]})", returns_null([](fs::path const& f) { remove_filter(f, " flux"); }), "null", { {}, { "flux" }, {}, {}, {} },
            true },

        // toggle_active.
        { "toggle_active removes every case variant",
            R"({"active": ["Flux", "x", "FLUX"]})", returns_null([](fs::path const& f) { toggle_active(f, "flux"); }), "null",
            { {}, { "x" }, {}, {}, {} }, true },
        { "toggle_active twice adds the word as given",
            R"({"active": ["Flux", "FLUX"]})",
            returns_null([](fs::path const& f) {
                toggle_active(f, "flux");
                toggle_active(f, "flux");
            }),
            "null", { {}, { "flux" }, {}, {}, {} }, true },
        { "toggle_active does not trim",
            R"({"active": ["flux"]})", returns_null([](fs::path const& f) { toggle_active(f, " flux"); }), "null",
            { {}, { "flux", " flux" }, {}, {}, {} }, true },

        // Case variants under the full lower-case mapping.
        { "dotted capital I matches i with a combining dot, not plain i",
            R"({"active": ["İstanbul", "istanbul"]})", returns_null([](fs::path const& f) { remove_filter(f, "i\u0307stanbul"); }), "null",
            { {}, { "istanbul" }, {}, {}, {} }, true },
        { "capital sharp s matches sharp s, not ss",
            R"({"active": ["ẞ", "ss"]})", returns_null([](fs::path const& f) { toggle_active(f, "ß"); }), "null",
            { {}, { "ss" }, {}, {}, {} }, true },
        { "capital sigma at the end of a word lowers to final sigma",
            R"({"active": ["ΟΔΟΣ", "οδοσ"]})", returns_null([](fs::path const& f) { remove_filter(f, "οδος"); }), "null",
            { {}, { "οδοσ" }, {}, {}, {} }, true },
        { "the known set compares lower forms",
            R"({"protected": ["İ"]})", returns_null([](fs::path const& f) { record_confirmed(f, { "i\u0307", "i" }, false); }),
            "null", { { { "i\u0307", 1 }, { "i", 1 } }, {}, { "İ" }, { "i" }, {} }, true },
    };

    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(file());
        if (row.before != NO_FILE)
            write_bytes(file(), row.before);

        EXPECT_EQ(row.run(file()), row.answer);

        auto const bytes = read_bytes(file());
        if (row.writes) {
            // Members of "candidates" come in hash-map order, so only a state with at most one is compared whole.
            if (row.after.candidates.size() <= 1)
                EXPECT_EQ(bytes, learned_data_text(row.after));
            else
                EXPECT_TRUE(bytes && bytes->starts_with("{\n  \"candidates\": {\n    \""));
        } else if (row.before == NO_FILE) {
            EXPECT_FALSE(fs::exists(file()));
        } else {
            EXPECT_EQ(bytes, std::string(row.before));
        }
        EXPECT_EQ(load_learned_data(file()), row.after);
        EXPECT_EQ(folder_names().size(), fs::exists(file()) ? 1u : 0u);
    }
}

TEST_F(LearningEngineTest, BatchScanAddsOnlyOneCaseVariantOfAGroup)
{
    auto const learned = batch_scan(file(), { "A.1080p-Grp", "B.720p-GRP", "C.720p-GRP" }, false);
    ASSERT_EQ(learned.size(), 1u);
    auto const data = load_learned_data(file());
    EXPECT_EQ(data.pending, learned);
    std::uint32_t const count = learned.front() == "GRP" ? 2 : 1;
    EXPECT_EQ(data.candidates, (std::unordered_map<std::string, std::uint32_t> { { learned.front(), count } }));
}

TEST_F(LearningEngineTest, CountsStopAtTheLargest32BitValue)
{
    write_bytes(file(), R"({"candidates": {"a": 4294967294}})");
    record_confirmed(file(), { "a", "a", "a" }, false);
    EXPECT_EQ(load_learned_data(file()).candidates.at("a"), 4294967295u);
}

TEST_F(LearningEngineTest, AllPatternsFlagsWordsByTheFirstListThatIntroducedThem)
{
    write_bytes(file(),
        R"({"candidates": {"x264": 5, "Flux": 2}, "active": ["X264", "a", "b"], "protected": ["flux", "b"],)"
        R"( "pending": ["c", "a", "x264"]})");
    PatternMap const expected = {
        { "x264", { 5, true, false, true } },
        { "Flux", { 2, false, true, false } },
        { "X264", { 0, true, false, false } },
        { "a", { 0, true, false, false } },
        { "b", { 0, true, false, false } },
        { "flux", { 0, false, true, false } },
        { "c", { 1, false, false, true } },
    };
    auto const before = read_bytes(file());
    EXPECT_EQ(all_patterns(file()), expected);
    EXPECT_EQ(read_bytes(file()), before);
}

TEST_F(LearningEngineTest, AllPatternsOfAWordOnlyInActive)
{
    toggle_active(file(), "flux");
    EXPECT_EQ(all_patterns(file()), (PatternMap { { "flux", { 0, true, false, false } } }));
}

TEST_F(LearningEngineTest, QualityMarkerPatternIsBuiltOnceForAllThreads)
{
    Pattern const* seen[2] {};
    std::thread first([&] { seen[0] = &qm_pattern(); });
    std::thread second([&] { seen[1] = &qm_pattern(); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &qm_pattern());
    EXPECT_TRUE(qm_pattern().is_match("a.X.265.b"));
    EXPECT_FALSE(qm_pattern().is_match("a.x2650.b"));
}

// ---- Files that cannot be read ----

TEST_F(LearningEngineTest, UnreadableFileIsKeptBesideTheNewOne)
{
    write_bytes(file(), "{\"active\": [\"x\"],}");
    EXPECT_EQ(get_active_filters(file()), Words {});
    EXPECT_FALSE(add_manual(file(), " "));
    EXPECT_EQ(folder_names(), Words { ".tarnwick_learned.json" });

    record_confirmed(file(), { "a" }, true);
    EXPECT_EQ(read_bytes(copy()), "{\"active\": [\"x\"],}");
    EXPECT_EQ(load_learned_data(file()).active, Words { "a" });

    toggle_active(file(), "b");
    EXPECT_EQ(folder_names(), (Words { ".tarnwick_learned.json", ".tarnwick_learned.json.unreadable" }));
    EXPECT_EQ(read_bytes(copy()), "{\"active\": [\"x\"],}");
}

TEST_F(LearningEngineTest, TheFileAfterAnUnreadableOneIsReadableAgain)
{
    // Root reads a file of mode 000; a child that gives up root is refused by it as the user would be.
    fs::permissions(m_home, fs::perms::all);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            write_bytes(file(), R"({"active":["x"]})");
            fs::permissions(file(), fs::perms::none);
            toggle_active(file(), "a");
            toggle_active(file(), "b");
            struct stat info {};
            bool const readable = ::stat(file().c_str(), &info) == 0 && (info.st_mode & 0600) == 0600;
            bool const one_copy = (folder_names() == Words { ".tarnwick_learned.json", ".tarnwick_learned.json.unreadable" });
            bool const kept = (load_learned_data(file()).active == Words { "a", "b" });
            _exit(readable && one_copy && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LearningEngineTest, EarlierCopiesOfUnreadableFilesAreNotReplaced)
{
    write_bytes(copy(), "first");
    write_bytes(copy(".1"), "second");
    write_bytes(file(), "\xEF\xBB\xBF{}");
    EXPECT_TRUE(add_protected(file(), "x"));
    EXPECT_EQ(read_bytes(copy()), "first");
    EXPECT_EQ(read_bytes(copy(".1")), "second");
    EXPECT_EQ(read_bytes(copy(".2")), "\xEF\xBB\xBF{}");
    EXPECT_EQ(load_learned_data(file()).protected_, Words { "x" });

    write_bytes(file(), "null");
    save_learned_data(file(), {});
    EXPECT_EQ(read_bytes(copy(".3")), "null");
    EXPECT_EQ(load_learned_data(file()), LearnedData {});
}

TEST_F(LearningEngineTest, FolderInTheFilesPlaceIsLeftAlone)
{
    fs::create_directory(file());
    write_bytes(file() / "inside", "kept");
    record_confirmed(file(), { "a" }, false);
    EXPECT_TRUE(add_manual(file(), "b"));
    EXPECT_EQ(read_bytes(file() / "inside"), "kept");
    EXPECT_EQ(folder_names(), Words { ".tarnwick_learned.json" });
}

TEST_F(LearningEngineTest, MissingProfileFolderIsNotCreated)
{
    auto const missing = learned_data_path(m_home / "missing");
    record_confirmed(missing, { "a" }, false);
    EXPECT_EQ(batch_scan(missing, { "A.1080p-GRP" }, false), Words { "GRP" });
    EXPECT_FALSE(fs::exists(m_home / "missing"));
    EXPECT_EQ(load_learned_data(missing), LearnedData {});
}

// ---- Through the dispatcher ----

class LearningCommandsTest : public ::testing::Test {
protected:
    // The answer of one call: "ok " and the JSON result, or "error " and the rejection text as JSON.
    std::string invoke(std::string command, shell::Payload payload)
    {
        auto box = std::make_shared<testing::ReplyBox>();
        if (!handle_invoke(testing::make_request(std::move(command), std::move(payload), m_app, box)))
            return "not handled";
        auto const reply = box->wait();
        if (!reply)
            return "no answer";
        return (reply->ok ? "ok " : "error ") + reply->json;
    }
    std::string invoke(std::string command, std::string json) { return invoke(std::move(command), testing::json_payload(std::move(json))); }

    [[nodiscard]] fs::path file() const { return m_home.root() / ".tarnwick_learned.json"; }

    testing::TemporaryHome m_home;
    testing::TestApp m_app;
};

TEST_F(LearningCommandsTest, CommandsReadTheirArgumentsAndAnswerInJson)
{
    EXPECT_EQ(invoke("record_confirmed", R"({"tokens": ["x264", "X264"], "autoPromote": true, "extra": 1})"), "ok null");
    EXPECT_EQ(invoke("get_active_filters", "{}"), R"(ok ["x264"])");
    EXPECT_EQ(invoke("get_pending_filters", "[]"), "ok []");
    EXPECT_EQ(invoke("add_protected", R"({"word": "X264"})"), "ok true");
    EXPECT_EQ(invoke("add_protected", R"({"word": " x264 "})"), "ok false");
    EXPECT_EQ(invoke("add_manual", R"({"word": "  "})"), "ok false");
    EXPECT_EQ(invoke("all_patterns", "null"), R"(ok {"X264":{"count":0,"active":false,"protected":true,"pending":false}})");
    EXPECT_EQ(invoke("batch_scan", R"({"filenameStems": ["Movie.1080p-GRP"], "autoPromote": false})"), R"(ok ["GRP"])");
    EXPECT_EQ(invoke("reject_promotion", R"({"word": "grp"})"), "ok null");
    EXPECT_EQ(invoke("get_dismissed", "{}"), R"(ok ["grp"])");
}

TEST_F(LearningCommandsTest, TheFileIsLookedUpInTheProfileFolderAtEveryCall)
{
    EXPECT_EQ(invoke("toggle_active", R"({"word": "a"})"), "ok null");
    EXPECT_TRUE(fs::exists(file()));
    fs::path const elsewhere = m_home.root() / "elsewhere";
    fs::create_directory(elsewhere);
    ::setenv("HOME", elsewhere.c_str(), 1);
    EXPECT_EQ(invoke("toggle_active", R"({"word": "b"})"), "ok null");
    EXPECT_EQ(load_learned_data(elsewhere / ".tarnwick_learned.json").active, Words { "b" });
    EXPECT_EQ(load_learned_data(file()).active, Words { "a" });
}

TEST_F(LearningCommandsTest, ArgumentErrorsAreAnsweredBeforeTheFileIsTouched)
{
    struct Row {
        char const* command;
        char const* payload;
        std::string error;
    };
    Row const rows[] = {
        { "record_confirmed", "{}",
            "invalid args `tokens` for command `record_confirmed`: command record_confirmed missing required key tokens" },
        { "record_confirmed", R"({"tokens": []})",
            "invalid args `autoPromote` for command `record_confirmed`: command record_confirmed missing required key "
            "autoPromote" },
        { "batch_scan", R"({"filename_stems": [], "autoPromote": true})",
            "invalid args `filenameStems` for command `batch_scan`: command batch_scan missing required key filenameStems" },
        { "batch_scan", R"({"filenameStems": ["a", 1], "autoPromote": true})",
            "invalid args `filenameStems` for command `batch_scan`: invalid type: integer `1`, expected a string" },
        { "record_confirmed", R"({"tokens": [], "autoPromote": "yes"})",
            "invalid args `autoPromote` for command `record_confirmed`: invalid type: string \"yes\", expected a boolean" },
        { "toggle_active", R"({"word": null})",
            "invalid args `word` for command `toggle_active`: invalid type: null, expected a string" },
        { "add_manual", R"(["word"])", "invalid args `word` for command `add_manual`: command add_manual missing required key word" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.payload);
        EXPECT_EQ(invoke(row.command, row.payload), "error " + testing::rejection(row.error));
    }
    EXPECT_EQ(invoke("undismiss", shell::BytePayload { 'x' }),
        "error "
            + testing::rejection("invalid args `word` for command `undismiss`: command undismiss expected a value for key "
                                 "word but the IPC call used a bytes payload"));
    EXPECT_FALSE(fs::exists(file()));
}

}

}
