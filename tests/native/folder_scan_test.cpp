/*
 * Tests scan_folder, which lists the video files directly inside one folder as VideoFile records
 * (path, filename, stem, lowercased extension, size) in byte order of their names. The cases cover
 * links, refusals of anything that is not a folder, and lossy conversion of names and folder paths
 * that are not UTF-8. Permission cases run in a child process that first gives up root. The last
 * test calls the scan_folder command with JSON arguments through invoke_sync and checks its exact
 * JSON answers and rejections.
 */
#include "naming/folder_scan.h"

#include "support/command_call.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tarnwick;
namespace fs = std::filesystem;
namespace call = tarnwick::testing;

namespace {

// Fixes the folder prefix. file writes size bytes of 'x', 0 by default, and returns the full path.
class TempFolder : public call::TempFolder {
public:
    TempFolder() : call::TempFolder("tarnwick-folder-scan") { }

    std::string file(std::string_view name, std::size_t size = 0) const
    {
        std::string const full = at(name);
        std::ofstream(full, std::ios::binary) << std::string(size, 'x');
        return full;
    }
};

std::vector<std::string> names_of(std::vector<VideoFile> const& files)
{
    std::vector<std::string> names;
    for (auto const& file : files)
        names.push_back(file.filename);
    return names;
}

// The order is plain byte order: uppercase before lowercase, and "Movie 10" before "Movie 2"
// because digits are not read as numbers. Left out are ".mkv" (nothing before the extension), the
// ".part" file, other extensions, a folder named like a video and files in subfolders. Only the
// last extension is stripped from the stem, and the extension is lowercased.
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

// A link is kept only when it leads to a regular file; links to folders and dangling links are
// dropped. Its size is the link's own, which for a symbolic link is the length of the target path,
// hence target.size().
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

// The error repeats the path exactly as given. That includes the empty path and one with a NUL,
// built with length 3 so the NUL is kept.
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

// A trailing "/" on the folder is not doubled when names are joined. An empty folder gives ok with
// no records.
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

// Bytes that are not UTF-8 become the replacement character in filename, stem and path alike.
// "x.mk\xE9" is dropped because its extension is not a video one.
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

TEST(EntryVideoExtension, AgreesWithTheExtensionOfAPath)
{
    struct Row {
        std::string name;
        std::optional<std::string> ext;
    };
    std::vector<Row> const rows = {
        { "Heat.mkv", "mkv" },
        { "Heat.1995.MP4", "mp4" },
        { "Ending.M\u212AV", "mkv" },
        { "Heat.m2ts", "m2ts" },
        { ".mkv", std::nullopt },
        { "..mkv", "mkv" },
        { "Heat.", std::nullopt },
        { "Heat", std::nullopt },
        { "Heat.mkv.part", std::nullopt },
        { "x.mk\xE9", std::nullopt },
        { "Caf\xE9.mkv", "mkv" },
        { "Heat.MPEG", "mpeg" },
        { "Heat.WebM", "webm" },
        { "Heat.webmx", std::nullopt },
        { "Heat.mkvmkvmkvmkv", std::nullopt },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entry_video_extension(row.name), row.ext);
        EXPECT_EQ(entry_video_extension(row.name), video_extension(row.name));
    }
}

// The folder part of each path is converted lossily too, including a multibyte sequence cut short
// at its end. A trailing separator is still not doubled.
TEST(ScanFolder, GivesPathsInAFolderThatIsNotUtf8Lossily)
{
    struct Row {
        char const* name;
        std::string folder;
        std::string separator;
        std::string lossy_folder;
    };
    std::vector<Row> const rows = {
        { "ill-formed byte", "Films\xE9", "", "Films\xEF\xBF\xBD" },
        { "trailing separator", "Films\xE9", "/", "Films\xEF\xBF\xBD" },
        { "sequence cut short at the end", "Films\xE2\x82", "", "Films\xEF\xBF\xBD" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder parent;
        fs::create_directory(parent.at(row.folder));
        std::ofstream(parent.at(row.folder) + "/Heat.mkv") << "xy";
        std::ofstream(parent.at(row.folder) + "/Caf\xE9.Mkv") << "x";
        auto const files = scan_folder(parent.at(row.folder) + row.separator);
        ASSERT_TRUE(files.ok());
        std::string const lossy = parent.at(row.lossy_folder);
        EXPECT_EQ(files.value(), (std::vector<VideoFile> {
            { lossy + "/Caf\xEF\xBF\xBD.Mkv", "Caf\xEF\xBF\xBD.Mkv", "Caf\xEF\xBF\xBD", "mkv", 1 },
            { lossy + "/Heat.mkv", "Heat.mkv", "Heat", "mkv", 2 },
        }));
    }
}

// Both odd names convert to the same text, so their relative order must follow the listing. The
// test checks this by comparing their sizes with the order directory_iterator reports.
TEST(ScanFolder, NamesWhoseLossyFormsAgreeKeepTheListingOrder)
{
    TempFolder folder;
    folder.file("\xFF.mkv", 1);
    folder.file("\xFE.mkv", 2);
    folder.file("A.mkv", 3);
    std::vector<std::uint64_t> listed_sizes;
    for (auto const& entry : fs::directory_iterator(folder.root()))
        if (entry.path().filename() != "A.mkv")
            listed_sizes.push_back(entry.file_size());
    auto const files = scan_folder(folder.path());
    ASSERT_TRUE(files.ok());
    ASSERT_EQ(names_of(files.value()), (std::vector<std::string> { "A.mkv", "\uFFFD.mkv", "\uFFFD.mkv" }));
    EXPECT_EQ((std::vector<std::uint64_t> { files.value()[1].size_bytes, files.value()[2].size_bytes }), listed_sizes);
}

// Tests run as root, which reads every folder whatever its mode; a child that gives up root sees the modes.
void become_nobody()
{
    // The group is dropped before the user, since a process that is no longer root may not change
    // its group. Exit code 3 tells a failed drop apart from a failed check, which exits with 1.
    if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(3);
}

// The parent is fully open, so the child can see that locked is a folder but cannot list it. The
// scan then succeeds with no records instead of failing.
TEST(ScanFolder, AFolderThatCannotBeListedGivesAnEmptyList)
{
    TempFolder folder;
    fs::permissions(folder.path(), fs::perms::all);
    std::string const locked = folder.path() + "/locked";
    fs::create_directory(locked);
    std::ofstream(locked + "/Heat.mkv") << "x";
    fs::permissions(locked, fs::perms::none);
    // The child is a fresh run of this test alone, whatever threads earlier tests left running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process. It exits 0 only when the scan gave what this test
    // expects.
    EXPECT_EXIT(
        {
            become_nobody();
            auto const files = scan_folder(locked);
            _exit(files.ok() && files.value().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With no permissions on the parent, the child cannot read inner's attributes, so scan_folder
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
    // Others may read the folder but not search it. The child is not the owner, so it can list
    // Heat.mkv but cannot read its type.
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

// Unknown keys such as "extra" are ignored, and the record's fields come in a fixed order. The
// command runs on the calling thread. Rejections cover a file path, a missing or differently cased
// key, a number and null. Each must equal the message wrapped by call::rejection.
TEST(ScanFolderCommand, ReadsThePathAndAnswersWithTheRecords)
{
    call::TemporaryHome home;
    TempFolder folder;
    folder.file("Heat.1995.MKV", 12);
    folder.file("notes.txt");

    auto const listed = call::invoke_sync("scan_folder", R"({"path":")" + folder.path() + R"(","extra":1})");
    EXPECT_TRUE(listed.ok);
    EXPECT_EQ(listed.json, R"([{"path":")" + folder.path() + R"(/Heat.1995.MKV","filename":"Heat.1995.MKV",)"
            R"("stem":"Heat.1995","ext":"mkv","size_bytes":12}])");
    EXPECT_EQ(listed.thread, std::this_thread::get_id());

    std::string const file = folder.path() + "/notes.txt";
    struct Row {
        std::string arguments;
        std::string rejection;
    };
    std::vector<Row> const rows = {
        { R"({"path":")" + file + R"("})", "not a directory: " + file },
        { "{}", "invalid args `path` for command `scan_folder`: command scan_folder missing required key path" },
        { R"({"Path":"/"})", "invalid args `path` for command `scan_folder`: command scan_folder missing required key path" },
        { R"({"path":5})", "invalid args `path` for command `scan_folder`: invalid type: integer `5`, expected a string" },
        { R"({"path":null})", "invalid args `path` for command `scan_folder`: invalid type: null, expected a string" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto const reply = call::invoke_sync("scan_folder", row.arguments);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json, call::rejection(row.rejection));
    }
}

}
