// Corrections store: the TMDB id the user chose by hand for a raw file stem, in one SQLite table.
//
// Nothing is kept in memory: every operation opens its own connection, runs one statement and closes the
// connection before it returns; a CorrectionsReader keeps one connection for the lookups of one call. Stems are keys byte for byte; case and blanks count.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

struct sqlite3;

namespace tarnwick {

inline constexpr std::string_view CORRECTIONS_FOLDER = "tarnwick";
inline constexpr std::string_view CORRECTIONS_FILE = "corrections.db";
inline constexpr int CORRECTIONS_BUSY_TIMEOUT_MS = 5000;
// A CorrectionsReader never waits for a lock another connection holds.
inline constexpr int CORRECTIONS_READER_BUSY_TIMEOUT_MS = 0;

inline constexpr std::string_view CORRECTIONS_SCHEMA = "CREATE TABLE IF NOT EXISTS corrections (\n"
                                                       "            raw_stem TEXT PRIMARY KEY,\n"
                                                       "            tmdb_id  INTEGER NOT NULL\n"
                                                       "        );";
inline constexpr std::string_view SELECT_CORRECTION = "SELECT tmdb_id FROM corrections WHERE raw_stem = ?1";
inline constexpr std::string_view REPLACE_CORRECTION
    = "INSERT OR REPLACE INTO corrections (raw_stem, tmdb_id) VALUES (?1, ?2)";

// The database file under the local application-data folder, or under "." when that folder is unknown.
[[nodiscard]] std::filesystem::path corrections_db_path(std::optional<std::filesystem::path> const& local_data_folder);

namespace detail {

struct ConnectionCloser {
    void operator()(sqlite3* connection) const;
};

}

// An open connection to the corrections database; closed when dropped.
using CorrectionsConnection = std::unique_ptr<sqlite3, detail::ConnectionCloser>;

// Makes the database's folder (with its parents), opens or creates the file at `path` and makes sure the
// table exists. Fails with "Invalid path: …" for a path that is not valid UTF-8, with a text naming the
// position of a NUL in the path, or with SQLite's message (followed by ": " and the path when the file
// cannot be opened at all). A file that is not a database is left as it is.
[[nodiscard]] base::Result<CorrectionsConnection> open_corrections_db(std::filesystem::path const& path);

// The id stored for exactly `stem`; nothing when there is none or the store cannot be read.
[[nodiscard]] std::optional<std::uint64_t> lookup_correction(std::filesystem::path const& path, std::string_view stem);

// The stem a file is stored under, as the override dialog keys it: the name after the last "/" or "\", less
// its last "." and what follows when that is at least one byte ('/m/Heat.1995.mkv' gives 'Heat.1995').
[[nodiscard]] std::string_view correction_stem(std::string_view path);

// Reads corrections over one connection, for a call that asks for many stems. The database is opened
// read-only: nothing is created, and a store that is missing or cannot be opened opens as nothing. A lookup
// holds no lock once it has answered, and never waits for one: a store that another connection holds locked
// answers nothing for that stem, and the next lookup tries again.
class CorrectionsReader {
public:
    [[nodiscard]] static std::optional<CorrectionsReader> open(std::filesystem::path const& path);

    CorrectionsReader(CorrectionsReader&&) noexcept;
    CorrectionsReader& operator=(CorrectionsReader&&) noexcept;
    ~CorrectionsReader();

    // The id stored for exactly `stem`, or nothing, also when the store cannot be read at once.
    [[nodiscard]] std::optional<std::uint64_t> find(std::string_view stem);

private:
    struct Parts;
    explicit CorrectionsReader(std::unique_ptr<Parts> parts);

    std::unique_ptr<Parts> m_parts;
};

// Stores `tmdb_id` for `raw_stem`, replacing an earlier id for the same stem. A failure leaves the database
// as it was and gives SQLite's message.
[[nodiscard]] base::Result<void> save_correction(std::filesystem::path const& path, std::string_view raw_stem, std::uint64_t tmdb_id);

}
