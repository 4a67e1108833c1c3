/*
 * Tests the renamer end to end. The JSON form of rename previews, results, jobs and NFO records is
 * written and read, including the exact error texts for malformed input. escape_xml and write_nfo
 * are checked byte for byte, and xmllint confirms the output parses. rename_one and
 * perform_renames are run against real files in temporary folders. Children that give up root via
 * EXPECT_EXIT check permission-dependent behaviour. A fixture then drives the rename_files command
 * through handle_invoke and its worker thread, with generate_nfo read from saved settings.
 */
#include "naming/renamer.h"

#include "commands/lib.h"
#include "naming/folder_scan.h"
#include "naming/nfo_file.h"
#include "naming/previews.h"
#include "support/child_process.h"
#include "support/command_call.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace tarnwick;
namespace fs = std::filesystem;
namespace call = tarnwick::testing;

namespace {

// The base class owns the temporary folder and supplies at(), root() and path(); this subclass
// only adds helpers to create files and list what the folder holds.
class TempFolder : public call::TempFolder {
public:
    TempFolder() : call::TempFolder("tarnwick-renamer") { }

    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // whole content is on disk before the path is returned. Binary mode writes the bytes as given,
    // and an existing file of that name is truncated.
    std::string file(std::string_view name, std::string_view content = "video") const
    {
        std::ofstream(at(name), std::ios::binary) << content;
        return at(name);
    }
    // The names in the folder, sorted.
    [[nodiscard]] std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (auto const& entry : fs::directory_iterator(root()))
            found.push_back(entry.path().filename().string());
        // directory_iterator gives no set order, so the names are sorted before tests compare them
        // with their expected lists.
        std::sort(found.begin(), found.end());
        return found;
    }
};

std::string contents(std::string const& path)
{
    // Binary mode keeps every byte, so comparisons with the written text are exact even for
    // non-UTF-8 content.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Tests run as root, which writes and renames whatever the modes say; a child that gives up root is held to them.
void become_nobody()
{
    // The group must be dropped first, because once the user id is no longer root the process may
    // no longer change its group. Exit code 3 keeps this failure apart from the 0 and 1 verdicts
    // the children return.
    if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(3);
}

constexpr char const* XMLLINT = "/usr/bin/xmllint";

// What xmllint prints for `arguments` (errors included) and whether it exited with 0.
struct Lint {
    bool passed;
    std::string output;
};

// The program path is prepended as the first argument. Output is read to its end before waiting,
// so a child that prints a lot cannot stall on a full pipe while the parent waits.
Lint xmllint(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), XMLLINT);
    tarnwick::test::ChildProcess lint(std::move(arguments), {}, tarnwick::test::ErrorOutput::Captured);
    std::string output = lint.read_output();
    int const status = lint.wait_for_end();
    // A child killed by a signal did not exit normally, so it counts as failed whatever status
    // value it carries.
    return { WIFEXITED(status) && WEXITSTATUS(status) == 0, std::move(output) };
}

// The record holds seven cast names, of which the NFO keeps only the first five. Its plot and
// poster URL contain '&' to exercise escaping.
NfoMeta heat()
{
    return NfoMeta { "Heat", "1995", "A thief & a cop.", 7.9, 170, { "Action", "Crime" }, "Michael Mann",
        { "Al Pacino", "Robert De Niro", "Val Kilmer", "Jon Voight", "Tom Sizemore", "Diane Venora", "Amy Brenneman" },
        949, "https://image.tmdb.org/t/p/w500/heat.jpg?a=1&b=2" };
}

// Every key is written even when its value is null, in field order, and a whole-number rating of 7
// is written as 7.0.
TEST(RenameRecords, AreWrittenWithEveryKeyInFieldOrder)
{
    RenamePreview const plain { "/m/Heat.mkv", "Heat.mkv", "Heat.mkv", "Heat", std::nullopt, std::nullopt, 0, std::nullopt };
    EXPECT_EQ(json::to_json(std::vector<RenamePreview> { plain }),
        R"([{"source_path":"/m/Heat.mkv","original_name":"Heat.mkv","suggested_name":"Heat.mkv","clean_query":"Heat",)"
        R"("detected_year":null,"tmdb_id":null,"confidence":0,"nfo_meta":null}])");

    NfoMeta meta { "Alien", "1979", "", 7, 117, {}, "Ridley Scott", {}, 348, std::nullopt };
    RenamePreview const matched { "/m/a.mkv", "a.mkv", "Alien (1979).mkv", "Alien", "1979", 348, 95, meta };
    EXPECT_EQ(json::to_json(matched),
        R"({"source_path":"/m/a.mkv","original_name":"a.mkv","suggested_name":"Alien (1979).mkv","clean_query":"Alien",)"
        R"("detected_year":"1979","tmdb_id":348,"confidence":95,"nfo_meta":{"title":"Alien","year":"1979","plot":"",)"
        R"("rating":7.0,"runtime":117,"genres":[],"director":"Ridley Scott","cast":[],"tmdb_id":348,"poster_url":null}})");

    // NaN has no JSON number form, so the rating must come out as null.
    meta.rating = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(json::to_json(meta).find(R"("rating":null)"), std::string::npos);

    EXPECT_EQ(json::to_json(std::vector<RenameResult> {
                  { "/m/a.mkv", true, std::nullopt, "/m/b.mkv", true },
                  { "/m/c.mkv", false, "Source file not found", std::nullopt, false } }),
        R"([{"source_path":"/m/a.mkv","success":true,"error":null,"new_path":"/m/b.mkv","nfo_written":true},)"
        R"({"source_path":"/m/c.mkv","success":false,"error":"Source file not found","new_path":null,"nfo_written":false}])");
}

// A job may be an object with its keys in any order, with unknown keys ignored and nfo_meta null
// or absent. It may also be a three-element array. NfoMeta is read the same two ways: an integer
// rating 8 becomes 8.0, and a poster_url left out of the object form reads as nullopt.
TEST(RenameRecords, ReadJobsInObjectAndArrayForm)
{
    std::string const meta = R"({"title":"Heat","year":"1995","plot":"p","rating":8,"runtime":170,"genres":["Crime"],)"
                             R"("director":"d","cast":["a"],"tmdb_id":949,"extra":{"page":true}})";
    auto const read = json::read_text<std::vector<RenameJob>>(
        R"([{"source_path":"/m/a.mkv","target_name":"b.mkv"},)"
        R"({"target_name":"b.mkv","source_path":"/m/a.mkv","nfo_meta":null,"other":1},)"
        R"(["/m/a.mkv","b.mkv",null],)"
        R"({"source_path":"/m/a.mkv","target_name":"b.mkv","nfo_meta":)" + meta + "}," +
        R"(["/m/a.mkv","b.mkv",["T","Y","P",7.5,1,[],"D",[],2,"u"]]])");
    ASSERT_TRUE(read.ok()) << read.error();
    auto const& jobs = read.value();
    ASSERT_EQ(jobs.size(), 5u);
    RenameJob const bare { "/m/a.mkv", "b.mkv", std::nullopt };
    EXPECT_EQ(jobs[0], bare);
    EXPECT_EQ(jobs[1], bare);
    EXPECT_EQ(jobs[2], bare);
    EXPECT_EQ(jobs[3].nfo_meta, (NfoMeta { "Heat", "1995", "p", 8.0, 170, { "Crime" }, "d", { "a" }, 949, std::nullopt }));
    EXPECT_EQ(jobs[4].nfo_meta, (NfoMeta { "T", "Y", "P", 7.5, 1, {}, "D", {}, 2, "u" }));
}

TEST(RenameRecords, RefuseMalformedJobsWithTheReadersTexts)
{
    // Builds an NfoMeta object without every key whose name occurs anywhere in drop. "plot cast"
    // therefore removes both keys, and any key that is a substring of drop would go too.
    auto meta_without = [](std::string_view drop) {
        std::vector<std::pair<std::string, std::string>> const members = { { "title", R"("T")" }, { "year", R"("Y")" },
            { "plot", R"("P")" }, { "rating", "1" }, { "runtime", "1" }, { "genres", "[]" }, { "director", R"("D")" },
            { "cast", "[]" }, { "tmdb_id", "1" }, { "poster_url", "null" } };
        std::string text = "{";
        for (auto const& [key, value] : members) {
            if (drop.find(key) != std::string_view::npos)
                continue;
            // text.size() > 1 means something already follows "{", so a comma goes before every
            // member but the first.
            text += (text.size() > 1 ? "," : "") + ("\"" + key + "\":" + value);
        }
        return text + "}";
    };
    auto with_meta = [](std::string const& meta) {
        return R"([{"source_path":"a","target_name":"b","nfo_meta":)" + meta + "}]";
    };
    struct Row {
        std::string jobs;
        std::string error;
    };
    // When several keys are missing, the first in field order is named (plot before cast). An
    // array that is too short states the expected count; one that is too long says fewer elements.
    // runtime as u32 refuses 90.5, -1 and 4294967296. tmdb_id as u64 refuses 1e2, which reads as
    // the float 100.0 even though it is whole. A rating given as a string is refused.
    std::vector<Row> const rows = {
        { R"({"source_path":"a","target_name":"b"})", "invalid type: map, expected a sequence" },
        { R"(["a"])", R"(invalid type: string "a", expected struct RenameJob)" },
        { "[5]", "invalid type: integer `5`, expected struct RenameJob" },
        { R"([["a","b"]])", "invalid length 2, expected struct RenameJob with 3 elements" },
        { R"([["a","b",null,null]])", "invalid length 4, expected fewer elements in array" },
        { R"([{"target_name":"b"}])", "missing field `source_path`" },
        { R"([{"source_path":"a"}])", "missing field `target_name`" },
        { R"([{"source_path":5,"target_name":"b"}])", "invalid type: integer `5`, expected a string" },
        { with_meta(meta_without("plot cast")), "missing field `plot`" },
        { with_meta(meta_without("title")), "missing field `title`" },
        { with_meta(R"("x")"), R"(invalid type: string "x", expected struct NfoMeta)" },
        { with_meta(R"(["T","Y","P",1,1,[],"D",[],1])"), "invalid length 9, expected struct NfoMeta with 10 elements" },
        { with_meta(R"(["T","Y","P",1,1,[],"D",[],1,null,0])"), "invalid length 11, expected fewer elements in array" },
        { with_meta(R"(["T","Y","P",1,90.5,[],"D",[],1,null])"), "invalid type: floating point `90.5`, expected u32" },
        { with_meta(R"(["T","Y","P",1,-1,[],"D",[],1,null])"), "invalid value: integer `-1`, expected u32" },
        { with_meta(R"(["T","Y","P",1,4294967296,[],"D",[],1,null])"), "invalid value: integer `4294967296`, expected u32" },
        { with_meta(R"(["T","Y","P",1,1,[],"D",[],1e2,null])"), "invalid type: floating point `100.0`, expected u64" },
        { with_meta(R"(["T","Y","P","8",1,[],"D",[],1,null])"), R"(invalid type: string "8", expected f64)" },
        { with_meta(R"(["T","Y","P",1,1,[3],"D",[],1,null])"), "invalid type: integer `3`, expected a string" },
        { with_meta(R"(["T","Y","P",1,1,[],"D",[],1,5])"), "invalid type: integer `5`, expected a string" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.jobs);
        auto const read = json::read_text<std::vector<RenameJob>>(row.jobs);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), row.error);
    }
    // poster_url is the one NfoMeta key that may be left out of the object form.
    EXPECT_TRUE(json::read_text<std::vector<RenameJob>>(with_meta(meta_without("poster_url"))).ok());
}

// "&amp;" becomes "&amp;amp;" because existing entities are not recognised. Non-ASCII text and
// control bytes pass through escape_xml unchanged; dropping disallowed characters is write_nfo's
// job.
TEST(EscapeXml, ReplacesTheFiveSpecialCharactersOnce)
{
    struct Row {
        std::string text;
        std::string expected;
    };
    std::vector<Row> const rows = {
        { "Tom & Jerry's <Best>", "Tom &amp; Jerry&apos;s &lt;Best&gt;" },
        { "\"&amp;\"", "&quot;&amp;amp;&quot;" },
        { "Am\xC3\xA9lie\t\x01", "Am\xC3\xA9lie\t\x01" },
        { "", "" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(escape_xml(row.text), row.expected);
    }
}

// The NFO goes beside the video with its extension replaced by .nfo. Actors carry order 0 to 4,
// the id appears both as tmdbid and as the default uniqueid, and the '&' in the poster URL is
// escaped.
TEST(WriteNfo, WritesTheMovieRecordByteForByte)
{
    TempFolder folder;
    ASSERT_TRUE(write_nfo(folder.at("Heat (1995).mkv"), heat()));
    EXPECT_EQ(contents(folder.at("Heat (1995).nfo")),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<movie>\n"
        "  <title>Heat</title>\n"
        "  <year>1995</year>\n"
        "  <plot>A thief &amp; a cop.</plot>\n"
        "  <rating>7.9</rating>\n"
        "  <runtime>170</runtime>\n"
        "  <genre>Action</genre>\n"
        "  <genre>Crime</genre>\n"
        "  <director>Michael Mann</director>\n"
        "  <actor>\n    <name>Al Pacino</name>\n    <order>0</order>\n  </actor>\n"
        "  <actor>\n    <name>Robert De Niro</name>\n    <order>1</order>\n  </actor>\n"
        "  <actor>\n    <name>Val Kilmer</name>\n    <order>2</order>\n  </actor>\n"
        "  <actor>\n    <name>Jon Voight</name>\n    <order>3</order>\n  </actor>\n"
        "  <actor>\n    <name>Tom Sizemore</name>\n    <order>4</order>\n  </actor>\n"
        "  <tmdbid>949</tmdbid>\n"
        "  <uniqueid type=\"tmdb\" default=\"true\">949</uniqueid>\n"
        "  <thumb aspect=\"poster\">https://image.tmdb.org/t/p/w500/heat.jpg?a=1&amp;b=2</thumb>\n"
        "</movie>\n");
}

// An empty genre list, an empty cast and a missing poster each still leave an empty line in place
// of their block. A rating of 0 is written as 0.0, and the year is copied as text even when it is
// not a number.
TEST(WriteNfo, LeavesEmptyLinesForEmptyBlocks)
{
    TempFolder folder;
    NfoMeta const bare { "Tom & Jerry's <Best>", "UNKNOWN", "", 0, 0, {}, "", {}, 0, std::nullopt };
    ASSERT_TRUE(write_nfo(folder.at("x.mkv"), bare));
    EXPECT_EQ(contents(folder.at("x.nfo")),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<movie>\n"
        "  <title>Tom &amp; Jerry&apos;s &lt;Best&gt;</title>\n"
        "  <year>UNKNOWN</year>\n"
        "  <plot></plot>\n"
        "  <rating>0.0</rating>\n"
        "  <runtime>0</runtime>\n"
        "\n"
        "  <director></director>\n"
        "\n"
        "  <tmdbid>0</tmdbid>\n"
        "  <uniqueid type=\"tmdb\" default=\"true\">0</uniqueid>\n"
        "\n"
        "</movie>\n");
}

// 7.25 and 7.75 are exact in binary, so they are true ties and go to the even digit (7.2, 7.8).
// 6.35 is stored slightly below itself and becomes 6.3, while 0.05 is stored slightly above and
// becomes 0.1. 9.96 carries into 10.0. The same r.nfo is rewritten for each row, which works
// because every previous write left XML behind.
TEST(WriteNfo, RoundsTheRatingToOneDecimalWithTiesToEven)
{
    struct Row {
        double rating;
        char const* text;
    };
    std::vector<Row> const rows = {
        { 7.25, "7.2" }, { 7.75, "7.8" }, { 8, "8.0" }, { 0, "0.0" }, { 0.05, "0.1" }, { 9.96, "10.0" }, { 6.35, "6.3" },
    };
    TempFolder folder;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.rating);
        NfoMeta meta = heat();
        meta.rating = row.rating;
        ASSERT_TRUE(write_nfo(folder.at("r.mkv"), meta));
        EXPECT_NE(contents(folder.at("r.nfo")).find(std::string("  <rating>") + row.text + "</rating>\n"), std::string::npos);
    }
}

// Only the last extension is replaced, and a name with none gets .nfo appended. ".mkv" counts as
// all stem under std::filesystem, so it becomes ".mkv.nfo".
TEST(WriteNfo, NamesTheFileAfterTheStemOfTheNewName)
{
    struct Row {
        char const* new_name;
        char const* nfo_name;
    };
    std::vector<Row> const rows = {
        { "Alien (1979).mkv", "Alien (1979).nfo" },
        { "Alien (1979)", "Alien (1979).nfo" },
        { "a.b.mkv", "a.b.nfo" },
        { ".mkv", ".mkv.nfo" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.new_name);
        TempFolder folder;
        ASSERT_TRUE(write_nfo(folder.at(row.new_name), heat()));
        EXPECT_EQ(folder.names(), (std::vector<std::string> { row.nfo_name }));
    }
}

// 253 bytes fit in a 255-byte file name, but the stem plus ".nfo" makes 257 bytes. The final
// listing shows that none of the failures, in any of these cases, leaves a partial or temporary
// file behind.
TEST(WriteNfo, FailsWithoutLeavingAnyFileBehind)
{
    TempFolder folder;
    // A name that fits as a video name but not with ".nfo" appended.
    std::string const long_name(253, 'n');
    EXPECT_FALSE(write_nfo(folder.at(long_name), heat()));
    // A folder stands where the NFO file would go.
    fs::create_directory(folder.at("Heat.nfo"));
    EXPECT_FALSE(write_nfo(folder.at("Heat.mkv"), heat()));
    // The folder itself is gone (a file stands in its place).
    std::string const not_a_folder = folder.file("plain");
    EXPECT_FALSE(write_nfo(not_a_folder + "/Heat.mkv", heat()));
    // A path ending in a separator has no file name to derive an NFO name from.
    EXPECT_FALSE(write_nfo(folder.at("/"), heat()));
    // The length 8 is given explicitly, so the NUL inside "/a\0b.mkv" stays part of the string
    // instead of ending it.
    EXPECT_FALSE(write_nfo(folder.path() + std::string("/a\0b.mkv", 8), heat()));
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Heat.nfo", "plain" }));
    EXPECT_TRUE(fs::is_directory(folder.at("Heat.nfo")));
}

// An existing file is replaced only when it is at most limit bytes and, after one optional UTF-8
// byte order mark and ASCII white space, begins with '<'. "<" plus limit - 1 spaces is exactly
// 4194304 bytes and is replaced; one byte more is not. A second byte order mark, a UTF-16 mark or
// a non-breaking space before the '<' all keep the file.
TEST(WriteNfo, ReplacesAnExistingFileOnlyWhenItReadsAsXmlOfAtMostFourMebibytes)
{
    std::size_t const limit = 4 * 1024 * 1024;
    struct Row {
        std::string name;
        std::string existing;
        bool replaced;
    };
    std::vector<Row> const rows = {
        { "an nfo file", "<?xml version=\"1.0\"?>\n<movie><title>old</title></movie>\n", true },
        { "a byte order mark and white space first", "\xEF\xBB\xBF \t\r\n<movie/>", true },
        { "four mebibytes", "<" + std::string(limit - 1, ' '), true },
        { "a byte more", "<" + std::string(limit, ' '), false },
        { "a video", "\x1A\x45\xDF\xA3" + std::string(800 * 1024, 'v'), false },
        { "a text", "old text that is longer than nothing", false },
        { "an empty file", "", false },
        { "only white space", " \n\t", false },
        { "two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF<movie/>", false },
        { "a byte order mark in UTF-16", "\xFF\xFE<\0m\0", false },
        { "other white space first", "\xC2\xA0<movie/>", false },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        folder.file("Heat.nfo", row.existing);
        EXPECT_EQ(write_nfo(folder.at("Heat.mkv"), heat()), row.replaced);
        std::string const now = contents(folder.at("Heat.nfo"));
        // rfind with position 0 only matches at the very start, so this checks that the new file
        // begins with the XML declaration.
        if (row.replaced)
            EXPECT_EQ(now.rfind("<?xml", 0), 0u);
        else
            EXPECT_TRUE(now == row.existing);
        // Whether the file was replaced or kept, it is still the folder's only entry, so no
        // temporary file stays behind.
        EXPECT_EQ(folder.names(), (std::vector<std::string> { "Heat.nfo" }));
    }
}

TEST(WriteNfo, DropsEveryCharacterXmlDoesNotAllow)
{
    ASSERT_TRUE(fs::exists(XMLLINT)) << XMLLINT << " is missing: make test installs it with the Debian package libxml2-utils";
    // The controls XML 1.0 refuses, U+FFFE, U+FFFF and an ill-formed byte, among characters it allows: tab, line feed,
    // DEL, a C1 control, a letter beyond the Basic Multilingual Plane and the markup characters.
    std::string const hostile = std::string("a\0b\x01" "c\x07" "d\x1B" "e\x0B" "f\x0C" "g\x1F" "h", 15)
        + "\xEF\xBF\xBE" "i\xEF\xBF\xBF" "j\xFF" "k\tl\nm\x7F" "n\xC2\x85" "o\xF0\x9F\x8E\xAC" "p<&>'\"";
    // Of the hostile text, the disallowed controls, U+FFFE and U+FFFF vanish, and the ill-formed
    // byte after j becomes U+FFFD. Everything from k on is kept as it was.
    std::string const kept = "abcdefghij\xEF\xBF\xBD" "k\tl\nm\x7F" "n\xC2\x85" "o\xF0\x9F\x8E\xAC" "p<&>'\"";
    // The hostile text goes into every text field and into the first genre and first actor. That
    // is why the XPath checks read genre[1] and actor[1]/name.
    NfoMeta const meta { hostile, hostile, hostile, 7.5, 120, { hostile, "Crime" }, hostile, { hostile, "Val Kilmer" }, 949,
        hostile };
    TempFolder folder;
    ASSERT_TRUE(write_nfo(folder.at("Heat.mkv"), meta));
    std::string const nfo = folder.at("Heat.nfo");
    auto const checked = xmllint({ "--noout", nfo });
    EXPECT_TRUE(checked.passed) << checked.output;
    for (std::string const element : { "title", "year", "plot", "genre[1]", "director", "actor[1]/name", "thumb" }) {
        SCOPED_TRACE(element);
        // string() yields an element's text with entities resolved, so each element should read
        // back as exactly the kept characters.
        auto const read = xmllint({ "--xpath", "string(/movie/" + element + ")", nfo });
        EXPECT_TRUE(read.passed) << read.output;
        // xmllint ends what it prints with a line feed.
        EXPECT_EQ(read.output, kept + "\n");
    }
    // In the raw file the tab and line feed stay literal, while the five markup characters appear
    // as entities.
    EXPECT_NE(contents(nfo).find("  <title>abcdefghij\xEF\xBF\xBD" "k\tl\nm\x7F" "n\xC2\x85" "o\xF0\x9F\x8E\xAC"
                                  "p&lt;&amp;&gt;&apos;&quot;</title>\n"),
        std::string::npos);

    // The record with nothing to drop reads as XML too.
    ASSERT_TRUE(write_nfo(folder.at("Heat (1995).mkv"), heat()));
    auto const plain = xmllint({ "--noout", folder.at("Heat (1995).nfo") });
    EXPECT_TRUE(plain.passed) << plain.output;
}

// Results follow job order, and a failed job does not stop the ones after it. With generate_nfo
// false no result reports an NFO. An empty job list gives an empty result list.
TEST(RenameFiles, ReportsEachJobInOrder)
{
    TempFolder folder;
    std::string const first = folder.file("a.mkv", "A");
    std::string const third = folder.file("c.mkv", "C");
    auto const results = perform_renames({ { first, "Alien (1979).mkv", std::nullopt },
                                             { folder.at("missing.mkv"), "x.mkv", std::nullopt },
                                             { third, "Heat (1995).mkv", std::nullopt } },
        false);
    std::vector<RenameResult> const expected = {
        { first, true, std::nullopt, folder.at("Alien (1979).mkv"), false },
        { folder.at("missing.mkv"), false, "Source file not found", std::nullopt, false },
        { third, true, std::nullopt, folder.at("Heat (1995).mkv"), false },
    };
    EXPECT_EQ(results, expected);
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Alien (1979).mkv", "Heat (1995).mkv" }));
    EXPECT_EQ(contents(folder.at("Alien (1979).mkv")), "A");
    EXPECT_TRUE(perform_renames({}, true).empty());
}

TEST(RenameFiles, RefusesTargetsThatAreNotPlainFileNames)
{
    TempFolder folder;
    std::string const source = folder.file("a.mkv");
    fs::create_directory(folder.at("sub"));
    // Parent references, subfolders, a drive-style prefix, a backslash, the dot names, an empty
    // name, a bare separator and an embedded NUL are all refused. The refusal quotes the target
    // and happens before any file is touched.
    std::vector<std::string> const targets = { "../x.mkv", "sub/x.mkv", "C:x.mkv", "..\\x.mkv", ".", "..", "", "/",
        std::string("a\0b.mkv", 7) };
    for (auto const& target : targets) {
        SCOPED_TRACE(target);
        auto const result = rename_one({ source, target, heat() }, true);
        EXPECT_EQ(result, (RenameResult { source, false, "Target name is not a valid file name: " + target, std::nullopt, false }));
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "a.mkv", "sub" }));
}

TEST(RenameFiles, RefusesTargetsThatWouldHideTheVideoOrMakeItAnNfoFile)
{
    struct Row {
        std::string target;
        std::string error;
    };
    // The leading-dot check comes before the .nfo check, so ".nfo" gets the dot message. The .nfo
    // suffix is matched in any letter case.
    std::vector<Row> const rows = {
        { ".mkv", "Target name begins with a dot, which would hide the file: .mkv" },
        { ".hackSign (2002).mkv", "Target name begins with a dot, which would hide the file: .hackSign (2002).mkv" },
        { ".nfo", "Target name begins with a dot, which would hide the file: .nfo" },
        { "Heat.nfo", "Target name ends in .nfo, which is kept for NFO files: Heat.nfo" },
        { "Heat (1995).NFO", "Target name ends in .nfo, which is kept for NFO files: Heat (1995).NFO" },
        { "Heat.mkv.nFo", "Target name ends in .nfo, which is kept for NFO files: Heat.mkv.nFo" },
    };
    TempFolder folder;
    std::string const source = folder.file("a.mkv", "A");
    for (auto const& row : rows) {
        SCOPED_TRACE(row.target);
        EXPECT_EQ(rename_one({ source, row.target, heat() }, true),
            (RenameResult { source, false, row.error, std::nullopt, false }));
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "a.mkv" }));
    // A name that only holds ".nfo" passes.
    EXPECT_TRUE(rename_one({ source, "Heat.nfo.mkv", std::nullopt }, false).success);
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Heat.nfo.mkv" }));
}

TEST(RenameFiles, AnEmptyTitleWithTheEmptyPatternLeavesTheVideoListed)
{
    TempFolder folder;
    std::string const source = folder.file("1995.mkv");
    folder.file("Heat.1995.mkv");
    // With an empty pattern and nothing to match, "1995.mkv" yields the suggestion ".mkv". The dot
    // rule refuses that, so the scan still finds both videos.
    auto const previews = preview_renames({ source }, {}, "");
    ASSERT_EQ(previews.size(), 1u);
    ASSERT_EQ(previews[0].suggested_name, ".mkv");
    EXPECT_FALSE(rename_one({ source, previews[0].suggested_name, std::nullopt }, false).success);
    auto const listed = scan_folder(folder.path());
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.value().size(), 2u);
}

TEST(RenameFiles, NeverWritesAnNfoOverAVideoRenamedBefore)
{
    // The first job would give a video the name that the second job's NFO file takes.
    std::string const video = "\x1A\x45\xDF\xA3" + std::string(800 * 1024, 'v');
    TempFolder folder;
    std::string const first = folder.file("a.mkv", video);
    std::string const second = folder.file("b.mkv", "B");
    // The first job's target is refused by the .nfo rule. This leaves Heat.nfo free for the NFO
    // that the second job writes beside Heat.mkv.
    auto const results = perform_renames({ { first, "Heat.nfo", std::nullopt }, { second, "Heat.mkv", heat() } }, true);
    std::vector<RenameResult> const expected = {
        { first, false, "Target name ends in .nfo, which is kept for NFO files: Heat.nfo", std::nullopt, false },
        { second, true, std::nullopt, folder.at("Heat.mkv"), true },
    };
    EXPECT_EQ(results, expected);
    EXPECT_TRUE(contents(first) == video);
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Heat.mkv", "Heat.nfo", "a.mkv" }));

    // A video that got an NFO name some other way keeps it: the NFO file is not written.
    TempFolder other;
    other.file("Heat.nfo", video);
    std::string const third = other.file("c.mkv", "C");
    // The existing Heat.nfo does not begin with '<', so write_nfo keeps it. The rename still
    // succeeds, but nfo_written is false.
    EXPECT_EQ(rename_one({ third, "Heat.mkv", heat() }, true),
        (RenameResult { third, true, std::nullopt, other.at("Heat.mkv"), false }));
    EXPECT_TRUE(contents(other.at("Heat.nfo")) == video);
}

TEST(RenameFiles, NeverRenamesAnotherFileThanTheOneListed)
{
    // Three names that all read as "bad\uFFFD00.mkv" on the page; the last is that text itself.
    std::string const fffd = "bad\xEF\xBF\xBD" "00.mkv";
    TempFolder folder;
    // The bytes 0xFF and 0xFE are not valid UTF-8 and read as U+FFFD, so all three names share one
    // lossy text. The scan reports each of them under that text.
    folder.file("bad\xFF" "00.mkv", "ff");
    folder.file("bad\xFE" "00.mkv", "fe");
    folder.file(fffd, "fffd");
    auto const listed = scan_folder(folder.path());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 3u);
    std::string const error = "Source name is ambiguous: more than one name in its folder reads as " + fffd;
    for (auto const& file : listed.value()) {
        ASSERT_EQ(file.path, folder.at(fffd));
        // Every listed path is the lossy text, so a rename could pick the wrong file. It is
        // refused for all three while more than one name in the folder reads the same.
        EXPECT_EQ(rename_one({ file.path, "Heat (1995).mkv", heat() }, true),
            (RenameResult { file.path, false, error, std::nullopt, false }));
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "bad\xEF\xBF\xBD" "00.mkv", "bad\xFE" "00.mkv", "bad\xFF" "00.mkv" }));
    EXPECT_EQ(contents(folder.at(fffd)), "fffd");

    fs::remove(folder.at("bad\xFE" "00.mkv"));
    // With the 0xFE file gone, two names still read alike and the refusal stands.
    EXPECT_EQ(rename_one({ folder.at(fffd), "Heat (1995).mkv", std::nullopt }, false).error, error);
    // With one name left that reads so, the name that is that text is renamed; a name that is not valid UTF-8 cannot be.
    fs::remove(folder.at("bad\xFF" "00.mkv"));
    EXPECT_TRUE(rename_one({ folder.at(fffd), "Heat (1995).mkv", std::nullopt }, false).success);
    EXPECT_EQ(contents(folder.at("Heat (1995).mkv")), "fffd");
    folder.file("bad\xFF" "00.mkv", "ff");
    // Once the real U+FFFD file is renamed away, its text no longer names any file. The name with
    // the invalid byte is never taken for it, so the result is not found and that file is
    // untouched.
    EXPECT_EQ(rename_one({ folder.at(fffd), "Alien.mkv", std::nullopt }, false).error, "Source file not found");
    EXPECT_EQ(contents(folder.at("bad\xFF" "00.mkv")), "ff");

    // The same holds for the folders on the way.
    std::string const lossy_folder = "d\xEF\xBF\xBD";
    for (std::string const& name : std::vector<std::string> { "d\xFF", lossy_folder }) {
        fs::create_directory(folder.at(name));
        std::ofstream(folder.at(name) + "/a.mkv") << name;
    }
    std::string const inside = folder.at(lossy_folder) + "/a.mkv";
    // A lossy folder name is checked the same way: "d\xFF" and the real U+FFFD folder read alike.
    // The error names the folder, and the file inside stays.
    EXPECT_EQ(rename_one({ inside, "b.mkv", std::nullopt }, false),
        (RenameResult { inside, false, "Source name is ambiguous: more than one name in its folder reads as " + lossy_folder,
            std::nullopt, false }));
    EXPECT_TRUE(fs::exists(inside));
}

TEST(RenameFiles, RefusesASourceHoldingUFFFDWhoseFolderCannotBeListed)
{
    // Root lists any folder; a child that gives up root may pass through this one but not list it.
    std::string const name = "bad\xEF\xBF\xBD" "00.mkv";
    TempFolder folder;
    std::string const source = folder.file(name);
    // The test folder is opened to everyone so the child can rename the listable source inside it.
    fs::permissions(folder.path(), fs::perms::all);
    std::string const hidden = folder.at("hidden");
    fs::create_directory(hidden);
    std::ofstream(hidden + "/" + name) << "video";
    // Others may pass through hidden but not read it, so the child cannot list its names to rule
    // out lookalikes.
    fs::permissions(hidden, fs::perms::owner_all | fs::perms::others_exec);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if the unlistable case is refused with its own text and the same name
    // in a listable folder still renames.
    EXPECT_EXIT(
        {
            become_nobody();
            auto const refused = rename_one({ hidden + "/" + name, "Heat.mkv", std::nullopt }, false);
            bool const clear = refused.error
                == "Source name is ambiguous: its folder cannot be listed to tell it from other names that read as " + name;
            _exit(clear && rename_one({ source, "Heat.mkv", std::nullopt }, false).success ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RenameFiles, AnNfoTheUserMayNotWriteIsLeftAlone)
{
    // Root writes any file whatever its mode; a child that gives up root is held to the owner and the mode.
    TempFolder folder;
    fs::permissions(folder.path(), fs::perms::all);
    struct Row {
        uid_t owner;
        fs::perms mode;
        bool written;
    };
    // Writability follows owner and mode as they apply to the child. A root-owned 0644 file is
    // kept and a root-owned 0666 file is replaced. A 0644 file owned by the child's own id is
    // replaced, while a 0444 file it owns is kept. The rename itself succeeds in every row.
    std::vector<Row> const rows = {
        { 0, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, false },
        { 0, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write
                | fs::perms::others_read | fs::perms::others_write,
            true },
        { 65534, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, true },
        { 65534, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false },
    };
    std::string const old = "<movie><title>old</title></movie>\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string const nfo = folder.file("Movie " + std::to_string(i) + ".nfo", old);
        // The group is set to the same id as the owner.
        ASSERT_EQ(::chown(nfo.c_str(), rows[i].owner, rows[i].owner), 0);
        fs::permissions(nfo, rows[i].mode);
        // Each row gets its own video and its own NFO name, so the rows do not affect one another.
        folder.file(std::to_string(i) + ".mkv");
    }
    // The child is a fresh run of this test alone, whatever threads earlier tests left running; it exits with the
    // number of the first row that went wrong, counted from 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            become_nobody();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                std::string const name = "Movie " + std::to_string(i);
                auto const result = rename_one({ folder.at(std::to_string(i) + ".mkv"), name + ".mkv", heat() }, true);
                // Every old NFO is valid XML, so only its owner and mode decide whether it is
                // replaced.
                bool const replaced = contents(folder.at(name + ".nfo")) != old;
                if (!result.success || result.nfo_written != rows[i].written || replaced != rows[i].written)
                    _exit(static_cast<int>(i) + 1);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RenameFiles, NeverReplacesAnotherFile)
{
    TempFolder folder;
    std::string const source = folder.file("a.mkv", "A");
    folder.file("Heat (1995).mkv", "existing");
    // The refusal names the target, and both files keep their contents.
    auto const result = rename_one({ source, "Heat (1995).mkv", heat() }, true);
    EXPECT_EQ(result, (RenameResult { source, false, "A file named Heat (1995).mkv already exists in that folder",
                          std::nullopt, false }));
    EXPECT_EQ(contents(source), "A");
    EXPECT_EQ(contents(folder.at("Heat (1995).mkv")), "existing");
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Heat (1995).mkv", "a.mkv" }));

    // A folder of that name is not replaced either.
    fs::create_directory(folder.at("Alien.mkv"));
    // An existing folder of the target name blocks the rename too.
    EXPECT_FALSE(rename_one({ source, "Alien.mkv", std::nullopt }, false).success);
    EXPECT_EQ(contents(source), "A");
}

TEST(RenameFiles, ATargetEqualToTheSourceSucceedsAndTouchesNothing)
{
    TempFolder folder;
    std::string const source = folder.file("Heat (1995).mkv", "A");
    struct stat before {};
    ASSERT_EQ(stat(source.c_str(), &before), 0);
    // The target names the file that is already there, so the call reports success with the source
    // as new_path. There is no metadata, so no NFO is written.
    auto const result = rename_one({ source, "Heat (1995).mkv", std::nullopt }, true);
    EXPECT_EQ(result, (RenameResult { source, true, std::nullopt, source, false }));
    struct stat after {};
    ASSERT_EQ(stat(source.c_str(), &after), 0);
    // The same inode and an unchanged change time show that no rename or rewrite touched the file.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
    EXPECT_EQ(contents(source), "A");
}

TEST(RenameFiles, RefusesSourcesThatDoNotExistOrHoldANul)
{
    TempFolder folder;
    std::string const real = folder.file("a.mkv");
    fs::create_symlink(folder.at("gone.mkv"), folder.at("dangling.mkv"));
    // A dangling link exists as a link but not as a file, so it counts as missing. A NUL, a
    // trailing separator and an empty path are all refused as not found.
    for (std::string source : { folder.at("gone.mkv"), folder.at("dangling.mkv"), real + std::string("\0x", 2),
             real + "/", std::string("") }) {
        SCOPED_TRACE(source);
        EXPECT_EQ(rename_one({ source, "b.mkv", std::nullopt }, false),
            (RenameResult { source, false, "Source file not found", std::nullopt, false }));
    }
    // The dangling link itself is left in place.
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "a.mkv", "dangling.mkv" }));
}

TEST(RenameFiles, WritesTheNfoOnlyWhenAskedAndGiven)
{
    struct Row {
        bool generate_nfo;
        bool with_meta;
        bool written;
    };
    // An NFO is written only when generate_nfo is set and the job carries metadata.
    std::vector<Row> const rows = { { true, true, true }, { false, true, false }, { true, false, false } };
    for (auto const& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.generate_nfo << row.with_meta);
        TempFolder folder;
        std::string const source = folder.file("a.mkv");
        std::optional<NfoMeta> meta;
        if (row.with_meta)
            meta = heat();
        auto const result = rename_one({ source, "Heat (1995).mkv", meta }, row.generate_nfo);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.nfo_written, row.written);
        EXPECT_EQ(fs::exists(folder.at("Heat (1995).nfo")), row.written);
    }
}

TEST(RenameFiles, AnNfoThatCannotBeWrittenLeavesTheRenameStanding)
{
    TempFolder folder;
    std::string const source = folder.file("a.mkv");
    // A folder at the NFO path makes the NFO write fail. The rename stands and only nfo_written
    // reports the failure.
    fs::create_directory(folder.at("Heat (1995).nfo"));
    auto const result = rename_one({ source, "Heat (1995).mkv", heat() }, true);
    EXPECT_EQ(result, (RenameResult { source, true, std::nullopt, folder.at("Heat (1995).mkv"), false }));
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Heat (1995).mkv", "Heat (1995).nfo" }));

    // 253 bytes fit as a video name, but with ".nfo" the name is 257 bytes. The rename succeeds
    // and the NFO is skipped; the three names are the two Heat entries and the long one.
    std::string const long_name(253, 'n');
    std::string const other = folder.file("b.mkv");
    auto const long_result = rename_one({ other, long_name, heat() }, true);
    EXPECT_TRUE(long_result.success);
    EXPECT_FALSE(long_result.nfo_written);
    EXPECT_TRUE(fs::exists(folder.at(long_name)));
    EXPECT_EQ(folder.names().size(), 3u);
}

TEST(RenameFiles, TheNfoNeverReplacesTheRenamedFileOrAFileItMayNotWrite)
{
    // A video that starts as XML text would, so that only the test for another name of it keeps it.
    std::string const video = "<" + std::string((1 << 20) - 1, 'v');
    struct Row {
        std::string name;
        std::string target;
        // Prepares what lies at "Heat (1995).nfo" before the rename.
        std::function<void(TempFolder const&)> prepare;
        bool written;
        std::string nfo_content; // what "Heat (1995).nfo" holds afterwards
    };
    // The read-only row is not written even though the tests run as root, so the missing owner
    // write bit alone keeps the file. The writable row's nfo_content is not read, because written
    // is true there.
    std::vector<Row> const rows = {
        { "another name of the video", "Heat (1995).mkv",
            [](TempFolder const& folder) { fs::create_hard_link(folder.at("Heat.1995.mkv"), folder.at("Heat (1995).nfo")); },
            false, video },
        { "a read-only nfo", "Heat (1995).mkv",
            [](TempFolder const& folder) {
                folder.file("Heat (1995).nfo", "<movie>mine</movie>");
                fs::permissions(folder.at("Heat (1995).nfo"), fs::perms::owner_read | fs::perms::group_read);
            },
            false, "<movie>mine</movie>" },
        { "a writable nfo", "Heat (1995).mkv",
            [](TempFolder const& folder) { folder.file("Heat (1995).nfo", "<movie>old</movie>"); }, true, "" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        std::string const source = folder.file("Heat.1995.mkv", video);
        row.prepare(folder);
        auto const result = rename_one({ source, row.target, heat() }, true);
        EXPECT_EQ(result, (RenameResult { source, true, std::nullopt, folder.at(row.target), row.written }));
        // An unchanged size shows that the video survived under its new name.
        EXPECT_EQ(contents(folder.at(row.target)).size(), video.size());
        if (row.written)
            EXPECT_NE(contents(folder.at("Heat (1995).nfo")).find("<title>Heat</title>"), std::string::npos);
        else
            EXPECT_EQ(contents(folder.at("Heat (1995).nfo")), row.nfo_content);
    }
}

TEST(RenameFiles, ARelativeSourceGivesARelativeNewPath)
{
    TempFolder folder;
    folder.file("a.mkv");
    auto const previous = fs::current_path();
    // The working directory is restored right after the call, so the checks and later tests run
    // from the original folder.
    fs::current_path(folder.path());
    auto const result = rename_one({ "a.mkv", "Alien (1979).mkv", heat() }, true);
    fs::current_path(previous);
    // new_path keeps the source's form: a bare file name gives a bare new name in the same folder.
    EXPECT_EQ(result, (RenameResult { "a.mkv", true, std::nullopt, "Alien (1979).mkv", true }));
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Alien (1979).mkv", "Alien (1979).nfo" }));
}

TEST(RenameFiles, ASystemRefusalGivesTheSystemsText)
{
    // Root may rename anywhere; a child that gives up root is refused by the folder's mode.
    TempFolder folder;
    // Mode 0705 lets others list and enter the folder but not change it, so the child's rename is
    // refused by the system.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    std::string const source = folder.file("a.mkv");
    // The child is a fresh run of this test alone, whatever threads earlier tests left running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            become_nobody();
            auto const result = rename_one({ source, "b.mkv", std::nullopt }, false);
            bool const expected = !result.success && result.error == "Permission denied (os error 13)"
                && !result.new_path && !result.nfo_written;
            _exit(expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "a.mkv" }));
}

// Each test gets its own temporary home and app, so saved settings do not carry over between
// tests.
class RenameFilesCommand : public ::testing::Test {
protected:
    // One call through the dispatcher; rename_files answers from a worker thread after handle_invoke returned.
    call::Reply invoke(std::string command, std::string arguments)
    {
        // The box is shared because the worker fills it after handle_invoke has returned. wait
        // blocks until the reply arrives. On an empty reply a default Reply is returned, so the
        // test carries on and reports mismatches.
        auto box = std::make_shared<call::ReplyBox>();
        EXPECT_TRUE(handle_invoke(call::make_request(std::move(command), call::json_payload(std::move(arguments)), m_app, box)));
        auto const reply = box->wait();
        EXPECT_TRUE(reply.has_value());
        return reply.value_or(call::Reply {});
    }

    void save_generate_nfo(bool on)
    {
        // The whole settings object is saved, with only generate_nfo varying. An ASSERT inside
        // this helper ends only the helper, not the calling test.
        auto const saved = invoke("save_settings",
            std::string(R"({"settings":{"tmdb_api_key":"","tmdb_image_limit":40,"naming_pattern":"p","generate_nfo":)")
                + (on ? "true" : "false") + R"(,"media_server":null,"color_mode":"dark","crash_diagnostics_enabled":false}})");
        ASSERT_TRUE(saved.ok) << saved.json;
    }

    static std::string job(std::string const& source, std::string const& target, std::string const& meta = "null")
    {
        // The parts are concatenated without JSON escaping, so sources and targets must contain no
        // quotes or backslashes.
        return R"({"source_path":")" + source + R"(","target_name":")" + target + R"(","nfo_meta":)" + meta + "}";
    }

    call::TemporaryHome m_home;
    call::TestApp m_app;
};

// The rating is the string "8", the first ill-typed member in field order, so reading stops with
// the f64 error there.
std::string const HEAT_META = R"(["Heat","1995","","8",170,[],"","",949,null])";
// The object form leaves out poster_url, which reads as null.
std::string const HEAT_META_OBJECT = R"({"title":"Heat","year":"1995","plot":"","rating":8,"runtime":170,"genres":[],)"
                                     R"("director":"","cast":[],"tmdb_id":949})";

TEST_F(RenameFilesCommand, RenamesOnAWorkerAndReadsGenerateNfoFromTheSettings)
{
    TempFolder folder;
    std::string const first = folder.file("a.mkv");
    // Settings start with generate_nfo off, so no NFO is written even though the job carries
    // metadata.
    auto const without_nfo = invoke("rename_files",
        R"({"jobs":[)" + job(first, "Heat (1995).mkv", HEAT_META_OBJECT) + R"(],"batch":false})");
    EXPECT_TRUE(without_nfo.ok);
    // The reply comes from a thread other than the test's own.
    EXPECT_NE(without_nfo.thread, std::this_thread::get_id());
    EXPECT_EQ(without_nfo.json, R"([{"source_path":")" + first + R"(","success":true,"error":null,"new_path":")"
            + folder.at("Heat (1995).mkv") + R"(","nfo_written":false}])");

    save_generate_nfo(true);
    // Both batch values are expected to give the same result.
    for (char const* batch : { "true", "false" }) {
        SCOPED_TRACE(batch);
        std::string const source = folder.file("c.mkv");
        auto const with_nfo = invoke("rename_files",
            R"({"jobs":[)" + job(source, "Alien (1979).mkv", HEAT_META_OBJECT) + "," + job(folder.at("gone.mkv"), "x.mkv")
                + R"(],"batch":)" + batch + "}");
        EXPECT_TRUE(with_nfo.ok);
        EXPECT_EQ(with_nfo.json, R"([{"source_path":")" + source + R"(","success":true,"error":null,"new_path":")"
                + folder.at("Alien (1979).mkv") + R"(","nfo_written":true},{"source_path":")" + folder.at("gone.mkv")
                + R"(","success":false,"error":"Source file not found","new_path":null,"nfo_written":false}])");
        EXPECT_TRUE(fs::exists(folder.at("Alien (1979).nfo")));
        // The renamed video is removed so the next pass can reuse the target name. The NFO from
        // the first pass stays and is replaced as XML on the second.
        fs::remove(folder.at("Alien (1979).mkv"));
    }
    EXPECT_EQ(invoke("rename_files", R"({"jobs":[],"batch":true})").json, "[]");
}

// The rule that kept Heat.nfo free holds across separate calls, not only within one job list.
TEST_F(RenameFilesCommand, NeverWritesAnNfoOverAVideoRenamedInAnEarlierCall)
{
    save_generate_nfo(true);
    TempFolder folder;
    std::string const first = folder.file("a.mkv", std::string(800 * 1024, 'v'));
    std::string const second = folder.file("b.mkv", "B");
    auto const refused = invoke("rename_files", R"({"jobs":[)" + job(first, "Heat.nfo") + R"(],"batch":false})");
    EXPECT_EQ(refused.json, R"([{"source_path":")" + first + R"(","success":false,"error":")"
            + R"(Target name ends in .nfo, which is kept for NFO files: Heat.nfo","new_path":null,"nfo_written":false}])");
    auto const renamed = invoke("rename_files", R"({"jobs":[)" + job(second, "Heat.mkv", HEAT_META_OBJECT) + R"(],"batch":false})");
    EXPECT_EQ(renamed.json, R"([{"source_path":")" + second + R"(","success":true,"error":null,"new_path":")"
            + folder.at("Heat.mkv") + R"(","nfo_written":true}])");
    // The 800 KiB source kept its name and contents.
    EXPECT_EQ(contents(first).size(), 800u * 1024);
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Heat.mkv", "Heat.nfo", "a.mkv" }));
}

TEST_F(RenameFilesCommand, RejectsBadArgumentsBeforeTouchingAnyFile)
{
    TempFolder folder;
    std::string const source = folder.file("a.mkv");
    struct Row {
        std::string arguments;
        std::string rejection;
    };
    // A missing key is named in the rejection, and type errors inside the jobs are reported
    // against jobs. A malformed second job rejects the whole call, so even the valid first job is
    // never run.
    std::vector<Row> const rows = {
        { R"({"jobs":[]})", "invalid args `batch` for command `rename_files`: command rename_files missing required key batch" },
        { R"({"batch":true})", "invalid args `jobs` for command `rename_files`: command rename_files missing required key jobs" },
        { R"({"jobs":)" + job(source, "b.mkv") + R"(,"batch":true})",
            "invalid args `jobs` for command `rename_files`: invalid type: map, expected a sequence" },
        { R"({"jobs":[)" + job(source, "b.mkv") + R"(,["x","y"]],"batch":true})",
            "invalid args `jobs` for command `rename_files`: invalid length 2, expected struct RenameJob with 3 elements" },
        { R"({"jobs":[)" + job(source, "b.mkv") + R"(],"batch":"yes"})",
            R"(invalid args `batch` for command `rename_files`: invalid type: string "yes", expected a boolean)" },
        { R"({"jobs":[)" + job(source, "b.mkv", HEAT_META) + R"(],"batch":true})",
            R"(invalid args `jobs` for command `rename_files`: invalid type: string "8", expected f64)" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto const reply = invoke("rename_files", row.arguments);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json, call::rejection(row.rejection));
        // The listing is unchanged after every rejection, showing that no job ran.
        EXPECT_EQ(folder.names(), (std::vector<std::string> { "a.mkv" }));
    }
}

}
