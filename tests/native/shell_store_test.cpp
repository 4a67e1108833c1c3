// The settings store: one in-memory store per file, unknown members kept, malformed files opened
// empty and left alone, automatic and exit saves, mode 0600 and atomic replacement.
#include "core/store_registry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace shell::detail {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr char const* IDENTIFIER = "org.example.store-test";

// Each test gets its own XDG_CONFIG_HOME, so store paths never repeat between tests.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "tarnwick-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_root = folder;
        setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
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
        fs::create_directories(m_folder);
        std::ofstream { file(name), std::ios::binary } << text;
    }

    static std::string read(fs::path const& path)
    {
        std::ifstream input { path, std::ios::binary };
        std::ostringstream text;
        text << input.rdbuf();
        return text.str();
    }

    std::shared_ptr<Store> open(std::string const& name) const
    {
        auto store = open_store(IDENTIFIER, name);
        EXPECT_TRUE(store.ok()) << store.error();
        return store.value();
    }

    fs::path m_root;
    fs::path m_folder;
};

TEST_F(StoreTest, EveryOpenOfAPathGivesTheSameStore)
{
    auto first = open("settings.json");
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
    write("settings.json", R"({"future_setting":{"nested":[1,2]},"tmdb_api_key":"old"})");
    auto store = open("settings.json");
    EXPECT_EQ(store->get("tmdb_api_key"), R"("old")");
    ASSERT_TRUE(store->set("tmdb_api_key", R"("new")").ok());
    ASSERT_TRUE(store->save().ok());
    Json const saved = Json::parse(read(file("settings.json")));
    EXPECT_EQ(saved, Json::parse(R"({"future_setting":{"nested":[1,2]},"tmdb_api_key":"new"})"));
}

TEST_F(StoreTest, APipeOrFolderInTheFilesPlaceOpensEmptyAndSaysWhy)
{
    fs::create_directories(m_folder);
    ASSERT_EQ(::mkfifo(file("settings.json").c_str(), 0600), 0);
    fs::create_directory(file("folder.json"));
    // A blocking open of the pipe would wait for a writer forever; the child is stopped by an alarm instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (char const* name : { "settings.json", "folder.json" }) {
        SCOPED_TRACE(name);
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
    EXPECT_EQ(open("missing.json")->get("x"), std::nullopt);
    EXPECT_FALSE(fs::exists(file("missing.json")));

    fs::create_directories(file("folder.json") / "inside");
    EXPECT_EQ(open("folder.json")->get("x"), std::nullopt);
}

TEST_F(StoreTest, SavesOnItsOwnShortlyAfterTheLastChange)
{
    auto store = open("auto.json");
    ASSERT_TRUE(store->set("naming_pattern", R"("{title}")").ok());
    // Bounded poll: the save is due 100 ms after the change; allow a slow machine plenty of time.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
    fs::permissions(file("private.json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    auto store = open("private.json");
    ASSERT_TRUE(store->set("tmdb_api_key", R"("secret")").ok());
    ASSERT_TRUE(store->save().ok());
    struct stat status {};
    ASSERT_EQ(stat(file("private.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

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
    EXPECT_EQ(saved.error().rfind("cannot save the store " + file("blocked.json").string() + ": replace: ", 0), 0u) << saved.error();
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator { m_folder })
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "blocked.json" });

    fs::remove_all(file("blocked.json"));
    EXPECT_TRUE(store->save().ok());
}

TEST_F(StoreTest, RefusesPathsOutsideTheFolder)
{
    for (std::string const path : { "", "/etc/settings.json", "../settings.json", "a/../../b.json", "folder/" }) {
        SCOPED_TRACE(path);
        auto const store = open_store(IDENTIFIER, path);
        ASSERT_FALSE(store.ok());
        EXPECT_EQ(store.error(), "cannot open the store \"" + path + "\": a store path must be a relative file path inside the application-data folder");
    }
}

}
}
