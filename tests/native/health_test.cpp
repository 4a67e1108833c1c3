/*
 * Tests the folder health scan, which walks a folder for video files and reports missing NFO
 * files, edition tags and suspected duplicates, along with the walk itself and the scan_health
 * command called through the dispatcher. Each test builds its files in a fresh temporary folder
 * made by the fixture's SetUp and removed by TearDown. The walk order follows the order the system
 * lists entries, which varies, so tests read that order with listing and listed_before and build
 * their expectations from it. The report's findings are compared whole, as CollectionHealth
 * values, sorted by path bytes and, within one file, by kind.
 */
#include "commands/lib.h"
#include "naming/health.h"

#include "core/reply_channel.h"
#include "support/record.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// Written raw into edition-tag details, as the JSON report test shows.
std::string const EM_DASH = "\u2014";

// Each builder gives an expected finding as kind, path and detail, with the detail text the scan
// writes for that kind.
HealthIssue missing_nfo(std::string const& path)
{
    return { "missing_nfo", path, "No NFO file found alongside this video" };
}

HealthIssue edition_tag(std::string const& path, std::string const& tag)
{
    return { "edition_tag", path, "Edition tag detected: \"" + tag + "\" " + EM_DASH + " consider folder-based edition layout" };
}

// `key` is the normalised name the files share, and `names` lists their file names,
// comma-separated, in walk order.
HealthIssue duplicate(std::string const& path, std::string const& key, std::string const& names)
{
    return { "suspected_duplicate", path, "Suspected duplicate of \"" + key + "\": " + names };
}

// Equality compares both fields, so a table row can hold a whole expected reply.
struct Reply {
    bool ok { false };
    std::string json;

    bool operator==(Reply const&) const = default;
};

// Calls a command through the dispatcher as the shell would; synchronous commands answer before it returns.
Reply invoke(std::string const& command, shell::Payload payload)
{
    // Left empty if no answer comes, in which case value_or returns a failed, empty Reply so the
    // row's comparison also fails.
    std::optional<Reply> reply;
    // The callback stores the answer in the local `reply` by reference.
    auto channel = std::make_shared<shell::detail::ReplyChannel>(
        [&reply](bool ok, std::string json) { reply = Reply { ok, std::move(json) }; });
    shell::CommandRequest request { command, std::move(payload), {}, shell::Responder(channel) };
    EXPECT_TRUE(handle_invoke(std::move(request)));
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(Reply {});
}

// The JSON string form of `text`, as a rejection carries it.
std::string json_string(std::string const& text)
{
    // The writer escapes `text` as the command's replies do, so expected texts match byte for
    // byte.
    json::Writer writer;
    writer.string(text);
    return writer.take();
}

// Removes a tree entry by entry relative to open folders, so that paths beyond PATH_MAX go too.
void remove_tree_at(int parent_fd, char const* name)
{
    // O_NOFOLLOW makes a link fail to open as a folder, so links are removed as entries and never
    // followed. The loop test links back to the fixture folder, and following that link would walk
    // it again.
    int const fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    // Files, links and anything else that is not a folder are removed as single entries.
    if (fd < 0) {
        unlinkat(parent_fd, name, 0);
        return;
    }
    DIR* dir = fdopendir(fd);
    // Names are gathered before any removal, so the listing being read is not changed while it is
    // read.
    std::vector<std::string> names;
    while (dirent const* entry = readdir(dir)) {
        std::string const entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..")
            names.push_back(entry_name);
    }
    for (auto const& entry_name : names)
        remove_tree_at(dirfd(dir), entry_name.c_str());
    closedir(dir);
    // The folder goes last, once it is empty.
    unlinkat(parent_fd, name, AT_REMOVEDIR);
}

class Health : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, giving each test a folder of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-health-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Kept without a trailing separator; at() adds one.
        m_root = pattern;
    }

    void TearDown() override { remove_tree_at(AT_FDCWD, m_root.c_str()); }

    // The full path of `relative` below the fixture folder.
    std::string at(std::string const& relative) const { return m_root + "/" + relative; }

    // Creates any missing parent folders and writes a one-byte file, returning its full path.
    std::string file(std::string const& relative) const
    {
        std::string const path = at(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
        return path;
    }

    std::string folder(std::string const& relative) const
    {
        std::string const path = at(relative);
        std::filesystem::create_directories(path);
        return path;
    }

    // The target is stored as given, so a relative target such as "." resolves from the link's own
    // folder.
    std::string link(std::string const& relative, std::string const& target) const
    {
        std::string const path = at(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_symlink(target, path);
        return path;
    }

    // The names in `relative` in the order the system lists them; the walk order follows it.
    std::vector<std::string> listing(std::string const& relative) const
    {
        // The entries "." and ".." are left out, as the walk skips them.
        std::vector<std::string> names;
        DIR* dir = opendir(at(relative).c_str());
        while (dirent const* entry = readdir(dir)) {
            std::string const name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
        return names;
    }

    bool listed_before(std::string const& relative, std::string const& first, std::string const& second) const
    {
        auto const names = listing(relative);
        // A name missing from the listing finds the end, so it never counts as listed before
        // another name.
        return std::find(names.begin(), names.end(), first) < std::find(names.begin(), names.end(), second);
    }

    // On failure the error is reported and an empty report is returned, so the caller's comparison
    // fails too.
    CollectionHealth scan(std::string const& path) const
    {
        auto result = scan_health(path);
        EXPECT_TRUE(result.ok()) << result.error();
        return result.ok() ? result.value() : CollectionHealth {};
    }

    std::string m_root;
};

TEST_F(Health, EmptyFolderHasNoFiles)
{
    // The fields are the number of video files and the findings.
    EXPECT_EQ(scan(m_root), (CollectionHealth { 0, {} }));
}

TEST_F(Health, RefusesWhatIsNotAFolder)
{
    std::string const movie = file("Heat (1995).mkv");
    std::string const dangling = link("gone", at("nowhere"));
    // A path holding a NUL after the fixture folder; the expected error shows it is refused rather
    // than read up to the NUL.
    std::string const with_nul = m_root + std::string(1, '\0') + "x";
    // Every case is refused with an error that repeats the path exactly as given, including the
    // empty path and a file with a trailing separator.
    for (std::string const& path : { movie, movie + "/", dangling, at("missing"), std::string(), with_nul }) {
        SCOPED_TRACE(path);
        auto const result = scan_health(path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "Not a directory: " + path);
    }
}

TEST_F(Health, NfoBesideOneCopyAndMissingBesideTheOther)
{
    std::string const heat = file("Heat (1995).mkv");
    file("Heat (1995).nfo");
    std::string const copy = file("sub/Heat.1995.1080p.mkv");
    // Both files reduce to the key "heat", and the names come in the order the walk meets them,
    // which depends on whether the root lists the file before "sub".
    std::string const names = listed_before("", "Heat (1995).mkv", "sub") ? "Heat (1995).mkv, Heat.1995.1080p.mkv"
                                                                            : "Heat.1995.1080p.mkv, Heat (1995).mkv";
    // Findings are sorted by path, so the root file comes before sub's. The copy's missing NFO
    // comes before its duplicate finding.
    EXPECT_EQ(scan(m_root), (CollectionHealth { 2, {
        duplicate(heat, "heat", names),
        missing_nfo(copy),
        duplicate(copy, "heat", names),
    } }));
}

TEST_F(Health, NfoTestFollowsLinksAndAcceptsAnyEntry)
{
    struct Row {
        char const* name;
        // Makes the entry `nfo` in folder `dir` (both relative to the fixture folder).
        std::function<void(std::string const& dir, std::string const& nfo)> make;
        bool found;
    };
    // The NFO test accepts any entry that exists once links are followed, including a folder. It
    // finds nothing through a dangling link, and an upper-case .NFO does not count.
    std::vector<Row> const rows = {
        { "file", [&](auto const&, auto const& nfo) { file(nfo); }, true },
        { "folder", [&](auto const&, auto const& nfo) { folder(nfo); }, true },
        { "link to file", [&](auto const& dir, auto const& nfo) { link(nfo, file(dir + "elsewhere.txt")); }, true },
        { "dangling link", [&](auto const& dir, auto const& nfo) { link(nfo, at(dir + "nowhere")); }, false },
        { "upper-case extension", [&](auto const& dir, auto const&) { file(dir + "Heat (1995).NFO"); }, false },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row works in its own folder, so no scan sees another row's files.
        std::string const dir = std::string(row.name) + "/";
        std::string const movie = file(dir + "Heat (1995).mkv");
        row.make(dir, dir + "Heat (1995).nfo");
        std::vector<HealthIssue> expected;
        if (!row.found)
            expected.push_back(missing_nfo(movie));
        // The total is 1 because only the .mkv is a video.
        EXPECT_EQ(scan(at(row.name)), (CollectionHealth { 1, expected }));
    }
}

TEST_F(Health, UpperCaseExtensionIsFoundAndItsNfoIsLowerCase)
{
    // The upper-case extension still counts as a video, and its NFO is looked for under the same
    // base name with a lower-case .nfo.
    file("MOVIE.MKV");
    file("MOVIE.nfo");
    EXPECT_EQ(scan(m_root), (CollectionHealth { 1, {} }));
}

TEST_F(Health, GroupsDuplicatesAcrossFoldersInWalkOrder)
{
    // Files whose names start with a year reduce to the empty key, so 1917 and 2001…1968 pair up.
    // The two Matrix names pair up under "the matrix". The two Heat files keep different keys, so
    // they are not paired.
    std::string const year_only = file("a/1917.mkv");
    std::string const odyssey = file("b/2001.A.Space.Odyssey.1968.mkv");
    std::string const matrix = file("a/The-Matrix_1999.mkv");
    std::string const matrix_copy = file("b/deeper/The Matrix [1999] Remux.mkv");
    file("Heat (1995).mkv");
    file("b/Heat.1080p.mkv");
    for (std::string const relative : { "a/1917", "b/2001.A.Space.Odyssey.1968", "a/The-Matrix_1999",
             "b/deeper/The Matrix [1999] Remux", "Heat (1995)", "b/Heat.1080p" })
        file(relative + ".nfo");

    // Each group's names are listed in walk order, so a's files come first when a is listed before
    // b.
    bool const a_first = listed_before("", "a", "b");
    std::string const empty_names = a_first ? "1917.mkv, 2001.A.Space.Odyssey.1968.mkv"
                                            : "2001.A.Space.Odyssey.1968.mkv, 1917.mkv";
    std::string const matrix_names = a_first ? "The-Matrix_1999.mkv, The Matrix [1999] Remux.mkv"
                                             : "The Matrix [1999] Remux.mkv, The-Matrix_1999.mkv";
    // The findings are sorted by path bytes, so the two groups interleave as a, a, b, b/deeper.
    EXPECT_EQ(scan(m_root), (CollectionHealth { 6, {
        duplicate(year_only, "", empty_names),
        duplicate(matrix, "the matrix", matrix_names),
        duplicate(odyssey, "", empty_names),
        duplicate(matrix_copy, "the matrix", matrix_names),
    } }));
}

TEST_F(Health, EditionTagsAreTestedInTableOrder)
{
    struct Row {
        char const* name;
        char const* tag;
    };
    // A tag is matched case-insensitively anywhere in the name, even inside a word
    // ("Adventureland" gives "dv"). The first table entry that matches wins, not the first in the
    // name: 2160p is reported although HDR comes earlier, and IMAX rather than REDUX. The last tag
    // row shows that case folding goes beyond ASCII.
    std::vector<Row> const rows = {
        { "Movie.HDR10.2160p", "2160p" },
        { "Movie.HDR10", "hdr" },
        { "Adventureland.2009", "dv" },
        { "Alien.Directors.Cut.1979", "director" },
        { "Blade.Runner.UHD.4K", "4k" },
        { "Apocalypse Now REDUX IMAX", "imax" },
        { "Amélie.THEATRICAL", "theatrical" },
        { "Movie.4\u212A", "4k" },
        { "Heat (1995)", nullptr },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        std::string const dir = std::string(row.name) + "/";
        // The NFO sits beside each video, so the edition tag is the only finding.
        std::string const movie = file(dir + row.name + ".mkv");
        file(dir + row.name + ".nfo");
        std::vector<HealthIssue> expected;
        if (row.tag)
            expected.push_back(edition_tag(movie, row.tag));
        EXPECT_EQ(scan(at(row.name)), (CollectionHealth { 1, expected }));
    }
}

TEST_F(Health, OneFileCanHaveAllThreeFindingsInKindOrder)
{
    // Two files of the same name in different folders each get all three kinds, ordered edition,
    // missing NFO, duplicate. The tag word stays in the key, giving "heat 2160p".
    std::string const first = file("x/Heat.2160p.mkv");
    std::string const second = file("y/Heat.2160p.mkv");
    std::string const names = "Heat.2160p.mkv, Heat.2160p.mkv";
    EXPECT_EQ(scan(m_root), (CollectionHealth { 2, {
        edition_tag(first, "2160p"), missing_nfo(first), duplicate(first, "heat 2160p", names),
        edition_tag(second, "2160p"), missing_nfo(second), duplicate(second, "heat 2160p", names),
    } }));
}

TEST_F(Health, SortsByPathBytes)
{
    // The expected byte order: "Movie 10" sorts before "Movie 2" because '1' < '2', upper case
    // sorts before lower, and the name starting with a byte above ASCII comes last.
    std::vector<std::string> const names = { "Movie 10.mkv", "Movie 2.mkv", "Zodiac.mkv", "movie.mkv", "Émile.mkv" };
    std::vector<HealthIssue> expected;
    // Files are created in reverse, so creation order cannot produce the sorted result.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        file(*it);
    for (auto const& name : names)
        expected.push_back(missing_nfo(at(name)));
    EXPECT_EQ(scan(m_root), (CollectionHealth { names.size(), expected }));
}

TEST_F(Health, NamesThatAreNotUtf8HaveTheEmptyKeyAndRepeatedFindingsGo)
{
    file("\xff.mkv");
    file("\xfe.mkv");
    file("\xfe.nfo");
    std::string const year_only = file("1917.mkv");
    // Both names read as "\uFFFD.mkv": one path in the report, so each kind of finding is kept once.
    std::string const lossy = at("\uFFFD.mkv");
    // The duplicate list holds all three videos in walk order, with each name that is not UTF-8
    // written in its lossy form, so that form appears twice.
    std::string names;
    for (auto const& name : listing(""))
        if (name != "\xfe.nfo")
            names += (names.empty() ? "" : ", ") + (name == "1917.mkv" ? name : std::string("\uFFFD.mkv"));
    // All three files count in the total, although two findings merge under one lossy path.
    EXPECT_EQ(scan(m_root), (CollectionHealth { 3, {
        missing_nfo(year_only),
        duplicate(year_only, "", names),
        missing_nfo(lossy),
        duplicate(lossy, "", names),
    } }));
}

TEST_F(Health, FoldersThatAreNotUtf8GiveLossyPathsAndTheirNfoFilesCount)
{
    // The NFO files sit beside their videos under the raw folder names, and they are still found.
    // Only Other.mkv lacks one, and it is reported under the lossy folder name.
    file("Caf\xE9/Heat (1995).mkv");
    file("Caf\xE9/Heat (1995).nfo");
    file("Caf\xE9/sub\xE2\x82/Ronin.mkv");
    file("Caf\xE9/sub\xE2\x82/Ronin.nfo");
    file("Caf\xE9/Other.mkv");
    EXPECT_EQ(scan(m_root), (CollectionHealth { 3, { missing_nfo(at("Caf\uFFFD/Other.mkv")) } }));
    // A starting path that is not UTF-8 and ends in a separator is also accepted.
    EXPECT_EQ(scan(at("Caf\xE9/sub\xE2\x82/")), (CollectionHealth { 1, {} }));
}

TEST_F(Health, DuplicateKeysIgnoreCaseSeparatorsAndTheYear)
{
    struct Row {
        char const* name;
        std::string first;
        std::string second;
        std::string key;
    };
    // The key is lower-cased, including beyond ASCII. Runs of separators and white space, ASCII or
    // not, become one space. Everything from the year on is dropped, even a year joined to a word.
    // "19" alone does not cut the key, and a name starting with a year leaves the empty key.
    std::vector<Row> const rows = {
        { "ascii", "The_Matrix-1999", "THE.MATRIX.1999.1080p", "the matrix" },
        { "tab and line feed", "Heat\t(1995)", "heat\n  \x0B" "1995", "heat" },
        { "not ascii", "AM\u00C9LIE.2001", "am\u00E9lie (2001)", "am\u00E9lie" },
        { "no year", "Ronin", "RONIN", "ronin" },
        { "white space beyond ascii", "Heat\u3000(1995)", "HEAT\u00A0\u00A01995 Remux", "heat" },
        { "nineteen without a year", "Area 19 Story 2001", "area.19.story.(2001).1080p", "area 19 story" },
        { "year first", "1999.Heat", "2001", "" },
        { "year in a word", "Heat1995", "Heat 1995", "heat" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        std::string const dir = std::string(row.name) + "/";
        std::string const first = file(dir + row.first + ".mkv");
        std::string const second = file(dir + row.second + ".mkv");
        // Each file has its NFO, so the duplicate findings are the only ones.
        file(dir + row.first + ".nfo");
        file(dir + row.second + ".nfo");
        std::string const names = listed_before(row.name, row.first + ".mkv", row.second + ".mkv")
            ? row.first + ".mkv, " + row.second + ".mkv"
            : row.second + ".mkv, " + row.first + ".mkv";
        std::vector<HealthIssue> expected = { duplicate(first, row.key, names), duplicate(second, row.key, names) };
        // The expected findings are put in path byte order to match the report.
        if (second < first)
            std::swap(expected[0], expected[1]);
        EXPECT_EQ(scan(at(row.name)), (CollectionHealth { 2, expected }));
    }
}

TEST_F(Health, WalkFindsVideosDepthFirstAndSkipsEverythingElse)
{
    // Skipped here: a text file, a name that is only the extension, a .part file, a file without
    // an extension and a dangling link.
    file("notes.txt");
    file(".mkv");
    file("movie.mkv.part");
    file("README");
    link("gone.mkv", at("nowhere"));
    std::string const first = file("One.mkv");
    // A folder named like a video is walked into rather than counted, and the .mp4 inside it is
    // found.
    std::string const nested = file("Extras.mkv/Behind.mp4");
    // This extension counts as a video although one of its letters is not ASCII.
    std::string const ending = file("Ending.M\u212AV");
    std::vector<std::string> found;
    collect_video_files(m_root, found);
    // Sorted because the walk order follows the system's listing.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> { ending, nested, first }));
}

TEST_F(Health, SubfolderFilesComeAtThePlaceOfItsEntry)
{
    std::string const top = file("Top.mkv");
    std::string const inner = file("sub/Inner.mkv");
    std::string const innermost = file("sub/deeper/Innermost.mkv");

    // Depth first: sub's files, in sub's own listing order, come at the place where sub sits in
    // the root listing.
    std::vector<std::string> expected = listed_before("sub", "Inner.mkv", "deeper")
        ? std::vector<std::string> { inner, innermost }
        : std::vector<std::string> { innermost, inner };
    expected.insert(listed_before("", "Top.mkv", "sub") ? expected.begin() : expected.end(), top);

    std::vector<std::string> found;
    collect_video_files(m_root, found);
    EXPECT_EQ(found, expected);
}

TEST_F(Health, TrailingSeparatorGivesSingleSeparators)
{
    file("Heat (1995).mkv");
    // The root given with a trailing separator still yields paths with one separator between
    // folders.
    EXPECT_EQ(scan(m_root + "/"), (CollectionHealth { 1, { missing_nfo(at("Heat (1995).mkv")) } }));
}

TEST_F(Health, FollowsLinksAndEndsOnLinkLoops)
{
    std::string const movie = file("real/Heat (1995).mkv");
    file("real/Heat (1995).nfo");
    // Two links that lead back into folders already being walked; the walk must end despite them.
    link("real/back", m_root);
    link("real/self", ".");
    link("alias", at("real"));
    // A link to a video file counts as a video of its own and has its own NFO.
    std::string const linked = link("Linked.mkv", at("real/Heat (1995).mkv"));
    file("Linked.nfo");

    std::vector<std::string> found;
    collect_video_files(m_root, found);
    std::sort(found.begin(), found.end());
    // The real folder is walked once, under whichever of alias and real the walk meets first.
    std::string const walked = listed_before("", "alias", "real") ? at("alias/Heat (1995).mkv") : movie;
    EXPECT_EQ(found, (std::vector<std::string> { linked, walked }));
    // Both videos have NFO files and their keys differ, so the report has no findings.
    EXPECT_EQ(scan(m_root), (CollectionHealth { 2, {} }));
}

TEST_F(Health, FolderThroughLinkIsWalked)
{
    file("real/Heat (1995).mkv");
    std::string const alias = link("alias", at("real"));
    // Paths in the report keep the link's name as the start of each path.
    EXPECT_EQ(scan(alias), (CollectionHealth { 1, { missing_nfo(alias + "/Heat (1995).mkv") } }));
}

TEST_F(Health, UnreadableEntriesAddNothing)
{
    // Running as root, permissions do not stop a listing; a folder whose path exceeds PATH_MAX does: it is
    // reached by its entry, and opening it by its full path fails with ENAMETOOLONG.
    file("Heat (1995).mkv");
    file("Heat (1995).nfo");
    link("Gone", at("nowhere"));
    // Each deeper folder is created and opened relative to the one above, because a full path at
    // this depth could not be used.
    int fd = open(m_root.c_str(), O_RDONLY | O_DIRECTORY);
    std::string const long_name(250, 'd');
    std::size_t length = m_root.size();
    // Adds 250-byte levels until the path length passes PATH_MAX.
    while (length <= PATH_MAX) {
        ASSERT_EQ(mkdirat(fd, long_name.c_str(), 0755), 0);
        int const next = openat(fd, long_name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        length += long_name.size() + 1;
    }
    int const deep = openat(fd, "Deep.mkv", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(deep, 0);
    close(deep);
    close(fd);

    // Neither the deep video nor the dangling link adds to the total of 1.
    EXPECT_EQ(scan(m_root), (CollectionHealth { 1, {} }));
}

TEST_F(Health, ReportJsonHasFieldsInOrder)
{
    // Fields come in a fixed order: total_files, then issues, and each issue as kind, path,
    // detail. Quotes are escaped, and the em dash is written raw.
    EXPECT_EQ(json::to_json(CollectionHealth { 0, {} }), R"({"total_files":0,"issues":[]})");
    std::string const path = "/m/Heat \"Cut\".2160p.mkv";
    EXPECT_EQ(json::to_json(CollectionHealth { 1, { edition_tag(path, "2160p") } }),
        R"({"total_files":1,"issues":[{"kind":"edition_tag","path":"/m/Heat \"Cut\".2160p.mkv",)"
        R"("detail":"Edition tag detected: \"2160p\" )" + EM_DASH + R"( consider folder-based edition layout"}]})");
}

TEST_F(Health, CommandAnswersThroughTheDispatcher)
{
    std::string const movie = file("Heat (1995).mkv");
    // The path is escaped as the command's reply escapes it.
    std::string const path_json = json_string(m_root);
    std::string const movie_json = json_string(movie);
    struct Row {
        char const* name;
        shell::Payload payload;
        Reply reply;
    };
    // An extra key is ignored. A file is refused with the scan's own error. A missing key and a
    // payload that is not an object give the same text. A wrong type and a bytes payload each name
    // their own problem. Every error reply's JSON is the error text as a JSON string.
    std::vector<Row> const rows = {
        { "folder", shell::JsonPayload { R"({"path":)" + path_json + R"(,"other":1})" },
            { true, R"({"total_files":1,"issues":[{"kind":"missing_nfo","path":)" + movie_json
                    + R"(,"detail":"No NFO file found alongside this video"}]})" } },
        { "file", shell::JsonPayload { R"({"path":)" + movie_json + "}" },
            { false, json_string("Not a directory: " + movie) } },
        { "missing key", shell::JsonPayload { "{}" },
            { false, json_string("invalid args `path` for command `scan_health`: command scan_health missing required key path") } },
        { "not an object", shell::JsonPayload { "[]" },
            { false, json_string("invalid args `path` for command `scan_health`: command scan_health missing required key path") } },
        { "number", shell::JsonPayload { R"({"path":5})" },
            { false, json_string("invalid args `path` for command `scan_health`: invalid type: integer `5`, expected a string") } },
        { "bytes", shell::BytePayload { 1, 2 },
            { false, json_string("invalid args `path` for command `scan_health`: command scan_health expected a value for key "
                                 "path but the IPC call used a bytes payload") } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(invoke("scan_health", row.payload), row.reply);
    }
}

}
