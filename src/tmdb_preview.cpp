/*
 * Builds TMDB-backed rename previews, one blocking lookup at a time. Each path that preview_file
 * accepts gets a local preview from build_preview. When there is a key, lookup_movie then tries
 * the cache and the query variants in order under a per-file LOOKUP_TIME_LIMIT, with search_first
 * fetching the first hit's details. matched_preview turns a found movie into a preview whose name,
 * confidence, year and metadata come from that movie. One TmdbClient serves the whole call, so its
 * lookup cache carries over between files.
 */
#include "tmdb_preview.h"

#include "previews.h"
#include "query_variants.h"
#include "support/text.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tarnwick {

namespace {

// Reaching the deadline exactly already counts as out of time.
bool out_of_time(Deadline deadline)
{
    return std::chrono::steady_clock::now() >= deadline;
}

// A variant that cannot find anything useful: an empty query, or the bare article.
bool is_skipped_query(std::string_view query)
{
    // Lower-cased first, so 'the' alone is skipped in any casing.
    return query.empty() || text::to_lower(query) == "the";
}

std::string director_of(std::vector<CrewMember> const& crew)
{
    // The first entry whose job is exactly "Director" is used; the name is empty when there is
    // none.
    auto const director = std::find_if(crew.begin(), crew.end(), [](CrewMember const& member) { return member.job == DIRECTOR_JOB; });
    return director == crew.end() ? std::string {} : director->name;
}

std::vector<std::string> names_of(std::vector<GenreItem> const& genres)
{
    std::vector<std::string> names;
    names.reserve(genres.size());
    for (auto const& genre : genres)
        names.push_back(genre.name);
    return names;
}

std::vector<std::string> leading_cast(std::vector<CastMember> const& cast)
{
    std::vector<std::string> names;
    // At most LOOKUP_CAST_LIMIT names, in the order of the reply.
    for (std::size_t i = 0; i < cast.size() && i < LOOKUP_CAST_LIMIT; ++i)
        names.push_back(cast[i].name);
    return names;
}

// Details members that are missing leave genres, director and cast empty and the runtime 0. The
// poster stays a bare TMDB path until matched_preview.
NfoMeta movie_of(SearchResult hit, DetailsResponse const& details)
{
    NfoMeta meta;
    meta.title = std::move(hit.title);
    meta.year = release_year(hit.release_date, UNKNOWN_YEAR);
    meta.plot = std::move(hit.overview).value_or("");
    meta.rating = hit.vote_average.value_or(0);
    meta.runtime = details.runtime.value_or(0);
    if (details.genres)
        meta.genres = names_of(*details.genres);
    if (details.credits && details.credits->crew)
        meta.director = director_of(*details.credits->crew);
    if (details.credits && details.credits->cast)
        meta.cast = leading_cast(*details.credits->cast);
    meta.tmdb_id = hit.id;
    meta.poster_url = std::move(hit.poster_path);
    return meta;
}

std::set<std::string_view> word_set(std::string_view text)
{
    auto const words = text::split_white_space(text);
    // Views into `text`; a repeated word counts once.
    return { words.begin(), words.end() };
}

// The preview of a file whose lookup found `movie`.
RenamePreview matched_preview(RenamePreview local, VideoFile const& file, NfoMeta movie, std::string_view pattern,
    std::string_view image_base)
{
    RenamePreview preview;
    preview.source_path = std::move(local.source_path);
    preview.original_name = std::move(local.original_name);
    preview.suggested_name = apply_naming_pattern(pattern, movie.title, movie.year, file.ext);
    // Scored with the file's own year, before detected_year is overwritten with the movie's year
    // and before clean_query is moved out.
    preview.confidence = match_confidence(local.clean_query, movie.title, local.detected_year, movie.year);
    preview.clean_query = std::move(local.clean_query);
    preview.detected_year = movie.year;
    preview.tmdb_id = movie.tmdb_id;
    if (movie.poster_url)
        movie.poster_url = image_url(image_base, POSTER_SIZE, *movie.poster_url);
    preview.nfo_meta = std::move(movie);
    return preview;
}

}

std::string lookup_key(std::string_view query, std::optional<std::string> const& year)
{
    // A missing year and an empty year both give 'Heat:'.
    std::string key(query);
    key.push_back(':');
    if (year)
        key.append(*year);
    return key;
}

std::optional<NfoMeta> search_first(TmdbClient& client, std::string_view query, std::optional<std::string> const& year,
    Deadline deadline)
{
    auto results = search_movies(client, query, year, deadline);
    if (!results || results->empty())
        return std::nullopt;
    SearchResult& hit = results->front();
    auto details = fetch_movie_details(client, hit.id, deadline);
    // Details that failed in time give a record without runtime, genres or credits. Past the
    // deadline, this variant yields nothing.
    if (!details && out_of_time(deadline))
        return std::nullopt;
    return movie_of(std::move(hit), details.value_or(DetailsResponse {}));
}

std::optional<NfoMeta> lookup_movie(TmdbClient& client, std::string_view query, std::optional<std::string> const& year,
    Deadline deadline)
{
    std::string const key = lookup_key(query, year);
    // The cache comes before the key check, so even a keyless client returns cached movies.
    if (auto cached = client.lookup_cache.find(key))
        return cached;
    if (client.api_key.empty())
        return std::nullopt;
    for (auto const& variant : build_query_variants(query, year)) {
        // The deadline is checked only between variants; a search already started is bounded by
        // the deadline passed to it.
        if (out_of_time(deadline))
            return std::nullopt;
        if (is_skipped_query(variant.query))
            continue;
        if (auto movie = search_first(client, variant.query, variant.year, deadline)) {
            // The movie is cached under the caller's query and year, whichever variant matched;
            // misses are not cached.
            client.lookup_cache.insert(key, *movie);
            return movie;
        }
    }
    return std::nullopt;
}

std::uint8_t match_confidence(std::string_view clean_query, std::string_view title, std::optional<std::string> const& file_year,
    std::string_view match_year)
{
    // Example 'Heat' against 'Heat 2' with years 1995 and 1995: the overlap is 1/2 = 0.5, plus
    // 0.15 for the year, which gives 65. 'Heat' against 'Heat' with years 1995 and 1996 gives 1.0
    // + 0.15 − 0.10 = 1.05, which is clamped to 100.
    std::string const lower_query = text::to_lower(clean_query);
    std::string const lower_title = text::to_lower(title);
    auto const query_words = word_set(lower_query);
    auto const title_words = word_set(lower_title);

    std::size_t shared = 0;
    for (auto const word : query_words)
        shared += title_words.count(word);
    std::size_t const either = query_words.size() + title_words.size() - shared;
    // The union is empty only when both strings have no words, and the overlap is then 0.
    double const overlap = either == 0 ? 0.0 : static_cast<double>(shared) / static_cast<double>(either);
    double const title_term = lower_query == lower_title ? EQUAL_TITLE_TERM : 0.0;
    double year_term = 0.0;
    if (file_year)
        year_term = *file_year == match_year ? EQUAL_YEAR_TERM : DIFFERENT_YEAR_TERM;
    double const score = std::clamp((title_term + overlap) + year_term, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::round(score * 100.0));
}

std::vector<RenamePreview> preview_renames_tmdb(Endpoints const& endpoints, std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string_view pattern, std::string const& tmdb_api_key)
{
    TmdbClient client = new_tmdb_client(endpoints, tmdb_api_key);
    // The learned filter words are built once and reused for every file.
    LearnedWords const learned(learned_filters);
    std::vector<RenamePreview> previews;
    previews.reserve(paths.size());
    for (auto const& path : paths) {
        auto const file = preview_file(path);
        // Paths that preview_file rejects get no preview at all, so the result can be shorter than
        // `paths`.
        if (!file)
            continue;
        RenamePreview local = build_preview(*file, learned, pattern);
        if (tmdb_api_key.empty()) {
            previews.push_back(std::move(local));
            continue;
        }
        // Each file gets a fresh LOOKUP_TIME_LIMIT, counted from now.
        auto const deadline = std::chrono::steady_clock::now() + LOOKUP_TIME_LIMIT;
        auto movie = lookup_movie(client, local.clean_query, local.detected_year, deadline);
        if (movie)
            previews.push_back(matched_preview(std::move(local), *file, std::move(*movie), pattern, endpoints.tmdb_image_base));
        else
            previews.push_back(std::move(local));
    }
    return previews;
}

}
