/*
 * Tests the file operations: year detection and stem cleaning, file-name sanitising, naming
 * patterns, rename previews, and a preview built from the path text alone. Folder scanning runs on
 * real temporary folders, with links, names that are not UTF-8, and permission failures tried in
 * child processes that give up root. The scan_folder and preview_renames commands go through the
 * dispatcher, which checks their JSON answers and their rejection messages. clean_stem is also
 * compared on random stems with clean_by_the_steps, a version that runs each cleaning pattern in
 * turn.
 */
#include "file_ops.h"

#include "lib.h"
#include "preview_answer.h"
#include "support/command_call.h"
#include "support/temp_folder.h"
#include "support/pattern.h"
#include "support/record.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tarnwick;
namespace fs = std::filesystem;
namespace call = tarnwick::testing;

namespace {

using Words = std::vector<std::string>;

// file() writes size bytes of 'x' (none by default) and returns the full path, so size_bytes can
// be checked against a known count.
class TempFolder : public call::TempFolder {
public:
    TempFolder() : call::TempFolder("tarnwick-file-ops") { }

    // A name containing '/' writes into a subfolder, which must already exist.
    std::string file(std::string_view name, std::size_t size = 0) const
    {
        std::string const full = at(name);
        std::ofstream(full, std::ios::binary) << std::string(size, 'x');
        return full;
    }
};

std::string clean(std::string_view stem, Words const& learned = {})
{
    return clean_stem(stem, LearnedWords(learned));
}

TEST(DetectYearAndCleanStem, FollowTheCleaningSteps)
{
    struct Row {
        char const* stem;
        Words learned;
        std::optional<std::string> year;
        std::string title;
    };
    // detect_year needs the year set off from what comes before it, but cleaning cuts from the
    // first "19"/"20" plus two digits wherever it stands. So "Movie2012" has no year yet cleans to
    // "Movie". '-' is not turned into a space, so "Movie-2012" keeps "Movie-".
    std::vector<Row> const rows = {
        { "The.Matrix.1999.1080p.BluRay.x264", {}, "1999", "The Matrix" },
        { "Blade Runner 2049 (2017)", {}, "2049", "Blade Runner" },
        { "1917", {}, "1917", "" },
        { "2001.A.Space.Odyssey.1968", {}, "2001", "" },
        { "Movie2012", {}, std::nullopt, "Movie" },
        { "Movie-2012", {}, "2012", "Movie-" },
        { "Movie_(2012)_[1080p]", {}, "2012", "Movie" },
        { "[YTS] Movie Name (2012)", {}, "2012", "Movie Name" },
        { "Cam.2018.WEBRip", {}, "2018", "" },
        { "Movie.HDR10.2160p", {}, std::nullopt, "Movie" },
        { "Movie DD+5.1", {}, std::nullopt, "Movie 5 1" },
        { "Movie.DTS-HD.MA", {}, std::nullopt, "Movie -HD MA" },
        { "Movie.Extended.Cut", { "cut" }, std::nullopt, "Movie" },
        { "Movie.Extended.Cut", { "extended cut" }, std::nullopt, "Movie Cut" },
        { "Spider-Man", { "" }, std::nullopt, "Spider - Man" },
        { "  Some_Plain..Title  ", {}, std::nullopt, "Some Plain Title" },
        // Years: the delimiters on both sides, the first one wins, the digits are any year from 1900 to 2099.
        { "Heat (1995) [2160p]", {}, "1995", "Heat" },
        { "Alien[1979]", {}, "1979", "Alien" },
        { "Top.Gun.19861", {}, std::nullopt, "Top Gun" },
        { "Film 2099", {}, "2099", "Film" },
        { "Film 1899 x", {}, std::nullopt, "Film 1899 x" },
        { "Film\n1984\n", {}, "1984", "Film\n1984" },  // "$" is not before a final line feed
        // A combining mark is part of the word: "ame" is not removed inside a decomposed Amélie.
        { "Ame\xCC\x81lie", { "ame" }, std::nullopt, "Ame\xCC\x81lie" },
        { "Ame lie", { "ame" }, std::nullopt, "lie" },
        // A superscript digit is no word character, so the token ends before it.
        { "Movie DTS\xC2\xB3", {}, std::nullopt, "Movie \xC2\xB3" },
        // Simple case folding: KELVIN SIGN and LONG S match "k" and "s".
        { "Movie 4\xE2\x84\xAA DT\xC5\xBF", {}, std::nullopt, "Movie" },
        // A single tab stays, a run of white space becomes one space, U+180E is not white space.
        { "A\tB\xE3\x80\x80\xE3\x80\x80" "C\xE1\xA0\x8E", {}, std::nullopt, "A\tB C\xE1\xA0\x8E" },
        // Brackets of either kind pair up; an unclosed one stays.
        { "Movie (Directors] Cut [x", {}, std::nullopt, "Movie Cut [x" },
        // A learned word of special characters is matched literally; one that does not compile is skipped.
        { "Movie.a+b.c", { "a+b", "\xFF" }, std::nullopt, "Movie c" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.stem);
        EXPECT_EQ(detect_year(row.stem), row.year);
        EXPECT_EQ(clean(row.stem, row.learned), row.title);
    }
}

// The cleaning steps exactly as written: every pattern run on every text, no shortcut taken. Patterns are
// compiled once per source only to keep the test quick; a compiled pattern does not change.
std::string clean_by_the_steps(std::string_view stem, Words const& learned)
{
    // The static cache lives across tests. A source that fails to compile is cached as its
    // failure, and that word is skipped on every later use.
    static std::map<std::string, shell::Result<Pattern>> cache;
    auto compiled = [](std::string const& source) -> shell::Result<Pattern> const& {
        auto found = cache.find(source);
        if (found == cache.end())
            found = cache.emplace(source, Pattern::compile(source)).first;
        return found->second;
    };
    std::string title(stem);
    // Only '.' and '_' become spaces. A '-' stays, which is why "Movie-2012" cleans to "Movie-".
    for (char& c : title) {
        if (c == '.' || c == '_')
            c = ' ';
    }
    // The first year-like run is removed together with everything after it, whatever stands before
    // it. "Top.Gun.19861" becomes "Top Gun" although it has no year.
    title = compiled("\\s*[\\(\\[]?(?:19|20)\\d{2}[\\)\\]]?.*$").value().replace_first(title, "");
    // Release tokens run before learned words. With "extended cut" learned, the token pass has
    // already taken "Extended", so "Movie.Extended.Cut" ends as "Movie Cut".
    Words words(RELEASE_TOKENS.begin(), RELEASE_TOKENS.end());
    words.insert(words.end(), learned.begin(), learned.end());
    for (auto const& word : words) {
        // The word is escaped, so "a+b" matches literally, and \b bounds it. An empty learned word
        // matches at every word boundary: "Spider-Man" becomes " Spider - Man " before trimming.
        auto pattern = compiled("(?i)\\b" + Pattern::escape(word) + "\\b");
        if (pattern)
            title = pattern.value().replace_all(title, " ");
    }
    // Brackets of either kind pair with any closing bracket. One left without a partner stays.
    title = compiled("[\\[\\(][^\\]\\)]*[\\]\\)]").value().replace_all(title, " ");
    // The trim comes before the collapse. The collapse joins only runs of two or more, so a single
    // tab survives.
    title = std::string(text::trim(title));
    return compiled("\\s{2,}").value().replace_all(title, " ");
}

// The fixed seed gives the same random stems on every run. Each stem is joined from one to nine
// pieces, made valid UTF-8 with lossy_utf8, and cleaned with each of the four learned sets, and
// the two cleanings must agree.
TEST(CleanStem, GivesTheSameTitlesAsCompilingEveryPatternAtItsUse)
{
    std::vector<std::string> const pieces = { "The", "Matrix", "DD+", "H264", "x264", "DTS", "dts", "TS", "ts", "4K",
        "4\xE2\x84\xAA", "DT\xC5\xBF", "\xC5\xBF", "HDR", "HDR10", "hdr-10", "WEB-DL", "web", "dl", "Blu-Ray", "(", ")",
        "[", "]", "2012", "19", "20", "1080p", "Cut", "cut", "Ame\xCC\x81lie", "\xC2\xB3", "\xE2\x80\xBF", ".", "_", "-",
        " ", "  ", "\t", "\xC2\xA0", "\xE1\xA0\x8E", "+", "dd5", "Extended", "\xC3\x89T\xC3\x89", "\xFF" };
    std::vector<Words> const learned_sets = { {}, { "cut", "extended cut", "k", "s" }, { "" }, { "-dl", "\xC3\xA9t\xC3\xA9" } };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 9);
    for (int i = 0; i < 3000; ++i) {
        std::string stem;
        for (int n = length(random); n > 0; --n)
            stem += pieces[piece(random)];
        stem = text::lossy_utf8(stem);
        for (auto const& learned : learned_sets) {
            SCOPED_TRACE(stem);
            ASSERT_EQ(clean(stem, learned), clean_by_the_steps(stem, learned));
        }
    }
}

// Reserved characters and control characters are removed, tab and line feeds included. Non-ASCII
// white space is trimmed from the ends but kept inside, while runs of ASCII spaces collapse.
// "CON." is left as it is.
TEST(SanitizeFileName, RemovesIllegalCharactersTrimsAndCollapsesSpaces)
{
    struct Row {
        std::string name;
        std::string expected;
    };
    std::vector<Row> const rows = {
        { "a<b>c:d\"e/f\\g|h?i*j", "abcdefghij" },
        { std::string("a\0b\x1F" "c\td\ne\rf", 11), "abcdef" },
        { "  Heat  (1995)  ", "Heat (1995)" },
        { "a\xC2\xA0\xC2\xA0" "b", "a\xC2\xA0\xC2\xA0" "b" },
        { "\xC2\xA0Heat\xE3\x80\x80", "Heat" },
        { "CON.", "CON." },
        { "", "" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sanitize_file_name(row.name), row.expected);
    }
}

// The title goes in first, so a title containing "{year}" has it replaced too. '/' and the tab are
// removed by sanitising, the placeholders are case-sensitive, and the extension is always added
// after a dot.
TEST(ApplyNamingPattern, ReplacesTitleThenYearThenSanitizes)
{
    struct Row {
        char const* pattern;
        char const* title;
        char const* expected;
    };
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

// "/m/README", "/m/.mkv", "/" and "/m/.." give no preview, while "notes.txt" and the repeated path
// each give one. With no year the suggestion is the title alone, so "Movie2012.MKV" becomes
// "Movie.mkv". The ':' stays in the clean query but is removed from the name.
TEST(PreviewRenames, BuildsLocalPreviewsAndSkipsPathsWithoutExtensionOrStem)
{
    Words const paths = { "/m/The.Matrix.1999.1080p.BluRay.x264.mkv", "/m/Movie2012.MKV", "/m/1917.mkv",
        "/m/A.Beautiful.Mind:2001.mkv", "/m/notes.txt", "/m/README", "/m/.mkv", "/", "/m/..", "/m/1917.mkv" };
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

// "remux" is removed as a learned word. An invalid byte in the stem becomes the replacement
// character, while one in the extension drops the path, leaving three previews from four paths.
TEST(PreviewRenames, UsesLearnedWordsAndLeavesInvalidTextLossy)
{
    auto const previews = preview_renames({ "/m/Heat.Remux.1995.mkv", "/m/Heat.Remux.mkv", "/m/B\xFF.1995.mkv",
                                              "/m/x.mk\xFF" },
        { "remux" }, "{title} ({year})");
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews[0].suggested_name, "Heat (1995).mkv");
    EXPECT_EQ(previews[1].suggested_name, "Heat.mkv");
    EXPECT_EQ(previews[2].original_name, "B\xEF\xBF\xBD.1995.mkv");
    EXPECT_EQ(previews[2].suggested_name, "B\xEF\xBF\xBD (1995).mkv");
}

// Nothing is read from disk: the size is 0 and the extension is lower-cased. A path with no
// extension, no stem or an invalid extension gives no file.
TEST(PreviewFile, TakesTheRecordFromThePathTextAlone)
{
    auto const file = preview_file("/nowhere/Heat.1995.MKV");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, (VideoFile { "/nowhere/Heat.1995.MKV", "Heat.1995.MKV", "Heat.1995", "mkv", 0 }));
    EXPECT_FALSE(preview_file("/m/README"));
    EXPECT_FALSE(preview_file("/m/.mkv"));
    EXPECT_FALSE(preview_file("/m/a.\xFF"));
}

std::vector<std::string> names_of(std::vector<VideoFile> const& files)
{
    std::vector<std::string> names;
    for (auto const& file : files)
        names.push_back(file.filename);
    return names;
}

// Only video files lying directly in the folder are listed. Folders named like videos, files in
// sub-folders, ".mkv", ".part", text files and files with no extension are left out. The order is
// by bytes: capitals before lower case, and "Movie 10" before "Movie 2". The extension match
// ignores case.
TEST(ScanFolder, ListsVideoFilesDirectlyInTheFolderSortedByBytes)
{
    TempFolder folder;
    folder.file("b.mkv", 3);
    folder.file("A.mkv", 1);
    folder.file("a.mkv");
    folder.file("B.mkv");
    folder.file("Movie 10.mkv");
    folder.file("Movie 2.mkv");
    folder.file("Movie.MKV", 7);
    folder.file("Movie.2012.mkv");
    folder.file(".mkv");
    folder.file("movie.mkv.part");
    folder.file("notes.txt");
    folder.file("README");
    folder.file("Caf\xC3\xA9.Webm");
    fs::create_directory(folder.path() + "/Extras.mkv");
    fs::create_directory(folder.path() + "/sub");
    folder.file("sub/inner.mkv");

    auto const files = scan_folder(folder.path());
    ASSERT_TRUE(files.ok()) << files.error();
    EXPECT_EQ(names_of(files.value()),
        (std::vector<std::string> { "A.mkv", "B.mkv", "Caf\xC3\xA9.Webm", "Movie 10.mkv", "Movie 2.mkv", "Movie.2012.mkv",
            "Movie.MKV", "a.mkv", "b.mkv" }));
    auto const& movie = files.value()[6];
    EXPECT_EQ(movie, (VideoFile { folder.path() + "/Movie.MKV", "Movie.MKV", "Movie", "mkv", 7 }));
    EXPECT_EQ(files.value()[5].stem, "Movie.2012");
    EXPECT_EQ(files.value()[2].ext, "webm");
    EXPECT_EQ(files.value()[8].size_bytes, 3u);
}

// Links are followed to find the type, so the folder link and the dangling link are dropped. The
// size is the link's own, which equals the length of its target path, not the target's 5000 bytes.
TEST(ScanFolder, FollowsLinksForTheTypeAndTakesTheLinksOwnSize)
{
    TempFolder folder;
    TempFolder elsewhere;
    std::string const target = elsewhere.file("Target.mkv", 5000);
    fs::create_symlink(target, folder.path() + "/Linked.mkv");
    fs::create_symlink(elsewhere.path(), folder.path() + "/Folder.mkv");
    fs::create_symlink(elsewhere.path() + "/missing.mkv", folder.path() + "/Dangling.mkv");

    auto const files = scan_folder(folder.path());
    ASSERT_TRUE(files.ok());
    ASSERT_EQ(files.value().size(), 1u);
    EXPECT_EQ(files.value()[0].filename, "Linked.mkv");
    EXPECT_EQ(files.value()[0].size_bytes, target.size());

    // A link to a folder is scanned as the folder.
    fs::create_symlink(folder.path(), elsewhere.path() + "/back");
    auto const through_link = scan_folder(elsewhere.path() + "/back");
    ASSERT_TRUE(through_link.ok());
    EXPECT_EQ(names_of(through_link.value()), (std::vector<std::string> { "Linked.mkv" }));
    EXPECT_EQ(through_link.value()[0].path, elsewhere.path() + "/back/Linked.mkv");
}

// The message repeats the path exactly as given, including the empty path and one with an embedded
// NUL byte.
TEST(ScanFolder, RefusesWhatIsNotAFolderWithThePathAsGiven)
{
    TempFolder folder;
    std::string const file = folder.file("Heat.mkv");
    std::vector<std::string> const paths = { file, folder.path() + "/missing", file + "/below", "",
        folder.path() + std::string("\0/x", 3) };
    for (auto const& path : paths) {
        SCOPED_TRACE(path);
        auto const result = scan_folder(path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "not a directory: " + path);
    }
}

TEST(ScanFolder, JoinsWithoutDoublingATrailingSeparatorAndListsAnEmptyFolder)
{
    TempFolder folder;
    folder.file("Heat.mkv");
    auto const files = scan_folder(folder.path() + "/");
    ASSERT_TRUE(files.ok());
    ASSERT_EQ(files.value().size(), 1u);
    EXPECT_EQ(files.value()[0].path, folder.path() + "/Heat.mkv");

    TempFolder empty;
    auto const none = scan_folder(empty.path());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty());
}

TEST(ScanFolder, ConvertsNamesThatAreNotUtf8Lossily)
{
    TempFolder folder;
    folder.file("Caf\xE9.mkv");
    folder.file("x.mk\xE9");
    auto const files = scan_folder(folder.path());
    ASSERT_TRUE(files.ok());
    ASSERT_EQ(files.value().size(), 1u);
    EXPECT_EQ(files.value()[0].filename, "Caf\xEF\xBF\xBD.mkv");
    EXPECT_EQ(files.value()[0].stem, "Caf\xEF\xBF\xBD");
    EXPECT_EQ(files.value()[0].path, folder.path() + "/Caf\xEF\xBF\xBD.mkv");
}

// Tests run as root, which reads every folder whatever its mode; a child that gives up root sees the modes.
void become_nobody()
{
    // The group is dropped first, because once the user is no longer root setgid is refused. Exit
    // status 3 sets a failed drop apart from the test's own 0 and 1.
    if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(3);
}

TEST(ScanFolder, AFolderThatCannotBeListedGivesAnEmptyList)
{
    TempFolder folder;
    // The parent stays open so the unprivileged child can reach the locked folder.
    fs::permissions(folder.path(), fs::perms::all);
    std::string const locked = folder.path() + "/locked";
    fs::create_directory(locked);
    std::ofstream(locked + "/Heat.mkv") << "x";
    fs::permissions(locked, fs::perms::none);
    // The child is a fresh run of this test alone, whatever threads earlier tests left running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failing to list the folder is not an error: the result is ok with an empty list.
    EXPECT_EXIT(
        {
            become_nobody();
            auto const files = scan_folder(locked);
            _exit(files.ok() && files.value().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With no permissions on the parent, the child cannot read inner's attributes, and the scan
// reports it as not a directory.
TEST(ScanFolder, AFolderWhoseAttributesCannotBeReadIsNotAFolder)
{
    TempFolder folder;
    fs::permissions(folder.path(), fs::perms::none);
    fs::create_directory(folder.path() + "/inner");
    std::string const inner = folder.path() + "/inner";
    // The child is a fresh run of this test alone, whatever threads earlier tests left running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            become_nobody();
            auto const files = scan_folder(inner);
            _exit(!files.ok() && files.error() == "not a directory: " + inner ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ScanFolder, AnEntryWhoseAttributesCannotBeReadIsSkipped)
{
    // The folder can be listed (read) but not entered (no search permission), so no entry's type can be read.
    TempFolder folder;
    // Others may read the folder but not search it.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_read);
    folder.file("Heat.mkv");
    // The child is a fresh run of this test alone, whatever threads earlier tests left running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            become_nobody();
            auto const files = scan_folder(folder.path());
            _exit(files.ok() && files.value().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// One synchronous call through the dispatcher; its answer is given before handle_invoke returns.
call::Reply invoke(std::string command, std::string arguments)
{
    call::TestApp app;
    auto box = std::make_shared<call::ReplyBox>();
    // Exactly one reply must be in the box, and waiting zero milliseconds works only because the
    // reply is already there. A missing reply fails the check and returns an empty Reply, so the
    // test carries on.
    EXPECT_TRUE(handle_invoke(call::make_request(std::move(command), call::json_payload(std::move(arguments)), app, box)));
    EXPECT_EQ(box->count(), 1);
    auto const reply = box->wait(std::chrono::milliseconds(0));
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(call::Reply {});
}

TEST(ScanFolderCommand, ReadsThePathAndAnswersWithTheRecords)
{
    call::TemporaryHome home;
    TempFolder folder;
    folder.file("Heat.1995.MKV", 12);
    folder.file("notes.txt");

    // The unknown key "extra" is ignored. The answer lists the fields in the order path, filename,
    // stem, ext, size_bytes, and it is given on the calling thread.
    auto const listed = invoke("scan_folder", R"({"path":")" + folder.path() + R"(","extra":1})");
    EXPECT_TRUE(listed.ok);
    EXPECT_EQ(listed.json, R"([{"path":")" + folder.path() + R"(/Heat.1995.MKV","filename":"Heat.1995.MKV",)"
            R"("stem":"Heat.1995","ext":"mkv","size_bytes":12}])");
    EXPECT_EQ(listed.thread, std::this_thread::get_id());

    std::string const file = folder.path() + "/notes.txt";
    struct Row {
        std::string arguments;
        std::string rejection;
    };
    // Key names are case-sensitive, so "Path" counts as missing. A wrong type gives a message
    // naming the type found and the type expected.
    std::vector<Row> const rows = {
        { R"({"path":")" + file + R"("})", "not a directory: " + file },
        { "{}", "invalid args `path` for command `scan_folder`: command scan_folder missing required key path" },
        { R"({"Path":"/"})", "invalid args `path` for command `scan_folder`: command scan_folder missing required key path" },
        { R"({"path":5})", "invalid args `path` for command `scan_folder`: invalid type: integer `5`, expected a string" },
        { R"({"path":null})", "invalid args `path` for command `scan_folder`: invalid type: null, expected a string" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto const reply = invoke("scan_folder", row.arguments);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json, call::rejection(row.rejection));
    }
}

TEST(PreviewRenamesCommand, ReadsItsThreeArgumentsInOrder)
{
    call::TemporaryHome home;
    // The learned-words argument is spelled "learnedFilters". In the answer every field is
    // written, the unset ones as null, and README is skipped.
    auto const previews = invoke("preview_renames",
        R"({"paths":["/m/Heat.Remux.1995.mkv","/m/README"],"learnedFilters":["remux"],"pattern":"{year} - {title}"})");
    EXPECT_TRUE(previews.ok);
    EXPECT_EQ(previews.json,
        R"([{"source_path":"/m/Heat.Remux.1995.mkv","original_name":"Heat.Remux.1995.mkv","suggested_name":"1995 - Heat.mkv",)"
        R"("clean_query":"Heat","detected_year":"1995","tmdb_id":null,"confidence":0,"nfo_meta":null}])");
    EXPECT_EQ(invoke("preview_renames", R"({"paths":[],"learnedFilters":[],"pattern":""})").json, "[]");

    struct Row {
        std::string arguments;
        std::string rejection;
    };
    // Each row has one fault, and the message names the argument concerned; the snake-case
    // spelling counts as missing.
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
        auto const reply = invoke("preview_renames", row.arguments);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json, call::rejection(row.rejection));
    }
}

TEST(PreviewRenamesCommand, AnswersWhatTheEngineWritesOfItsPreviews)
{
    Words many;
    // Every seventh path is skipped as a README. The years run from 1900 to 2019, so each one is
    // detected.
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
        // The answer's text must equal the JSON of the plain previews, whatever the size of the
        // input and including quotes that must be escaped and text that is not UTF-8.
        EXPECT_EQ(preview_renames_answer(row.paths, row.learned, row.pattern).text,
            json::to_json(preview_renames(row.paths, row.learned, row.pattern)));
    }
}

}
