// TMDB-backed rename previews: the local preview of each file, replaced by the first search hit of the first
// query variant that has one, rated by how well the movie fits the file name.
#pragma once

#include "naming/movie_records.h"
#include "support/endpoints.h"
#include "tmdb/client.h"

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The whole lookup of one file, all its variants and the details request included.
inline constexpr auto LOOKUP_TIME_LIMIT = std::chrono::seconds(5);
// Lookups in a row that run out of time with no reply at all before a call stops asking a silent server.
inline constexpr std::size_t SILENT_LOOKUPS_BEFORE_LOCAL = 3;
inline constexpr std::size_t LOOKUP_CAST_LIMIT = 5;
// The confidence of a movie the user chose by hand.
inline constexpr std::uint8_t CHOSEN_CONFIDENCE = 100;
inline constexpr char DIRECTOR_JOB[] = "Director";
inline constexpr char UNKNOWN_YEAR[] = "UNKNOWN";

inline constexpr double EQUAL_TITLE_TERM = 0.15;
inline constexpr double EQUAL_YEAR_TERM = 0.15;
inline constexpr double DIFFERENT_YEAR_TERM = -0.10;

// The cache key of a lookup: the query, ":", and the year when there is one ('Heat:1995', 'Heat:').
[[nodiscard]] std::string lookup_key(std::string_view query, std::optional<std::string> const& year);

// One variant's search and the details of its first hit. The record's `poster_url` holds TMDB's poster path,
// not yet an address. Details that fail count as empty, unless they fail because `deadline` came: then,
// as for a search without hits, nothing.
[[nodiscard]] Task<std::optional<NfoMeta>> search_first(TmdbClient& client, std::string query,
    std::optional<std::string> year, Deadline deadline);

// The movie of a clean title and year: from the client's cache, or from the variants of build_query_variants
// tried in order, the first found being cached under lookup_key(query, year). Nothing when no variant has a
// hit, when the client has no key, or when `deadline` comes first; none of those is cached.
[[nodiscard]] Task<std::optional<NfoMeta>> lookup_movie(TmdbClient& client, std::string query,
    std::optional<std::string> year, Deadline deadline);

// How well a movie fits a file name, 0 to 100: the overlap of their lower-cased word sets, more for equal
// titles and for equal years, less for different years.
[[nodiscard]] std::uint8_t match_confidence(std::string_view clean_query, std::string_view title,
    std::optional<std::string> const& file_year, std::string_view match_year);

// The body of preview_renames_tmdb: the local previews of `paths`, each replaced by its TMDB match when a
// lookup within LOOKUP_TIME_LIMIT finds one. A file whose stem (correction_stem) has a movie stored in the
// corrections database `corrections_db` gets that movie instead, from its details (confidence
// CHOSEN_CONFIDENCE), and the usual lookup when they cannot be had within the same limit; the database is
// read over one connection, before the file's limit starts and never while a request waits, and one that
// cannot be read at once holds no correction for that file. With an empty key nothing is sent or read and
// the result is that of preview_renames. Once SILENT_LOOKUPS_BEFORE_LOCAL files in a row have run out of
// time without any reply, the remaining files keep their local previews without a request.
// `paths` and `learned_filters` must outlive the task.
[[nodiscard]] Task<std::vector<RenamePreview>> preview_renames_tmdb(Endpoints endpoints,
    std::vector<std::string> const& paths, std::vector<std::string> const& learned_filters, std::string pattern,
    std::string tmdb_api_key, std::optional<std::filesystem::path> corrections_db = std::nullopt);

}
