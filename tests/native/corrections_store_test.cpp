// The corrections store on real SQLite files in a temporary folder.
#include "smart_match/corrections_store.h"
#include "support/raw_db.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnwick {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::RawDb;
using testing::TempFolder;
using Texts = std::vector<std::string>;

// Reads the whole file as binary, so a failing call can be shown to have left every byte of the
// file as it was.
std::string read_bytes(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces the file's contents; used to plant files that are not databases.
void write_bytes(fs::path const& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each test gets its own temporary folder, with the database at root/tarnwick/corrections.db, the
// layout that corrections_db_path gives.
class CorrectionsStoreTest : public ::testing::Test {
protected:
    [[nodiscard]] fs::path folder() const { return m_data.root() / "tarnwick"; }
    [[nodiscard]] fs::path db() const { return folder() / "corrections.db"; }
    // Lists what the store's folder holds, to show that a failed call left no other file beside
    // the database.
    [[nodiscard]] Texts folder_names() const
    {
        Texts names;
        for (auto const& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Makes the database with `sql` run on it first, as a file edited by hand would be.
    void prepare_db(std::string const& sql)
    {
        // The folder must exist before RawDb opens the file inside it.
        fs::create_directories(folder());
        RawDb { db() }.exec(sql);
    }

    TempFolder m_data { "tarnwick-corrections" };
};

TEST(CorrectionsStatements, AreTheStoredTexts)
{
    // These lengths pin the statement texts, so any edit to one of them fails here first.
    EXPECT_EQ(CORRECTIONS_SCHEMA.size(), 128u);
    EXPECT_EQ(SELECT_CORRECTION.size(), 51u);
    EXPECT_EQ(REPLACE_CORRECTION.size(), 70u);
    EXPECT_EQ(corrections_db_path(fs::path("/data")), fs::path("/data/tarnwick/corrections.db"));
    // With no data folder, the path is relative to the working directory.
    EXPECT_EQ(corrections_db_path(std::nullopt), fs::path("./tarnwick/corrections.db"));
}

TEST_F(CorrectionsStoreTest, FirstLookupMakesTheFolderTheFileAndTheTable)
{
    // A lookup on a store that does not exist yet finds nothing, but still creates the folder, the
    // file and an empty table.
    EXPECT_EQ(lookup_correction(db(), "Heat.1995.1080p"), std::nullopt);
    ASSERT_TRUE(fs::is_regular_file(db()));
    RawDb raw { db() };
    // sqlite_master keeps the CREATE text exactly as it was run, whitespace included, so this also
    // pins the schema text.
    EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE type = 'table'"),
        Texts { "CREATE TABLE corrections (\n            raw_stem TEXT PRIMARY KEY,\n"
                "            tmdb_id  INTEGER NOT NULL\n        )" });
    EXPECT_EQ(raw.column("SELECT count(*) FROM corrections"), Texts { "0" });
}

TEST_F(CorrectionsStoreTest, FirstSaveMakesTheStoreAndKeepsTheRow)
{
    ASSERT_TRUE(save_correction(db(), "Heat.1995.1080p", 949).ok());
    EXPECT_EQ(RawDb { db() }.column("SELECT raw_stem || '=' || tmdb_id FROM corrections"), Texts { "Heat.1995.1080p=949" });
}

TEST_F(CorrectionsStoreTest, SavedIdsReadBackUnchanged)
{
    struct Row {
        char const* stem;
        std::uint64_t id;
        char const* stored;
    };
    // Ids are unsigned 64-bit but stored as SQLite's signed integers: 2^63 is stored as
    // -9223372036854775808 and the largest value as -1, and each still reads back as the same
    // unsigned id. The empty stem is a valid key.
    Row const rows[] = {
        { "The.Matrix.1999.1080p.BluRay.x264", 603, "603" },
        { "zero", 0, "0" },
        { "two to the 63", std::uint64_t { 1 } << 63, "-9223372036854775808" },
        { "largest", std::numeric_limits<std::uint64_t>::max(), "-1" },
        { "", 7, "7" },
        { "Amélie.2001 [ｆｕｌｌ]", 194, "194" },
        // Bound as parameters, never spliced into the statement.
        { "x', 1); DROP TABLE corrections; --", 5, "5" },
        { "?1 ?2 \" ' \\ %", 6, "6" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.stem);
        auto const saved = save_correction(db(), row.stem, row.id);
        ASSERT_TRUE(saved.ok()) << saved.error();
        EXPECT_EQ(lookup_correction(db(), row.stem), row.id);
        // typeof proves the id went in as an integer, not as text.
        EXPECT_EQ(RawDb { db() }.column("SELECT typeof(tmdb_id) || ' ' || tmdb_id FROM corrections WHERE raw_stem = ?1", row.stem),
            Texts { std::string("integer ") + row.stored });
    }
    // Eight distinct stems leave eight rows, so no save replaced another stem's row.
    EXPECT_EQ(RawDb { db() }.column("SELECT count(*) FROM corrections"), Texts { "8" });
}

TEST_F(CorrectionsStoreTest, StemsAreKeysByteForByte)
{
    ASSERT_TRUE(save_correction(db(), "Heat.1995.1080p", 949).ok());
    // Differences in case, a space before or after, other separators and a shorter prefix all
    // miss.
    char const* const others[] = { "heat.1995.1080p", "Heat.1995.1080p ", " Heat.1995.1080p", "Heat 1995 1080p", "Heat.1995.1080" };
    for (auto const* other : others) {
        SCOPED_TRACE(other);
        EXPECT_EQ(lookup_correction(db(), other), std::nullopt);
    }
    EXPECT_EQ(lookup_correction(db(), "Heat.1995.1080p"), 949u);
}

TEST_F(CorrectionsStoreTest, TheLastSaveForAStemWins)
{
    ASSERT_TRUE(save_correction(db(), "Heat.1995.1080p", 949).ok());
    // The second save replaces the row rather than adding one, as the count of one row below
    // confirms.
    ASSERT_TRUE(save_correction(db(), "Heat.1995.1080p", 603).ok());
    EXPECT_EQ(lookup_correction(db(), "Heat.1995.1080p"), 603u);
    EXPECT_EQ(RawDb { db() }.column("SELECT tmdb_id FROM corrections"), Texts { "603" });
}

TEST_F(CorrectionsStoreTest, AStoredValueThatIsNotAnIntegerIsNoCorrection)
{
    // Hand-made rows hold text, a real number, a blob and text that looks like an integer.
    prepare_db("CREATE TABLE corrections (raw_stem TEXT PRIMARY KEY, tmdb_id INTEGER NOT NULL);"
               "INSERT INTO corrections VALUES ('text', 'abc'), ('real', 1.5), ('blob', x'0102'), ('integer text', '603');");
    struct Row {
        char const* stem;
        std::optional<std::uint64_t> id;
    };
    Row const rows[] = {
        { "text", std::nullopt },
        { "real", std::nullopt },
        { "blob", std::nullopt },
        // The column's integer affinity made this one an integer when it was stored.
        { "integer text", 603 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.stem);
        // A row that is not an integer reads as no correction rather than as an error.
        EXPECT_EQ(lookup_correction(db(), row.stem), row.id);
    }
}

TEST_F(CorrectionsStoreTest, ATableOfAnotherShapeIsReported)
{
    prepare_db("CREATE TABLE corrections (stem TEXT, id INTEGER); INSERT INTO corrections VALUES ('Heat', 949);");
    auto const before = read_bytes(db());

    // The insert names raw_stem, so a table without that column fails with SQLite's own message.
    auto const saved = save_correction(db(), "Heat", 603);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "table corrections has no column named raw_stem");
    EXPECT_EQ(lookup_correction(db(), "Heat"), std::nullopt);
    // Comparing the bytes proves the failed save wrote nothing, not even a change to the schema.
    EXPECT_EQ(read_bytes(db()), before);
}

TEST_F(CorrectionsStoreTest, AFileThatIsNotADatabaseIsLeftUnchanged)
{
    // A short text, a text longer than a database header, and 4096 copies of a single byte.
    std::string const contents[] = {
        "hello",
        "a plain text file, long enough to hold a whole header of a database and more: "
        "0123456789 0123456789 0123456789 0123456789 0123456789 0123456789 0123456789\n",
        std::string(4096, '\xAB'),
    };
    for (auto const& content : contents) {
        SCOPED_TRACE(content.substr(0, 16));
        fs::create_directories(folder());
        // Each row overwrites the previous row's file.
        write_bytes(db(), content);

        auto const saved = save_correction(db(), "Heat", 949);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error(), "file is not a database");
        EXPECT_EQ(lookup_correction(db(), "Heat"), std::nullopt);
        EXPECT_EQ(read_bytes(db()), content);
        // No other file appears beside the one that could not be read.
        EXPECT_EQ(folder_names(), Texts { "corrections.db" });
    }
}

TEST_F(CorrectionsStoreTest, AFolderThatCannotBeMadeFailsTheOpen)
{
    struct Row {
        char const* name;
        fs::path db;
    };
    // A plain file stands where a folder of the path would have to be created.
    write_bytes(m_data.root() / "file", "x");
    Row const rows[] = {
        // A file stands where the folder "tarnwick" would go.
        { "file in the folder's place", m_data.root() / "file" / "corrections.db" },
        { "file in the data folder's place", m_data.root() / "file" / "tarnwick" / "corrections.db" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const saved = save_correction(row.db, "Heat", 949);
        ASSERT_FALSE(saved.ok());
        // The error names the full path that failed to open.
        EXPECT_EQ(saved.error(), "unable to open database file: " + row.db.string());
        EXPECT_EQ(lookup_correction(row.db, "Heat"), std::nullopt);
    }
    EXPECT_EQ(read_bytes(m_data.root() / "file"), "x");
}

TEST_F(CorrectionsStoreTest, AReadOnlyFolderFailsTheOpen)
{
    // The superuser bypasses these permissions, so the test is skipped rather than failing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    // Read and execute only: the "tarnwick" folder cannot be created inside the root.
    fs::permissions(m_data.root(), fs::perms::owner_read | fs::perms::owner_exec);
    auto const saved = save_correction(db(), "Heat", 949);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "unable to open database file: " + db().string());
    EXPECT_EQ(lookup_correction(db(), "Heat"), std::nullopt);
}

TEST_F(CorrectionsStoreTest, PathsSQLiteCannotTakeAreRefusedBeforeItSeesThem)
{
    struct Row {
        char const* name;
        fs::path db;
        std::string error;
    };
    // The ""s literal keeps the NUL inside the string. Its index is the folder path's length plus
    // the four bytes of "/bad", which gives the byte offset in the expected message.
    std::string const with_nul = m_data.path() + "/bad\0name/corrections.db"s;
    // 0xFF is not valid UTF-8; the expected message shows it as the replacement character, bytes
    // EF BF BD.
    std::string const not_utf8 = m_data.path() + "/bad\xFFname/corrections.db";
    Row const rows[] = {
        { "NUL", with_nul, "Invalid path: NUL character at byte " + std::to_string(m_data.path().size() + 4) },
        { "not UTF-8", not_utf8, "Invalid path: " + m_data.path() + "/bad\xEF\xBF\xBDname/corrections.db" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Opening, saving and looking up all stop on the same message.
        auto const opened = open_corrections_db(row.db);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), row.error);
        auto const saved = save_correction(row.db, "Heat", 949);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error(), row.error);
        EXPECT_EQ(lookup_correction(row.db, "Heat"), std::nullopt);
    }
    // Nothing at all is created under the root for either path.
    EXPECT_TRUE(fs::is_empty(m_data.root()));
}

TEST_F(CorrectionsStoreTest, ASaveWaitsForALockHeldBriefly)
{
    ASSERT_TRUE(save_correction(db(), "Heat", 949).ok());
    // A second connection holds an exclusive lock for 200 ms; the save must wait it out instead of
    // failing at once.
    RawDb holder { db() };
    holder.exec("BEGIN EXCLUSIVE");
    std::thread release([&] {
        std::this_thread::sleep_for(200ms);
        holder.exec("COMMIT");
    });
    auto const saved = save_correction(db(), "Heat", 603);
    // Joined before the assertions, so the thread ends even when the save failed.
    release.join();
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(lookup_correction(db(), "Heat"), 603u);
}

}

}
