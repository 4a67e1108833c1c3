// The file helpers on real files in a temporary folder: the folder test, the listing, the bounded read
// and the atomic replacement with its error texts.
#include "base/files.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Reads the process umask, which has no read-only call, by setting it to 0 and at once restoring
// the value that call returned.
mode_t current_umask()
{
    mode_t const mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Each test works in its own folder m_folder: write creates files in it, read returns a file's
// bytes, and names gives the folder's top-level entries in sorted order.
class FilesTest : public ::testing::Test {
protected:
    // Creates or truncates the file in binary mode. The stream is a temporary, so it is flushed
    // and closed before the path is returned and read back.
    std::string write(std::string_view name, std::string_view content) const
    {
        std::string const path = m_folder.at(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string read(std::string const& path)
    {
        std::ifstream input(path, std::ios::binary);
        std::ostringstream text;
        text << input.rdbuf();
        return text.str();
    }

    // directory_iterator already leaves out the dot entries. Sorting makes the comparisons below
    // independent of the file system's listing order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (auto const& entry : fs::directory_iterator(m_folder.root()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    testing::TempFolder m_folder { "tarnwick-files" };
};

// is_folder follows links, so a link to a folder counts as one. A missing path, a file and the
// empty string do not. contains_nul must agree with a plain search for a NUL byte in every row.
TEST_F(FilesTest, FolderTestFollowsLinksAndRefusesPathsWithANul)
{
    std::string const file = write("a.mkv", "x");
    fs::create_directory(m_folder.at("sub"));
    fs::create_directory_symlink(m_folder.at("sub"), m_folder.at("link"));
    struct Row {
        std::string path;
        bool folder;
    };
    // The NUL row is built with an explicit length of 7 so the NUL and the tail survive. The part
    // before the NUL names a real folder, so the row is refused only because of the NUL.
    Row const rows[] = {
        { m_folder.path(), true },
        { m_folder.at("sub"), true },
        { m_folder.at("link"), true },
        { file, false },
        { m_folder.at("missing"), false },
        { m_folder.path() + std::string("\0/a.mkv", 7), false },
        { "", false },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(base::files::is_folder(row.path), row.folder);
        EXPECT_EQ(base::files::contains_nul(row.path), row.path.find('\0') != std::string::npos);
    }
}

// open yields no value for a missing folder. next hands out entries until it returns null.
TEST_F(FilesTest, ListingLeavesOutTheDotEntries)
{
    write("b", "");
    write("a", "");
    fs::create_directory(m_folder.at("c"));
    auto listing = base::files::FolderListing::open(m_folder.path());
    ASSERT_TRUE(listing.has_value());
    EXPECT_GE(listing->fd(), 0);
    std::vector<std::string> listed;
    while (dirent const* entry = listing->next())
        listed.emplace_back(entry->d_name);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string> { "a", "b", "c" }));
    // Once the listing is used up, next keeps returning null rather than starting over.
    EXPECT_EQ(listing->next(), nullptr);
    EXPECT_FALSE(base::files::FolderListing::open(m_folder.at("missing")).has_value());
}

// The limit is inclusive: a 10-byte file passes with limit 10 and fails with 9. Every failure
// reads "cannot read <path>: <reason>". For a missing file the reason is the system's error text.
TEST_F(FilesTest, BoundedReadTakesOnlyRegularFilesUpToTheLimit)
{
    std::string const small = write("small", std::string(10, 'x'));
    std::string const large = write("large", std::string(200000, 'y'));
    fs::create_directory(m_folder.at("folder"));
    ::mkfifo(m_folder.at("pipe").c_str(), 0600);

    auto const whole = base::files::read_regular_file(small, 10);
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(whole.value(), std::string(10, 'x'));
    // A 200000-byte file must come back whole, checked by its size.
    auto const across_reads = base::files::read_regular_file(large, 200000);
    ASSERT_TRUE(across_reads.ok()) << across_reads.error();
    EXPECT_EQ(across_reads.value().size(), 200000u);

    struct Row {
        std::string path;
        std::size_t limit;
        std::string error;
    };
    Row const rows[] = {
        { small, 9, "cannot read " + small + ": longer than 9 bytes" },
        { large, 199999, "cannot read " + large + ": longer than 199999 bytes" },
        { m_folder.at("folder"), 100, "cannot read " + m_folder.at("folder") + ": not a regular file" },
        { m_folder.at("pipe"), 100, "cannot read " + m_folder.at("pipe") + ": not a regular file" },
        { m_folder.at("missing"), 100, "cannot read " + m_folder.at("missing") + ": No such file or directory" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.path);
        auto const read = base::files::read_regular_file(row.path, row.limit);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), row.error);
    }
}

// read_regular_bytes gives the bare reason with no path prefix. The code is the errno of the
// failed system call, and 0 when the refusal comes from the function's own length or type check.
TEST_F(FilesTest, BoundedReadOfBytesFailsWithTheReasonAloneAndTheFailedCallsErrno)
{
    std::string const small = write("small", std::string(10, 'x'));
    fs::create_directory(m_folder.at("folder"));
    struct Row {
        std::string path;
        std::size_t limit;
        std::string reason;
        int code;
    };
    Row const rows[] = {
        { small, 9, "longer than 9 bytes", 0 },
        { m_folder.at("folder"), 100, "not a regular file", 0 },
        { m_folder.at("missing"), 100, std::strerror(ENOENT), ENOENT },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.path);
        auto bytes = base::files::read_regular_bytes(row.path, row.limit);
        ASSERT_FALSE(bytes.ok());
        // take_error is called on an rvalue and moves the error out, so bytes is not used again.
        base::Error const bytes_error = std::move(bytes).take_error();
        EXPECT_EQ(bytes_error.message(), row.reason);
        EXPECT_EQ(bytes_error.code(), row.code);
        // The worded read keeps the code.
        auto file = base::files::read_regular_file(row.path, row.limit);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(std::move(file).take_error().code(), row.code);
    }
}

// The second option field decides whether an existing file keeps its mode. With true, the asked
// 0600 is ignored and 0640 stays; with false, 0600 is applied. With true and no existing file, the
// file is created, and empty content is allowed.
TEST_F(FilesTest, ReplacementIsWholeAndLeavesNoTemporaryFile)
{
    std::string const target = write("t.json", "old");
    ::chmod(target.c_str(), 0640);

    ASSERT_TRUE(base::files::replace_file(target, "new", { 0600, true }).ok());
    EXPECT_EQ(read(target), "new");
    struct stat kept {};
    ASSERT_EQ(::stat(target.c_str(), &kept), 0);
    // Masking with 07777 keeps the permission bits, including the special ones, and drops the
    // file-type bits.
    EXPECT_EQ(kept.st_mode & 07777, 0640u);

    ASSERT_TRUE(base::files::replace_file(target, "newer", { 0600, false }).ok());
    EXPECT_EQ(read(target), "newer");
    struct stat fresh {};
    ASSERT_EQ(::stat(target.c_str(), &fresh), 0);
    EXPECT_EQ(fresh.st_mode & 07777, 0600u);

    std::string const created = m_folder.at("created");
    ASSERT_TRUE(base::files::replace_file(created, "", { 0600, true }).ok());
    EXPECT_EQ(read(created), "");
    // Only the two targets remain, so no temporary file outlives a successful replacement.
    EXPECT_EQ(names(), (std::vector<std::string> { "created", "t.json" }));
}

// The system's calls, but a file system that refuses unnamed temporary files.
base::files::SystemCalls const without_unnamed_files = [] {
    base::files::SystemCalls calls = base::files::SystemCalls::real();
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole value must match; testing a single bit
    // would also catch plain directory opens. EOPNOTSUPP makes replacement fall back to a named
    // temporary file. Every other open goes to the real call.
    calls.open = [](char const* path, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return base::files::SystemCalls::real().open(path, flags, mode);
    };
    return calls;
}();

// A PendingReplacement that is destroyed without commit removes its temporary file and leaves the
// target unchanged. An unnamed temporary file leaves one entry in the listing; the named fallback
// shows a second entry. The committed mode is masked by the umask: with umask 022, 0640 stays
// 0640; with 077 it becomes 0600.
TEST_F(FilesTest, APendingReplacementIsRemovedUnlessCommitted)
{
    struct Row {
        char const* name;
        base::files::SystemCalls const& calls;
        std::size_t names_while_pending; // an unnamed temporary file shows in no listing
    };
    Row const rows[] = { { "unnamed", base::files::SystemCalls::real(), 1 }, { "named", without_unnamed_files, 2 } };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        std::string const target = write("t", "old");
        {
            auto pending = base::files::PendingReplacement::write(target, "new", {}, row.calls);
            ASSERT_TRUE(pending.ok()) << pending.error();
            EXPECT_EQ(names().size(), row.names_while_pending);
        }
        EXPECT_EQ(names(), (std::vector<std::string> { "t" }));
        EXPECT_EQ(read(target), "old");

        ASSERT_TRUE(base::files::replace_file(target, "new", { 0640 }, row.calls).ok());
        EXPECT_EQ(names(), (std::vector<std::string> { "t" }));
        EXPECT_EQ(read(target), "new");
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u & ~current_umask());
    }
}

// The names given to files by links, recorded by the calls below.
std::vector<std::string> linked_names;

// Wraps the real linkat and records the new name only when the link succeeded. linked_names is
// global and outlives the tests, so each test clears it before use.
base::files::SystemCalls const recording_links = [] {
    base::files::SystemCalls calls = base::files::SystemCalls::real();
    calls.linkat = [](int old_folder, char const* old_path, int new_folder, char const* new_path, int flags) {
        int const result = base::files::SystemCalls::real().linkat(old_folder, old_path, new_folder, new_path, flags);
        if (result == 0)
            linked_names.push_back(fs::path(new_path).filename());
        return result;
    };
    return calls;
}();

// A new target gets one link, under its final name. An existing target is first linked under a
// name starting ".tarnwick-" and then moved over the target by a call that is not linkat, so
// exactly one link is recorded and no extra name remains.
TEST_F(FilesTest, ANewFileIsLinkedStraightToItsNameAndAnOldOneReplacedThroughATemporaryName)
{
    // A new file never has a temporary name that a stop could leave behind.
    std::string const target = m_folder.at("t.nfo");
    linked_names.clear();
    ASSERT_TRUE(base::files::replace_file(target, "first", {}, recording_links).ok());
    EXPECT_EQ(linked_names, (std::vector<std::string> { "t.nfo" }));
    EXPECT_EQ(read(target), "first");

    linked_names.clear();
    ASSERT_TRUE(base::files::replace_file(target, "second", {}, recording_links).ok());
    ASSERT_EQ(linked_names.size(), 1u);
    EXPECT_TRUE(linked_names[0].starts_with(".tarnwick-")) << linked_names[0];
    EXPECT_EQ(read(target), "second");
    EXPECT_EQ(names(), (std::vector<std::string> { "t.nfo" }));
}

// rename_without_replacing returns an errno value: EEXIST for an existing destination, ENOENT for
// a missing destination folder, 0 on success. In each row the occupied name keeps its content.
TEST_F(FilesTest, AFileSystemWithoutNoReplaceRenamesStillRefuseToReplace)
{
    // Each row makes the calls fail as one kind of file system does.
    struct Row {
        char const* name;
        base::files::SystemCalls calls;
    };
    base::files::SystemCalls no_rename_flags = base::files::SystemCalls::real();
    no_rename_flags.renameat2 = [](int, char const*, int, char const*, unsigned) {
        errno = EINVAL;
        return -1;
    };
    // Starts from no_rename_flags and then swaps its renameat2 for one failing with ENOSYS. On top
    // of that, link fails with EPERM.
    base::files::SystemCalls no_links = no_rename_flags;
    no_links.renameat2 = [](int, char const*, int, char const*, unsigned) {
        errno = ENOSYS;
        return -1;
    };
    no_links.link = [](char const*, char const*) {
        errno = EPERM;
        return -1;
    };
    std::vector<Row> const rows = { { "local", base::files::SystemCalls::real() }, { "no rename flags", no_rename_flags },
        { "no rename flags or links", no_links } };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        std::string const source = write("a.mkv", "video");
        std::string const taken = write("taken.mkv", "other");
        EXPECT_EQ(base::files::rename_without_replacing(source, taken, row.calls), EEXIST);
        EXPECT_EQ(read(taken), "other");
        EXPECT_EQ(base::files::rename_without_replacing(source, m_folder.at("missing") + "/b.mkv", row.calls), ENOENT);

        EXPECT_EQ(base::files::rename_without_replacing(source, m_folder.at("b.mkv"), row.calls), 0);
        EXPECT_EQ(names(), (std::vector<std::string> { "b.mkv", "taken.mkv" }));
        EXPECT_EQ(read(m_folder.at("b.mkv")), "video");
        // The source was moved away. Removing both results lets the next row's write calls start
        // from the same two files.
        fs::remove(m_folder.at("b.mkv"));
        fs::remove(taken);
    }
}

// Errors read "cannot write <target>: <step>: <system text>". A missing parent fails when the
// temporary file is created. A folder as target fails at the replace step, and the folder and its
// content stay in place.
TEST_F(FilesTest, FailuresNameTheirStepAndLeaveEverythingAsItWas)
{
    fs::create_directories(m_folder.at("blocked") + "/inside");
    std::string const missing_folder = m_folder.at("missing") + "/t";
    struct Row {
        std::string target;
        std::string error;
    };
    Row const rows[] = {
        { missing_folder, "cannot write " + missing_folder + ": create a temporary file: No such file or directory" },
        { m_folder.at("blocked"), "cannot write " + m_folder.at("blocked") + ": replace: Is a directory" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.target);
        auto const replaced = base::files::replace_file(row.target, "text", {});
        ASSERT_FALSE(replaced.ok());
        EXPECT_EQ(replaced.error(), row.error);
    }
    EXPECT_EQ(names(), (std::vector<std::string> { "blocked" }));
    EXPECT_TRUE(fs::exists(m_folder.at("blocked") + "/inside"));
}

}
}
