/*
 * Keeps the corrections table, which maps a raw stem to a TMDB id, in a SQLite file and reads it
 * back. Writes and single lookups go through open_corrections_db, which makes the folder, opens
 * the file read-write and runs the schema; then they prepare, bind and step once. Connection and
 * statement close when their holders drop, the statement first. CorrectionsReader instead opens
 * read-only without waiting on locks and keeps one connection and one lazily prepared SELECT
 * across many find calls. Ids cross SQLite's signed 64-bit integer by bit_cast in each direction.
 */
#include "smart_match/corrections_store.h"

#include "support/text.h"

#include <sqlite3.h>

#include <bit>
#include <string>
#include <system_error>

namespace tarnwick {

namespace {

struct StatementFinalizer {
    // Lets Statement finalize its statement when dropped, so an early return in any helper leaves
    // no statement open.
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// NOMUTEX puts each connection in SQLite's multi-thread mode: one connection must not be used by
// two threads at once. With URI set, a path written as a "file:" URI is read as one.
constexpr int OPEN_FLAGS = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
// Without SQLITE_OPEN_CREATE, a missing file fails to open instead of being created.
constexpr int READ_FLAGS = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

base::Error database_error(sqlite3* connection)
{
    return base::Error::from_text(sqlite3_errmsg(connection));
}

// The path as text, or why SQLite must not see it: a NUL would cut it short, and SQLite takes UTF-8.
base::Result<std::string> path_text(std::filesystem::path const& path)
{
    // Example: a NUL at byte 3 fails with "Invalid path: NUL character at byte 3".
    std::string const& bytes = path.native();
    if (auto const nul = bytes.find('\0'); nul != std::string::npos)
        return base::Result<std::string>::failure("Invalid path: NUL character at byte " + std::to_string(nul));
    if (!text::is_valid_utf8(bytes))
        return base::Result<std::string>::failure("Invalid path: " + text::lossy_utf8(bytes));
    return bytes;
}

base::Result<Statement> prepare(sqlite3* connection, std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of sql is compiled; its tail is not asked for.
    if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        return database_error(connection);
    return Statement { statement };
}

base::Result<void> bind_text(sqlite3* connection, sqlite3_stmt* statement, int index, std::string_view value)
{
    // SQLITE_STATIC makes SQLite use the bytes without copying them, so value must stay alive
    // until the statement has been stepped and its bindings cleared or replaced. The explicit
    // length keeps embedded NULs and needs no terminator.
    if (sqlite3_bind_text64(statement, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
        return database_error(connection);
    return {};
}

// Runs every statement of `sql` in turn, each stepped to completion.
base::Result<void> execute_batch(sqlite3* connection, std::string_view sql)
{
    char const* rest = sql.data();
    char const* const end = sql.data() + sql.size();
    while (rest < end) {
        sqlite3_stmt* raw = nullptr;
        char const* tail = nullptr;
        // tail points just past the compiled statement, so rest advances one statement per pass;
        // the previous statement is already finalized when the next one is prepared.
        if (sqlite3_prepare_v2(connection, rest, static_cast<int>(end - rest), &raw, &tail) != SQLITE_OK)
            return database_error(connection);
        Statement const statement { raw };
        rest = tail;
        // Blanks or a comment after the last statement prepare to nothing.
        if (!statement)
            continue;
        int status = SQLITE_ROW;
        // Result rows are drained and dropped; only SQLITE_DONE counts as success.
        while (status == SQLITE_ROW)
            status = sqlite3_step(statement.get());
        if (status != SQLITE_DONE)
            return database_error(connection);
    }
    return {};
}

}

std::filesystem::path corrections_db_path(std::optional<std::filesystem::path> const& local_data_folder)
{
    // Example: "/data" gives "/data/tarnwick/corrections.db", and no folder gives
    // "./tarnwick/corrections.db".
    return local_data_folder.value_or(".") / CORRECTIONS_FOLDER / CORRECTIONS_FILE;
}

void detail::ConnectionCloser::operator()(sqlite3* connection) const
{
    // sqlite3_close returns SQLITE_BUSY and leaves the connection open while any statement on it
    // is unfinalized, so every Statement must be dropped before its connection.
    sqlite3_close(connection);
}

namespace {

// Opens the database file at `path` with `flags`; a statement that finds the file locked by another
// connection retries for up to `busy_timeout_ms`.
base::Result<CorrectionsConnection> open_connection(std::string const& path, int flags, int busy_timeout_ms)
{
    sqlite3* raw = nullptr;
    int const status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // The handle is wrapped before the status is checked because SQLite can hand one back even
    // when opening fails, and it must still be closed.
    CorrectionsConnection connection { raw };
    if (status != SQLITE_OK) {
        // A null handle means SQLite could not allocate one, so there is no connection to ask for
        // a message.
        if (!connection)
            return base::Error::from_text(sqlite3_errstr(status));
        std::string message = sqlite3_errmsg(connection.get());
        // The mask keeps the primary result code, so an extended CANTOPEN code matches too.
        if ((status & 0xff) == SQLITE_CANTOPEN)
            message += ": " + path;
        return base::Error::from_text(std::move(message));
    }
    sqlite3_extended_result_codes(connection.get(), 1);
    // A timeout of 0 turns the busy handler off, so a locked file fails at once with SQLITE_BUSY.
    if (sqlite3_busy_timeout(connection.get(), busy_timeout_ms) != SQLITE_OK)
        return database_error(connection.get());
    return connection;
}

// The id the prepared SELECT_CORRECTION finds for `stem`, or nothing. The statement is reset before this
// returns: a statement left on its row would keep the file read-locked, and every writer waiting.
std::optional<std::uint64_t> select_correction(sqlite3* db, sqlite3_stmt* select, std::string_view stem)
{
    std::optional<std::uint64_t> id;
    // A failed bind, no row, or a tmdb_id that is not an integer all give nothing.
    if (bind_text(db, select, 1, stem) && sqlite3_step(select) == SQLITE_ROW && sqlite3_column_type(select, 0) == SQLITE_INTEGER)
        id = std::bit_cast<std::uint64_t>(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);
    // Clearing the bindings drops the pointer to stem, whose bytes SQLITE_STATIC did not copy.
    sqlite3_clear_bindings(select);
    return id;
}

}

base::Result<CorrectionsConnection> open_corrections_db(std::filesystem::path const& path)
{
    // The path is checked before any folder is made, so a rejected path creates nothing.
    auto text = path_text(path);
    if (!text)
        return std::move(text).take_error();
    // A folder that cannot be made shows as the open's failure below.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    auto connection = open_connection(text.value(), OPEN_FLAGS, CORRECTIONS_BUSY_TIMEOUT_MS);
    if (!connection)
        return connection;
    // CREATE TABLE IF NOT EXISTS runs on every open and changes nothing when the table is already
    // there.
    if (auto schema = execute_batch(connection.value().get(), CORRECTIONS_SCHEMA); !schema)
        return std::move(schema).take_error();
    return connection;
}

std::string_view correction_stem(std::string_view path)
{
    // Example: "a\b.tar.gz" gives "b.tar"; "movie." stays "movie." because nothing follows the
    // dot; ".mkv" gives "" because the dot comes first. The result views into path and must not
    // outlive it.
    std::size_t const separator = path.find_last_of("/\\");
    std::string_view const name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    std::size_t const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return name;
    return name.substr(0, dot);
}

struct CorrectionsReader::Parts {
    // Declared before select so that it is destroyed after it: the statement is finalized before
    // its connection closes.
    CorrectionsConnection db;
    // Prepared by the first lookup that can read the schema.
    Statement select;
};

std::optional<CorrectionsReader> CorrectionsReader::open(std::filesystem::path const& path)
{
    auto text = path_text(path);
    if (!text)
        return std::nullopt;
    // No schema is run on this read-only connection, so a store without the table still opens and
    // its lookups give nothing.
    auto connection = open_connection(text.value(), READ_FLAGS, CORRECTIONS_READER_BUSY_TIMEOUT_MS);
    if (!connection)
        return std::nullopt;
    // select starts null and is prepared by find.
    return CorrectionsReader(std::make_unique<Parts>(Parts { std::move(connection).value(), nullptr }));
}

CorrectionsReader::CorrectionsReader(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) { }
CorrectionsReader::CorrectionsReader(CorrectionsReader&&) noexcept = default;
CorrectionsReader& CorrectionsReader::operator=(CorrectionsReader&&) noexcept = default;
// These are defined here, where Parts is complete, because unique_ptr needs the full type to
// delete it.
CorrectionsReader::~CorrectionsReader() = default;

std::optional<std::uint64_t> CorrectionsReader::find(std::string_view stem)
{
    // m_parts is read unchecked, so find needs a reader that has not been moved from.
    sqlite3* const db = m_parts->db.get();
    // A failed prepare, as when the table does not exist yet, leaves select null, so the next find
    // tries again.
    if (!m_parts->select) {
        auto statement = prepare(db, SELECT_CORRECTION);
        if (!statement)
            return std::nullopt;
        m_parts->select = std::move(statement).value();
    }
    return select_correction(db, m_parts->select.get(), stem);
}

std::optional<std::uint64_t> lookup_correction(std::filesystem::path const& path, std::string_view stem)
{
    // Goes through open_corrections_db, so a lookup on a missing store creates the folder, the
    // file and the table, and waits up to CORRECTIONS_BUSY_TIMEOUT_MS on a lock.
    auto connection = open_corrections_db(path);
    if (!connection)
        return std::nullopt;
    sqlite3* const db = connection.value().get();
    auto statement = prepare(db, SELECT_CORRECTION);
    if (!statement)
        return std::nullopt;
    // statement is declared after connection and so is finalized first.
    return select_correction(db, statement.value().get(), stem);
}

base::Result<void> save_correction(std::filesystem::path const& path, std::string_view raw_stem, std::uint64_t tmdb_id)
{
    auto connection = open_corrections_db(path);
    if (!connection)
        return std::move(connection).take_error();
    sqlite3* const db = connection.value().get();
    auto statement = prepare(db, REPLACE_CORRECTION);
    if (!statement)
        return std::move(statement).take_error();
    sqlite3_stmt* const replace = statement.value().get();
    if (auto bound = bind_text(db, replace, 1, raw_stem); !bound)
        return bound;
    // Bound by bit_cast, so ids above INT64_MAX are stored as negative integers.
    if (sqlite3_bind_int64(replace, 2, std::bit_cast<sqlite3_int64>(tmdb_id)) != SQLITE_OK)
        return database_error(db);
    // A single statement in autocommit mode, so the row is replaced whole or not at all.
    if (sqlite3_step(replace) != SQLITE_DONE)
        return database_error(db);
    return {};
}

}
