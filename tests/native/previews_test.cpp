/*
 * Checks how rename previews are built from paths alone: the sanitizer, the naming pattern,
 * preview_renames, preview_file and the PreviewWalk underneath them. The walk hands out one
 * preview per accepted path through next() until it returns null. The walk test requires that
 * preview_renames, the JSON answer written as it goes, and the TMDB previews without a key all
 * give what the walk hands out, for borrowed and owned paths alike. The command tests go through
 * invoke_sync with camelCase JSON arguments and compare both the answer and the rejection text.
 */
#include "naming/preview_answer.h"
#include "naming/previews.h"
#include "tmdb/preview.h"

#include "support/command_call.h"
#include "support/record.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tarnwick;
namespace call = tarnwick::testing;

namespace {

using Words = std::vector<std::string>;

TEST(SanitizeFileName, RemovesIllegalCharactersTrimsAndCollapsesSpaces)
{
    struct Row {
        std::string name;
        std::string expected;
    };
    // Forbidden characters and ASCII controls are dropped. Ordinary spaces are collapsed and
    // trimmed. The multibyte characters in the middle of row four are kept as they are, but those
    // at the ends of row five are trimmed. Reserved names such as "CON." are left alone. The
    // second row gives an explicit length so that its embedded NUL is part of the input.
    std::vector<Row> const rows = {
        { "a<b>c:d\"e/f\\g|h?i*j", "abcdefghij" },
        { std::string("a\0b\x1F" "c\td\ne\rf", 11), "abcdef" },
        { "  Heat  (1995)  ", "Heat (1995)" },
        { "a\xC2\xA0\xC2\xA0" "b", "a\xC2\xA0\xC2\xA0" "b" },
        { "\xC2\xA0Heat\xE3\x80\x80", "Heat" },
        { "CON.", "CON." },
        { "", "" },
        // DEL, the C1 controls and the bidirectional controls, which would make a name display as another.
        { "Movie \u202Egpj.exe (1999).mkv", "Movie gpj.exe (1999).mkv" },
        { "a\x7F" "b\xC2\x80" "c\xC2\x85" "d\xC2\x9F" "e", "abcde" },
        { "\u200Ea\u200Fb\u202Ac\u202Bd\u202Ce\u202Df\u202Eg\u2066h\u2067i\u2068j\u2069k", "abcdefghijk" },
        { "\u202E Heat \u2069", "Heat" },
        { "Heat\u200F  (1995)", "Heat (1995)" },
        // Their neighbours stay, and so do bytes that are not UTF-8.
        { "a\xC2\xA0" "b\u200Dc\u2065d\u202Fe\u2070f", "a\xC2\xA0" "b\u200Dc\u2065d\u202Fe\u2070f" },
        { "a\x85" "b\xFF" "c\xE2\x80", "a\x85" "b\xFF" "c\xE2\x80" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sanitize_file_name(row.name), row.expected);
    }
}

TEST(ApplyNamingPattern, ReplacesTitleThenYearThenSanitizes)
{
    struct Row {
        char const* pattern;
        char const* title;
        char const* expected;
    };
    // The title is put in first and the year after it, so "{year}" inside a title is filled too.
    // Placeholders are case-sensitive. The sanitizer then drops "/" and the tab and trims, so an
    // empty title leaves "(1995).mkv" and an empty pattern leaves ".mkv".
    std::vector<Row> const rows = {
        { "{title} ({year})", "Heat", "Heat (1995).mkv" },
        { "{year} - {title}", "Heat", "1995 - Heat.mkv" },
        { "{title}/{year}", "Heat", "Heat1995.mkv" },
        { "{title}  ({year})", "Heat", "Heat (1995).mkv" },
        { "{title}\t({year})", "Heat", "Heat(1995).mkv" },
        { "", "Heat", ".mkv" },
        { "Film", "Heat", "Film.mkv" },
        { "{title} ({year})", "{year} Heat", "1995 Heat (1995).mkv" },
        { "{Title} {YEAR}", "Heat", "{Title} {YEAR}.mkv" },
        { "{title} ({year})", "", "(1995).mkv" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(apply_naming_pattern(row.pattern, row.title, "1995", "mkv"), row.expected);
    }
}

TEST(PreviewRenames, BuildsLocalPreviewsAndSkipsPathsWithoutExtensionOrStem)
{
    Words const paths = { "/m/The.Matrix.1999.1080p.BluRay.x264.mkv", "/m/Movie2012.MKV", "/m/1917.mkv",
        "/m/A.Beautiful.Mind:2001.mkv", "/m/notes.txt", "/m/README", "/m/.mkv", "/", "/m/..", "/m/1917.mkv" };
    // Paths without a stem or extension ("/m/README", "/m/.mkv", "/", "/m/..") are skipped, while
    // the repeated "/m/1917.mkv" appears twice, in input order. "1917" becomes the year and leaves
    // an empty title. Without a detected year the parentheses vanish, giving "Movie.mkv". The ":"
    // kept in the clean query is removed only from the name. The extension is lower-cased.
    auto const previews = preview_renames(paths, {}, "{title} ({year})");
    std::vector<RenamePreview> const expected = {
        { "/m/The.Matrix.1999.1080p.BluRay.x264.mkv", "The.Matrix.1999.1080p.BluRay.x264.mkv", "The Matrix (1999).mkv",
            "The Matrix", "1999", std::nullopt, 0, std::nullopt },
        { "/m/Movie2012.MKV", "Movie2012.MKV", "Movie.mkv", "Movie", std::nullopt, std::nullopt, 0, std::nullopt },
        { "/m/1917.mkv", "1917.mkv", "(1917).mkv", "", "1917", std::nullopt, 0, std::nullopt },
        { "/m/A.Beautiful.Mind:2001.mkv", "A.Beautiful.Mind:2001.mkv", "A Beautiful Mind.mkv", "A Beautiful Mind:",
            std::nullopt, std::nullopt, 0, std::nullopt },
        { "/m/notes.txt", "notes.txt", "notes.txt", "notes", std::nullopt, std::nullopt, 0, std::nullopt },
        { "/m/1917.mkv", "1917.mkv", "(1917).mkv", "", "1917", std::nullopt, 0, std::nullopt },
    };
    EXPECT_EQ(previews, expected);
    EXPECT_TRUE(preview_renames({}, {}, "{title}").empty());
}

TEST(PreviewRenames, UsesLearnedWordsAndLeavesInvalidTextLossy)
{
    // The learned word "remux" is removed regardless of case. The path whose extension is not
    // UTF-8 is skipped, so three of four remain, and the invalid byte in a stem shows in lossy
    // form in both names.
    auto const previews = preview_renames({ "/m/Heat.Remux.1995.mkv", "/m/Heat.Remux.mkv", "/m/B\xFF.1995.mkv",
                                              "/m/x.mk\xFF" },
        { "remux" }, "{title} ({year})");
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews[0].suggested_name, "Heat (1995).mkv");
    EXPECT_EQ(previews[1].suggested_name, "Heat.mkv");
    EXPECT_EQ(previews[2].original_name, "B\xEF\xBF\xBD.1995.mkv");
    EXPECT_EQ(previews[2].suggested_name, "B\xEF\xBF\xBD (1995).mkv");
}

TEST(PreviewFile, TakesTheRecordFromThePathTextAlone)
{
    // The path does not exist, yet a record comes back, built from the text alone: size 0, the
    // extension lower-cased, the dots of the stem kept.
    auto const file = preview_file("/nowhere/Heat.1995.MKV");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, (VideoFile { "/nowhere/Heat.1995.MKV", "Heat.1995.MKV", "Heat.1995", "mkv", 0 }));
    EXPECT_FALSE(preview_file("/m/README"));
    EXPECT_FALSE(preview_file("/m/.mkv"));
    EXPECT_FALSE(preview_file("/m/a.\xFF"));
}

// What a walk hands out to its end; a walk that has ended stays ended.
std::vector<LocalPreview> walk_to_end(PreviewWalk& walk)
{
    std::vector<LocalPreview> handed;
    // Each preview is moved out before next() is called again.
    while (auto* local = walk.next())
        handed.push_back(std::move(*local));
    // One more call after the end must still give null.
    EXPECT_FALSE(walk.next());
    return handed;
}

// Every caller of the walk (the previews, the answer written as they are made, the TMDB previews without a
// key) gives what it hands out, and a walk that owns its paths hands out what one that borrows them does.
TEST(PreviewWalk, HandsOutThePreviewOfEachPathTheSameToEveryCaller)
{
    namespace fs = std::filesystem;
    // An unreadable file, a file behind a locked folder and a file in a folder that does not exist
    // must still be previewed by name, so the walk must not need to open them.
    call::TempFolder folder("tarnwick-walk");
    std::string const unreadable = folder.at("Heat.1995.mkv");
    std::ofstream(unreadable) << "not a film";
    fs::permissions(unreadable, fs::perms::none);
    fs::create_directory(folder.at("locked"));
    std::string const behind_locked = folder.at("locked/Alien.1979.avi");
    fs::permissions(folder.at("locked"), fs::perms::none);
    std::string const missing = folder.at("gone/The.Thing.1982.mkv");

    Words many;
    Words many_previewed;
    // Every fifth path is a refused README, so 112,000 of the 140,000 are expected to be
    // previewed, in order.
    for (int index = 0; index < 140'000; ++index) {
        many.push_back(index % 5 == 0 ? "/m/README" : "/films/Film." + std::to_string(index) + ".2001.mkv");
        if (index % 5 != 0)
            many_previewed.push_back(many.back());
    }
    struct Row {
        char const* name;
        Words paths;
        Words learned;
        Words previewed;
    };
    std::vector<Row> const rows = {
        { "none", {}, {}, {} },
        { "refused paths only", { "/m/README", "/m/.mkv", "/", "/m/x.mk\xFF" }, {}, {} },
        { "refused and repeated paths", { "/m/README", "/m/Heat.1995.MKV", "/m/.mkv", "/m/Heat.1995.MKV", "/" }, {},
            { "/m/Heat.1995.MKV", "/m/Heat.1995.MKV" } },
        { "files that cannot be read or are not there", { unreadable, behind_locked, missing }, { "thing" },
            { unreadable, behind_locked, missing } },
        { "more paths than are let go at once", many, {}, many_previewed },
    };
    // Every endpoint points at a loopback port 9 address and the key is empty; the TMDB previews
    // must then equal the local ones.
    Endpoints nowhere { "http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9", "" };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        PreviewWalk borrowed(row.paths, row.learned, "{title} ({year})");
        auto const handed = walk_to_end(borrowed);
        ASSERT_EQ(handed.size(), row.previewed.size());
        std::vector<RenamePreview> previews;
        for (std::size_t index = 0; index < handed.size(); ++index) {
            EXPECT_EQ(handed[index].preview.source_path, row.previewed[index]);
            EXPECT_EQ(handed[index].ext, preview_file(row.previewed[index])->ext);
            previews.push_back(handed[index].preview);
        }

        // The same paths, handed over as an owned copy, must give exactly what the borrowing walk
        // gave.
        PreviewWalk owned(Words(row.paths), row.learned, "{title} ({year})");
        EXPECT_EQ(walk_to_end(owned), handed);
        EXPECT_EQ(preview_renames(row.paths, row.learned, "{title} ({year})"), previews);
        // The answer written while the walk runs must be byte for byte what serializing all the
        // previews at once gives.
        EXPECT_EQ(preview_renames_answer(json::Writer {}, row.paths, row.learned, "{title} ({year})").text,
            json::to_json(previews));
        EXPECT_EQ(wait(preview_renames_tmdb(nowhere, row.paths, row.learned, "{title} ({year})", "")), previews);
    }

    // The learned word "thing" strips "Thing" from "The.Thing.1982", which leaves "The". The
    // locked and unreadable files still get their names.
    PreviewWalk files({ unreadable, behind_locked, missing }, { "thing" }, "{title} ({year})");
    Words names;
    while (auto const* local = files.next())
        names.push_back(local->preview.suggested_name);
    EXPECT_EQ(names, (Words { "Heat (1995).mkv", "Alien (1979).avi", "The (1982).mkv" }));
}

TEST(PreviewRenamesCommand, ReadsItsThreeArgumentsInOrder)
{
    call::TemporaryHome home;
    // The arguments use the key "learnedFilters", README is dropped, and the JSON keeps the
    // members in a fixed order with nulls written out.
    auto const previews = call::invoke_sync("preview_renames",
        R"({"paths":["/m/Heat.Remux.1995.mkv","/m/README"],"learnedFilters":["remux"],"pattern":"{year} - {title}"})");
    EXPECT_TRUE(previews.ok);
    EXPECT_EQ(previews.json,
        R"([{"source_path":"/m/Heat.Remux.1995.mkv","original_name":"Heat.Remux.1995.mkv","suggested_name":"1995 - Heat.mkv",)"
        R"("clean_query":"Heat","detected_year":"1995","tmdb_id":null,"confidence":0,"nfo_meta":null}])");
    EXPECT_EQ(call::invoke_sync("preview_renames", R"({"paths":[],"learnedFilters":[],"pattern":""})").json, "[]");

    struct Row {
        std::string arguments;
        std::string rejection;
    };
    // Each missing key is named in its rejection, and "learned_filters" does not count as
    // "learnedFilters"; wrong types are reported with the value and the expected type.
    std::vector<Row> const rows = {
        { R"({"learnedFilters":[],"pattern":""})",
            "invalid args `paths` for command `preview_renames`: command preview_renames missing required key paths" },
        { R"({"paths":[],"learned_filters":[],"pattern":""})",
            "invalid args `learnedFilters` for command `preview_renames`: command preview_renames missing required key learnedFilters" },
        { R"({"paths":[],"learnedFilters":[]})",
            "invalid args `pattern` for command `preview_renames`: command preview_renames missing required key pattern" },
        { R"({"paths":"/m/a.mkv","learnedFilters":[],"pattern":""})",
            R"(invalid args `paths` for command `preview_renames`: invalid type: string "/m/a.mkv", expected a sequence)" },
        { R"({"paths":[1],"learnedFilters":[],"pattern":""})",
            "invalid args `paths` for command `preview_renames`: invalid type: integer `1`, expected a string" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto const reply = call::invoke_sync("preview_renames", row.arguments);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json, call::rejection(row.rejection));
    }
}

TEST(PreviewRenamesCommand, AnswersWhatTheEngineWritesOfItsPreviews)
{
    Words many;
    // Every seventh path is a README, and the years cycle through 1900 to 2019.
    for (int index = 0; index < 150'000; ++index)
        many.push_back(index % 7 == 0 ? "/m/README" : "/films/Movie.Number." + std::to_string(index) + "." + std::to_string(1900 + index % 120) + ".1080p.mkv");
    struct Row {
        char const* name;
        Words paths;
        Words learned;
        std::string pattern;
    };
    std::vector<Row> const rows = {
        { "none", {}, {}, "{title}" },
        { "skipped and repeated paths",
            { "/m/The.Matrix.1999.1080p.BluRay.x264.mkv", "/m/Movie2012.MKV", "/m/notes.txt", "/m/README", "/m/.mkv", "/", "/m/..", "/m/Movie2012.MKV" },
            {}, "{title} ({year})" },
        { "learned words and text that is not UTF-8", { "/m/Heat.Remux.1995.mkv", "/m/B\xFF.1995.mkv", "/m/x.mk\xFF", "/m/\"q\".mkv" },
            { "remux" }, "{year} - {title}" },
        { "more paths than are let go at once", many, { "number" }, "{title} ({year})" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // The command's JSON must equal to_json of preview_renames for every row, including
        // invalid UTF-8, quoted names and the largest list.
        EXPECT_EQ(preview_renames_answer(json::Writer {}, row.paths, row.learned, row.pattern).text,
            json::to_json(preview_renames(row.paths, row.learned, row.pattern)));
    }
}

}
