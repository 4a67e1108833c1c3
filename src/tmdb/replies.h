// The records that TMDB's JSON replies are read into: title search, movie details with credits, movie images.
//
// Only the members named here are read; TMDB sends many more, which the reader ignores. Array members
// keep TMDB's order. Replies are read with repeated members refused.
#pragma once

#include "support/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// One hit of a title search. search_first uses only the first hit, and movie_of merges it with its
// details into the file's metadata.
struct SearchResult {
    std::uint64_t id { 0 };
    std::string title;
    // Kept as the text TMDB sends; release_year takes the year from it.
    std::optional<std::string> release_date;
    // A path under TMDB's image base, not an address; matched_preview turns it into one.
    std::optional<std::string> poster_path;
    std::optional<std::string> overview;
    // movie_of uses this as the rating, or 0 when it is absent.
    std::optional<double> vote_average;

    bool operator==(SearchResult const&) const = default;
};

struct SearchResponse {
    std::vector<SearchResult> results;
};

struct GenreItem {
    std::string name;
};

struct CastMember {
    std::string name;
};

// movie_of compares `job` exactly with DIRECTOR_JOB to pick the director.
struct CrewMember {
    std::string name;
    std::string job;
};

// Either list may be absent; movie_of then leaves the director or the cast empty.
struct Credits {
    std::optional<std::vector<CastMember>> cast;
    std::optional<std::vector<CrewMember>> crew;
};

// search_first falls back to a default DetailsResponse, with every member absent, when details
// fail before the deadline.
struct DetailsResponse {
    std::optional<std::uint32_t> runtime; // minutes
    std::optional<std::vector<GenreItem>> genres;
    std::optional<Credits> credits;
};

struct ImageItem {
    std::string file_path;
    std::optional<double> vote_average;
    std::optional<std::uint64_t> vote_count;

    bool operator==(ImageItem const&) const = default;
};

// A reply may leave out either list.
struct ImagesResponse {
    std::optional<std::vector<ImageItem>> posters;
    std::optional<std::vector<ImageItem>> backdrops;
};

// Each json::field pairs a JSON key with the member it fills, and the field list gives the order
// of the description.
constexpr auto describe(json::Tag<SearchResult>)
{
    return json::record("SearchResult",
        json::field("id", &SearchResult::id),
        json::field("title", &SearchResult::title),
        json::field("release_date", &SearchResult::release_date),
        json::field("poster_path", &SearchResult::poster_path),
        json::field("overview", &SearchResult::overview),
        json::field("vote_average", &SearchResult::vote_average));
}

constexpr auto describe(json::Tag<SearchResponse>)
{
    return json::record("SearchResponse", json::field("results", &SearchResponse::results));
}

constexpr auto describe(json::Tag<GenreItem>)
{
    return json::record("GenreItem", json::field("name", &GenreItem::name));
}

constexpr auto describe(json::Tag<CastMember>)
{
    return json::record("CastMember", json::field("name", &CastMember::name));
}

constexpr auto describe(json::Tag<CrewMember>)
{
    return json::record("CrewMember",
        json::field("name", &CrewMember::name),
        json::field("job", &CrewMember::job));
}

constexpr auto describe(json::Tag<Credits>)
{
    return json::record("Credits",
        json::field("cast", &Credits::cast),
        json::field("crew", &Credits::crew));
}

// `credits` is read as a nested Credits record holding both cast and crew.
constexpr auto describe(json::Tag<DetailsResponse>)
{
    return json::record("DetailsResponse",
        json::field("runtime", &DetailsResponse::runtime),
        json::field("genres", &DetailsResponse::genres),
        json::field("credits", &DetailsResponse::credits));
}

constexpr auto describe(json::Tag<ImageItem>)
{
    return json::record("ImageItem",
        json::field("file_path", &ImageItem::file_path),
        json::field("vote_average", &ImageItem::vote_average),
        json::field("vote_count", &ImageItem::vote_count));
}

constexpr auto describe(json::Tag<ImagesResponse>)
{
    return json::record("ImagesResponse",
        json::field("posters", &ImagesResponse::posters),
        json::field("backdrops", &ImagesResponse::backdrops));
}

}
