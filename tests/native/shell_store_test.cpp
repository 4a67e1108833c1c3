// The settings store: one in-memory store per file, unknown members kept, malformed files opened
// empty and left alone, automatic and exit saves, mode 0600 and atomic replacement through an unnamed
// temporary file, or a named one where the file system refuses unnamed files.
#include "core/store_file.h"
#include "core/store_registry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace shell::detail {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Every store here is opened under this identifier, and the tests expect its files in
// XDG_CONFIG_HOME joined with it, which SetUp records as m_folder.
constexpr char const* IDENTIFIER = "org.example.store-test";

// Lists one folder level without recursing, sorted so comparisons with expected vectors do not
// depend on directory order; a missing folder makes directory_iterator throw.
std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> found;
    for (auto const& entry : fs::directory_iterator { folder })
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// Each test gets its own XDG_CONFIG_HOME, so store paths never repeat between tests.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the template is held in a
        // mutable string and data() is passed; a null return fails the assertion and ends SetUp.
        std::string folder = (fs::temp_directory_path() / "tarnwick-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_root = folder;
        // Overwrite flag 1 replaces whatever value an earlier test or the environment left.
        setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
        // The store folder is not created here; write() and the store make it when needed, so
        // tests can check that nothing appeared.
        m_folder = m_root / IDENTIFIER;
    }

    // Stores outlive the test and save at exit: write what changed before the folder goes.
    void TearDown() override
    {
        save_open_stores();
        fs::remove_all(m_root);
    }

    fs::path file(std::string const& name) const { return m_folder / name; }

    void write(std::string const& name, std::string const& text) const
    {
        // create_directories comes first because SetUp makes only the root; the ofstream is a
        // temporary, so the text is flushed and the file closed at the end of the statement.
        fs::create_directories(m_folder);
        std::ofstream { file(name), std::ios::binary } << text;
    }

    // Binary mode keeps the exact bytes, newlines included, for byte-for-byte comparisons.
    static std::string read(fs::path const& path)
    {
        std::ifstream input { path, std::ios::binary };
        std::ostringstream text;
        text << input.rdbuf();
        return text.str();
    }

    // The names in the store folder, sorted.
    std::vector<std::string> names() const { return names_in(m_folder); }

    // A failed open is recorded as a non-fatal failure carrying the store's own error text.
    std::shared_ptr<Store> open(std::string const& name) const
    {
        auto store = open_store(IDENTIFIER, name);
        EXPECT_TRUE(store.ok()) << store.error();
        return store.value();
    }

    fs::path m_root;
    fs::path m_folder;
};

// "./settings.json" names the same file as "settings.json", and the value set through the first
// pointer is read through the second without any save.
TEST_F(StoreTest, EveryOpenOfAPathGivesTheSameStore)
{
    auto first = open("settings.json");
    // Values go in and out as JSON text, so the string light is passed with its quotes and comes
    // back with them.
    ASSERT_TRUE(first->set("color_mode", R"("light")").ok());
    auto second = open("./settings.json");
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(second->get("color_mode"), R"("light")");
    EXPECT_EQ(second->get("absent"), std::nullopt);
}

TEST_F(StoreTest, MembersGoInAndOutAsJsonText)
{
    write("text.json", R"({"minus_zero": -0, "nested": {"b": [1, 2.5, null], "a": "\u00e9"}})");
    auto store = open("text.json");
    EXPECT_EQ(store->get("nested"), R"({"b":[1,2.5,null],"a":"é"})");
    // nlohmann reads "-0" as the integer 0; the store keeps it a floating-point number, as the text says.
    EXPECT_EQ(store->get("minus_zero"), "-0.0");

    // Each row first resets the member to true, so a refused set shows as true still standing; for
    // example "{" is incomplete and "1 2" is two values, and both leave true, while the first
    // row's outer blanks are dropped on the way in.
    struct Row {
        char const* json;
        std::optional<std::string> stored;
    };
    Row const rows[] = {
        { R"( {"server_type":"kodi","url":"u"} )", R"({"server_type":"kodi","url":"u"})" },
        { "40", "40" },
        { "-0", "-0.0" },
        { "null", "null" },
        { "", std::nullopt },
        { "{", std::nullopt },
        { "1 2", std::nullopt },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.json);
        ASSERT_TRUE(store->set("member", "true").ok());
        EXPECT_EQ(store->set("member", row.json).ok(), row.stored.has_value());
        EXPECT_EQ(store->get("member"), row.stored.value_or("true"));
    }
}

TEST_F(StoreTest, ASaveKeepsMembersItDoesNotKnow)
{
    // future_setting is a member the test never touches; the save must write it back unchanged
    // beside the new key.
    write("settings.json", R"({"future_setting":{"nested":[1,2]},"tmdb_api_key":"old"})");
    auto store = open("settings.json");
    EXPECT_EQ(store->get("tmdb_api_key"), R"("old")");
    ASSERT_TRUE(store->set("tmdb_api_key", R"("new")").ok());
    ASSERT_TRUE(store->save().ok());
    // Compared as parsed JSON, so spacing and a trailing newline in the saved file do not matter.
    Json const saved = Json::parse(read(file("settings.json")));
    EXPECT_EQ(saved, Json::parse(R"({"future_setting":{"nested":[1,2]},"tmdb_api_key":"new"})"));
}

TEST_F(StoreTest, APipeOrFolderInTheFilesPlaceOpensEmptyAndSaysWhy)
{
    fs::create_directories(m_folder);
    // A named pipe and a folder each stand where a store file would be.
    ASSERT_EQ(::mkfifo(file("settings.json").c_str(), 0600), 0);
    fs::create_directory(file("folder.json"));
    // A blocking open of the pipe would wait for a writer forever; the child is stopped by an alarm instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (char const* name : { "settings.json", "folder.json" }) {
        SCOPED_TRACE(name);
        // The block runs in a child process; it exits 0 only when open_store succeeded with an
        // empty store, and its stderr must match the pattern, in which each dot of the name
        // matches any character.
        EXPECT_EXIT(
            {
                ::alarm(60);
                auto store = open_store(IDENTIFIER, name);
                _exit(store.ok() && store.value()->get("tmdb_api_key") == std::nullopt ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), std::string("the store .*") + name + " opens empty: not a regular file");
    }
}

TEST_F(StoreTest, AMissingMalformedOrUnreadableFileOpensEmptyAndIsLeftAlone)
{
    struct Row {
        char const* name;
        char const* text;
    };
    // Each file opens as an empty store, and after save_open_stores its bytes are still exactly as
    // written; array.json is valid JSON but not an object, so it counts as malformed too.
    for (auto const& row : std::vector<Row> {
             { "truncated.json", R"({"tmdb_api_key":"abc")" },
             { "array.json", "[1,2,3]" },
             { "text.json", "not json at all" },
             { "empty.json", "" },
         }) {
        SCOPED_TRACE(row.name);
        write(row.name, row.text);
        auto store = open(row.name);
        EXPECT_EQ(store->get("tmdb_api_key"), std::nullopt);
        save_open_stores();
        EXPECT_EQ(read(file(row.name)), row.text);
    }
    // Opening a missing file creates nothing on disk.
    EXPECT_EQ(open("missing.json")->get("x"), std::nullopt);
    EXPECT_FALSE(fs::exists(file("missing.json")));

    // A non-empty folder in the file's place also opens, through the asserting open(), as an empty
    // store.
    fs::create_directories(file("folder.json") / "inside");
    EXPECT_EQ(open("folder.json")->get("x"), std::nullopt);
}

TEST_F(StoreTest, SavesOnItsOwnShortlyAfterTheLastChange)
{
    auto store = open("auto.json");
    ASSERT_TRUE(store->set("naming_pattern", R"("{title}")").ok());
    // Bounded poll: the save is due 100 ms after the change; allow a slow machine plenty of time.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop ends as soon as the file appears or the deadline passes; the assertion after it
    // tells the two apart.
    while (!fs::exists(file("auto.json")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(file("auto.json")));
    EXPECT_EQ(Json::parse(read(file("auto.json"))), Json::parse(R"({"naming_pattern":"{title}"})"));
}

TEST_F(StoreTest, SavesChangedStoresAtExit)
{
    // The threadsafe style runs the statement in a fresh copy of this program, whose own SetUp made
    // another folder: the statement removes that one and uses the parent's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // (The copy runs these lines too; it must keep the value it inherited.)
    setenv("TARNWICK_STORE_TEST_PARENT_ROOT", m_root.c_str(), 0);
    // The child sets a member and ends with std::exit, which runs exit-time handlers and static
    // destructors, unlike the _exit used for the pipe test; there is no save() call in the block,
    // yet the parent must then find the file in its own folder.
    EXPECT_EXIT(
        {
            fs::path const parent_root { std::getenv("TARNWICK_STORE_TEST_PARENT_ROOT") };
            if (parent_root != m_root)
                fs::remove_all(m_root);
            setenv("XDG_CONFIG_HOME", parent_root.c_str(), 1);
            auto store = open_store(IDENTIFIER, "exit.json");
            if (!store.value()->set("generate_nfo", "true").ok())
                std::exit(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ASSERT_TRUE(fs::exists(file("exit.json")));
    EXPECT_EQ(Json::parse(read(file("exit.json"))), Json::parse(R"({"generate_nfo":true})"));
}

TEST_F(StoreTest, WritesTheFileForItsOwnerOnly)
{
    write("private.json", "{}");
    // The file starts at 0644; after the save it must be 0600, so the old mode is not kept.
    fs::permissions(file("private.json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    auto store = open("private.json");
    ASSERT_TRUE(store->set("tmdb_api_key", R"("secret")").ok());
    ASSERT_TRUE(store->save().ok());
    struct stat status {};
    ASSERT_EQ(stat(file("private.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The nested subfolder does not exist yet; the save must create it and still give the new file
    // 0600.
    auto fresh = open("nested/fresh.json");
    ASSERT_TRUE(fresh->set("a", "1").ok());
    ASSERT_TRUE(fresh->save().ok());
    ASSERT_EQ(stat(file("nested/fresh.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(StoreTest, ReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    write("atomic.json", R"({"a":1})");
    struct stat before {};
    ASSERT_EQ(stat(file("atomic.json").c_str(), &before), 0);
    auto store = open("atomic.json");
    ASSERT_TRUE(store->set("b", "2").ok());
    ASSERT_TRUE(store->save().ok());
    struct stat after {};
    ASSERT_EQ(stat(file("atomic.json").c_str(), &after), 0);
    // A different inode shows the file was replaced by another rather than rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(Json::parse(read(file("atomic.json"))), Json::parse(R"({"a":1,"b":2})"));
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator { m_folder })
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "atomic.json" });
}

TEST_F(StoreTest, AFailedSaveReportsItAndLeavesNoTemporaryFile)
{
    // A non-empty folder where the file should be: the final rename must fail.
    fs::create_directories(file("blocked.json") / "inside");
    auto store = open("blocked.json");
    ASSERT_TRUE(store->set("a", "1").ok());
    auto const saved = store->save();
    ASSERT_FALSE(saved.ok());
    // rfind with position 0 is a starts-with check; the text after "replace: " is the system's
    // error message and is not compared.
    EXPECT_EQ(saved.error().rfind("cannot save the store " + file("blocked.json").string() + ": replace: ", 0), 0u) << saved.error();
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator { m_folder })
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "blocked.json" });

    // Once the folder is gone the same store saves, so a failed save leaves it able to try again.
    fs::remove_all(file("blocked.json"));
    EXPECT_TRUE(store->save().ok());
}

// The folder's names at the last moment a seam below looked, just before the call it stands in front of.
std::vector<std::string>& names_seen()
{
    // A function-local static lets the seams, plain function pointers with no captures, hand data
    // back to the test; each test clears it before use.
    static std::vector<std::string> seen;
    return seen;
}

// A file system without unnamed files, answering as kernels and file systems do.
template<int ERROR_NUMBER>
int refuse_unnamed(char const* path, int flags, mode_t mode)
{
    // On Linux O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared; an open with
    // O_DIRECTORY alone does not match and goes through to the real call.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = ERROR_NUMBER;
        return -1;
    }
    return base::files::SystemCalls::real().open(path, flags, mode);
}

int look_then_link(int old_folder, char const* old_path, int new_folder, char const* new_path, int flags)
{
    // Records the names in the target's folder just before linking, that is, while the written
    // file still has no name.
    names_seen() = names_in(fs::path { new_path }.parent_path());
    return base::files::SystemCalls::real().linkat(old_folder, old_path, new_folder, new_path, flags);
}

int look_then_rename(char const* old_path, char const* new_path)
{
    // The same look just before a rename, where a named temporary file would show up in the list.
    names_seen() = names_in(fs::path { new_path }.parent_path());
    return base::files::SystemCalls::real().rename(old_path, new_path);
}

template<int ERROR_NUMBER>
int fail_open(char const*, int, mode_t)
{
    errno = ERROR_NUMBER;
    return -1;
}

int refuse_named_and_unnamed(char const* path, int flags, mode_t mode)
{
    // Any open with O_CREAT, which covers a named temporary file, fails with EACCES; the rest goes
    // to refuse_unnamed, so an unnamed file is refused with EOPNOTSUPP.
    if ((flags & O_CREAT) == O_CREAT) {
        errno = EACCES;
        return -1;
    }
    return refuse_unnamed<EOPNOTSUPP>(path, flags, mode);
}

int fail_linkat(int, char const*, int, char const*, int)
{
    errno = EPERM;
    return -1;
}

int fail_rename(char const*, char const*)
{
    errno = EXDEV;
    return -1;
}

TEST_F(StoreTest, TheTemporaryFileHasNoNameUntilJustBeforeTheRename)
{
    write("settings.json", R"({"tmdb_api_key":"old"})");
    base::files::SystemCalls calls = base::files::SystemCalls::real();
    calls.linkat = look_then_link;
    names_seen().clear();
    // The value is 4 << 20 = 4,194,304 k characters, so the file is a little over 4 MiB.
    std::string const text = R"({"tmdb_api_key":")" + std::string(4 << 20, 'k') + "\"}\n";
    // replace_store_file is called directly with a copy of the real call table in which only
    // linkat is swapped.
    auto const saved = replace_store_file(file("settings.json"), text, calls);
    ASSERT_TRUE(saved.ok()) << saved.error();
    // Written, flushed and given its mode while the folder showed nothing of it.
    EXPECT_EQ(names_seen(), std::vector<std::string> { "settings.json" });
    EXPECT_EQ(read(file("settings.json")), text);
    EXPECT_EQ(names(), std::vector<std::string> { "settings.json" });
}

// The names given to files by links, recorded by the seam below.
std::vector<std::string>& linked_names()
{
    static std::vector<std::string> linked;
    return linked;
}

int record_link(int old_folder, char const* old_path, int new_folder, char const* new_path, int flags)
{
    // Only successful links are recorded, by file name alone.
    int const result = base::files::SystemCalls::real().linkat(old_folder, old_path, new_folder, new_path, flags);
    if (result == 0)
        linked_names().push_back(fs::path { new_path }.filename().string());
    return result;
}

TEST_F(StoreTest, ANewFileIsLinkedStraightToItsNameForItsOwnerWhateverTheUmask)
{
    fs::create_directories(m_folder);
    base::files::SystemCalls calls = base::files::SystemCalls::real();
    calls.linkat = record_link;
    linked_names().clear();
    // A umask that takes the owner's write permission too: the store's file is still 0600.
    mode_t const mask = ::umask(0277);
    auto const saved = replace_store_file(file("settings.json"), "{}\n", calls);
    ::umask(mask);
    ASSERT_TRUE(saved.ok()) << saved.error();
    // No temporary name ever stood in the folder.
    EXPECT_EQ(linked_names(), std::vector<std::string> { "settings.json" });
    EXPECT_EQ(read(file("settings.json")), "{}\n");
    struct stat status {};
    ASSERT_EQ(stat(file("settings.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// Three errno values for a refused unnamed file; each must lead to a named temporary file, and the
// rename seam records the folder as it stood just before the rename.
TEST_F(StoreTest, WhereUnnamedFilesAreRefusedANamedTemporaryFileServes)
{
    struct Row {
        char const* name;
        int (*open)(char const*, int, mode_t);
    };
    Row const rows[] = {
        { "not supported", refuse_unnamed<EOPNOTSUPP> },
        { "older kernel", refuse_unnamed<EISDIR> },
        { "invalid flags", refuse_unnamed<EINVAL> },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        write("settings.json", R"({"tmdb_api_key":"old"})");
        base::files::SystemCalls calls = base::files::SystemCalls::real();
        calls.open = row.open;
        calls.rename = look_then_rename;
        names_seen().clear();
        auto const saved = replace_store_file(file("settings.json"), "{\"tmdb_api_key\":\"new\"}\n", calls);
        ASSERT_TRUE(saved.ok()) << saved.error();
        // Just before the rename the folder holds the temporary name and settings.json; sorted,
        // the temporary name comes first because '.' sorts before 's', and it must be a dot, the
        // file name, a dot and 16 lowercase hex digits.
        ASSERT_EQ(names_seen().size(), 2u);
        std::regex const temporary { R"(\.settings\.json\.[0-9a-f]{16})" };
        EXPECT_TRUE(std::regex_match(names_seen()[0], temporary)) << names_seen()[0];
        EXPECT_EQ(read(file("settings.json")), "{\"tmdb_api_key\":\"new\"}\n");
        EXPECT_EQ(names(), std::vector<std::string> { "settings.json" });
        struct stat status {};
        ASSERT_EQ(stat(file("settings.json").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
}

TEST_F(StoreTest, AFailedStepIsNamedAndLeavesTheOldFileAndNoTemporaryFile)
{
    struct Row {
        char const* name;
        base::files::SystemCalls calls;
        std::string error;
    };
    // Copies the real call table and applies one change to it, so each row differs from the real
    // calls in the seams it names.
    auto with = [](auto change) {
        base::files::SystemCalls calls = base::files::SystemCalls::real();
        change(calls);
        return calls;
    };
    auto const prefix = "cannot save the store " + file("settings.json").string() + ": ";
    // Each message is prefix, the failed step, then strerror; "named file refused" fails both
    // opens and reports EACCES, the named attempt's error, and "named, rename refused" reaches the
    // rename through the named path with the same text as the unnamed path.
    Row const rows[] = {
        { "no space", with([](base::files::SystemCalls& c) { c.open = fail_open<ENOSPC>; }),
            prefix + "create a temporary file: " + std::strerror(ENOSPC) },
        { "named file refused", with([](base::files::SystemCalls& c) { c.open = refuse_named_and_unnamed; }),
            prefix + "create a temporary file: " + std::strerror(EACCES) },
        { "links refused", with([](base::files::SystemCalls& c) { c.linkat = fail_linkat; }),
            prefix + "name the temporary file: " + std::strerror(EPERM) },
        { "rename refused", with([](base::files::SystemCalls& c) { c.rename = fail_rename; }),
            prefix + "replace: " + std::strerror(EXDEV) },
        { "named, rename refused",
            with([](base::files::SystemCalls& c) { c.open = refuse_unnamed<EOPNOTSUPP>, c.rename = fail_rename; }),
            prefix + "replace: " + std::strerror(EXDEV) },
    };
    // Written once before the loop; every row must leave it unchanged, so each row starts from the
    // same file.
    write("settings.json", R"({"tmdb_api_key":"old"})");
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const saved = replace_store_file(file("settings.json"), "{\"tmdb_api_key\":\"new\"}\n", row.calls);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error(), row.error);
        EXPECT_EQ(read(file("settings.json")), R"({"tmdb_api_key":"old"})");
        EXPECT_EQ(names(), std::vector<std::string> { "settings.json" });
    }
}

TEST_F(StoreTest, RefusesPathsOutsideTheFolder)
{
    // Refused: an empty path, an absolute one, a path that climbs out directly or after a
    // subfolder (a/../../b.json), and "folder/", which ends as a folder rather than a file; the
    // error quotes the path as given.
    for (std::string const path : { "", "/etc/settings.json", "../settings.json", "a/../../b.json", "folder/" }) {
        SCOPED_TRACE(path);
        auto const store = open_store(IDENTIFIER, path);
        ASSERT_FALSE(store.ok());
        EXPECT_EQ(store.error(), "cannot open the store \"" + path + "\": a store path must be a relative file path inside the application-data folder");
    }
}

}
}
