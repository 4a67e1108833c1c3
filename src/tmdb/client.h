// The TMDB web API client of one command call, its three requests (title search, movie details with credits,
// movie images), and the title search and artwork commands built on them.
//
// Requests never fail loudly: each yields its reply record or nothing, and the caller decides what nothing
// means. Requests and commands are tasks (support/task.h): they wait for replies without holding a thread,
// and the client must outlive the tasks of its requests. The API key travels only in the query string of a request's address; it is never logged or
// placed in any text the program shows.
#pragma once

#include "naming/movie_records.h"
#include "support/endpoints.h"
#include "support/http_client.h"
#include "support/record.h"
#include "support/task.h"
#include "tmdb/replies.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnwick {

inline constexpr char TMDB_LANGUAGE[] = "en";
inline constexpr auto TMDB_SEARCH_TIME_LIMIT = std::chrono::seconds(10);
inline constexpr auto TMDB_DETAILS_TIME_LIMIT = std::chrono::seconds(10);
inline constexpr auto TMDB_IMAGES_TIME_LIMIT = std::chrono::seconds(8);

inline constexpr std::size_t TMDB_SEARCH_HIT_LIMIT = 10;

inline constexpr char POSTER_SIZE[] = "w500";
inline constexpr char BACKDROP_SIZE[] = "w780";

// A moment by which a request must have its whole reply, or fail.
using Deadline = std::chrono::steady_clock::time_point;

// The finished lookups of one command call by lookup key. Each read and each insertion takes the lock on its
// own; no lock is held across a request.
class LookupCache {
public:
    // A copy of the record under `key`, or nothing.
    [[nodiscard]] std::optional<NfoMeta> find(std::string const& key) const;
    // Stores a copy of `meta` under `key` unless the key is already there.
    void insert(std::string const& key, NfoMeta const& meta);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, NfoMeta> m_entries;
};

// The client of one command call: made at its start, dropped at its end, cache included.
struct TmdbClient {
    Endpoints endpoints;
    std::string api_key; // as the caller gave it; may be empty
    std::string language { TMDB_LANGUAGE };
    // None when libcurl could not be set up; then every request yields nothing.
    std::optional<http::HttpClient> http_client;
    LookupCache lookup_cache;
};

// A client for `api_key` (taken unchanged) against `endpoints`, with a new HTTP client and an empty cache.
[[nodiscard]] TmdbClient new_tmdb_client(Endpoints endpoints, std::string api_key);

// The title search: the results in TMDB's order, or nothing when the request fails or the body (read
// whatever the status) is not a search reply. `query` and `year` are sent unchanged; no year, no parameter.
// A request still running at `deadline` is cut off there.
[[nodiscard]] Task<std::optional<std::vector<SearchResult>>> search_movies(TmdbClient& client, std::string query,
    std::optional<std::string> year, std::optional<Deadline> deadline = std::nullopt);

// The details of movie `id` with its credits, or nothing when the request fails, answers a status outside
// 200 to 299, or its body is not a details reply.
[[nodiscard]] Task<std::optional<DetailsResponse>> fetch_movie_details(TmdbClient& client, std::uint64_t id,
    std::optional<Deadline> deadline = std::nullopt);

// A movie as one details request describes it: the fields a search hit has, and the details.
struct MovieReply {
    SearchResult movie;
    DetailsResponse details;
};

// Movie `id` from one details request (credits included), its body read both as a search hit and as
// details; nothing when the request fails, answers a status outside 200 to 299, or the body is not both.
[[nodiscard]] Task<std::optional<MovieReply>> fetch_movie(TmdbClient& client, std::uint64_t id,
    std::optional<Deadline> deadline = std::nullopt);

// The posters and backdrops of movie `id`, or nothing when the request fails or the body (read whatever
// the status) is not an images reply.
[[nodiscard]] Task<std::optional<ImagesResponse>> fetch_images(TmdbClient& client, std::uint64_t id);

// The first four bytes of `release_date` when it has at least four and they end on a character boundary;
// `fallback` otherwise ('2010-07-16' gives "2010", "201" and no date give `fallback`).
[[nodiscard]] std::string release_year(std::optional<std::string> const& release_date, std::string_view fallback);

// The address of an image: `image_base`, "/", `size`, then TMDB's file path as it stands.
[[nodiscard]] std::string image_url(std::string_view image_base, std::string_view size, std::string_view file_path);

// One title search hit for the page.
struct TmdbSearchResult {
    std::uint64_t id { 0 };
    std::string title;
    std::string year; // the release date's year, or empty
    double rating { 0 };

    bool operator==(TmdbSearchResult const&) const = default;
};

// The artwork of one movie as image addresses, best ranked first.
struct TmdbImages {
    std::vector<std::string> posters;
    std::vector<std::string> backdrops;

    bool operator==(TmdbImages const&) const = default;
};

constexpr auto describe(json::Tag<TmdbSearchResult>)
{
    return json::record("TmdbSearchResult",
        json::field("id", &TmdbSearchResult::id),
        json::field("title", &TmdbSearchResult::title),
        json::field("year", &TmdbSearchResult::year),
        json::field("rating", &TmdbSearchResult::rating));
}

constexpr auto describe(json::Tag<TmdbImages>)
{
    return json::record("TmdbImages",
        json::field("posters", &TmdbImages::posters),
        json::field("backdrops", &TmdbImages::backdrops));
}

// Whether image `a` is listed before image `b`: the higher vote average first, then the higher vote count;
// absent values count as 0.
[[nodiscard]] bool image_rank_less(ImageItem const& a, ImageItem const& b);

// The body of tmdb_search: up to TMDB_SEARCH_HIT_LIMIT hits in TMDB's order; empty without a key, for a
// query of only white space (both send nothing) and for any failure.
[[nodiscard]] Task<std::vector<TmdbSearchResult>> tmdb_search(Endpoints endpoints, std::string api_key,
    std::string query, std::optional<std::string> year);

// The body of tmdb_images: the posters (size POSTER_SIZE) and backdrops (BACKDROP_SIZE) of movie `movie_id`,
// each list ranked by image_rank_less (ties keep TMDB's order) and cut to `image_limit` (0 counts as 1).
// The request is sent even with an empty key; any failure gives two empty lists.
[[nodiscard]] Task<TmdbImages> tmdb_images(Endpoints endpoints, std::string api_key, std::uint32_t image_limit,
    std::uint64_t movie_id);

}
