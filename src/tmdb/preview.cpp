/*
 * Builds TMDB-backed rename previews. Each file from a PreviewWalk keeps its local preview unless
 * a stored correction or a title lookup yields a movie; in that case matched_preview rebuilds the
 * name, confidence and metadata from that movie. A lookup runs lookup_movie, then the cache, then
 * the build_query_variants list in order, then search_first (the search, then the first hit's
 * details), then movie_of, all under one per-file Deadline. One TmdbClient serves every file of a
 * call, so its lookup cache and reply counter carry across files. SilenceCount watches that
 * counter so that requests stop once the server stops answering.
 */
#include "tmdb/preview.h"

#include "naming/previews.h"
#include "smart_match/corrections_store.h"
#include "support/text.h"
#include "tmdb/query_variants.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tarnwick {

namespace {

// A deadline equal to now already counts as passed.
bool out_of_time(Deadline deadline)
{
    return std::chrono::steady_clock::now() >= deadline;
}

std::size_t replies_begun(TmdbClient const& client)
{
    // With no HTTP client this stays 0, so the before/after comparison in preview_renames_tmdb
    // never sees a reply and never resets the silence count.
    return client.http_client ? client.http_client->replies_begun() : 0;
}

// Lookups of one call that ran out of time without any reply from the server, in a row: after
// SILENT_LOOKUPS_BEFORE_LOCAL of them the server counts as silent for the rest of the call. Any reply
// starts the count again; a lookup that sent nothing, or failed at once, leaves it as it is.
class SilenceCount {
public:
    void heard() { m_in_a_row = 0; }
    void timed_out() { ++m_in_a_row; }
    // With SILENT_LOOKUPS_BEFORE_LOCAL at 3, the file after the third silent time-out in a row is
    // the first one skipped. Skipped files change nothing, so every later file is skipped too.
    [[nodiscard]] bool server_is_silent() const { return m_in_a_row >= SILENT_LOOKUPS_BEFORE_LOCAL; }

private:
    std::size_t m_in_a_row { 0 };
};

// A variant that cannot find anything useful: an empty query, or the bare article.
bool is_skipped_query(std::string_view query)
{
    // The query is lower-cased first, so 'The' and 'THE' alone are skipped as well, but 'the '
    // with a trailing space is not.
    return query.empty() || text::to_lower(query) == "the";
}

std::string director_of(std::vector<CrewMember> const& crew)
{
    // The first crew entry whose job equals "Director" exactly wins, so the match is
    // case-sensitive; with none, the director is the empty string.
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
    // Keeps the reply's order and stops after LOOKUP_CAST_LIMIT names; a shorter cast is taken
    // whole.
    for (std::size_t i = 0; i < cast.size() && i < LOOKUP_CAST_LIMIT; ++i)
        names.push_back(cast[i].name);
    return names;
}

// Title, year, plot, rating, id and poster path come from the hit; runtime, genres, director and
// cast come from the details. A missing member becomes 0 or empty, so an empty DetailsResponse
// still gives a usable record. poster_url is still a bare TMDB path here.
NfoMeta movie_of(SearchResult hit, DetailsResponse const& details)
{
    NfoMeta meta;
    meta.title = std::move(hit.title);
    // UNKNOWN_YEAR ("UNKNOWN") is handed to release_year as its fallback.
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

// Repeated words collapse into one entry. The views point into `text`, so the lowered strings in
// match_confidence must outlive these sets.
std::set<std::string_view> word_set(std::string_view text)
{
    auto const words = text::split_white_space(text);
    return { words.begin(), words.end() };
}

// The preview of a file whose lookup found `movie`.
RenamePreview matched_preview(RenamePreview local, std::string_view ext, NfoMeta movie, std::string_view pattern,
    std::string_view image_base)
{
    RenamePreview preview;
    preview.source_path = std::move(local.source_path);
    preview.original_name = std::move(local.original_name);
    preview.suggested_name = apply_naming_pattern(pattern, movie.title, movie.year, ext);
    // This must run before clean_query is moved on the next line; otherwise it would score a
    // moved-from query. It uses the file's own detected_year, which is overwritten just after.
    preview.confidence = match_confidence(local.clean_query, movie.title, local.detected_year, movie.year);
    preview.clean_query = std::move(local.clean_query);
    preview.detected_year = movie.year;
    preview.tmdb_id = movie.tmdb_id;
    // The bare poster path becomes a full image address at POSTER_SIZE only here, and only when
    // there is a path.
    if (movie.poster_url)
        movie.poster_url = image_url(image_base, POSTER_SIZE, *movie.poster_url);
    preview.nfo_meta = std::move(movie);
    return preview;
}

// The preview of a file whose movie the user chose by hand, from its details within `deadline`; nothing when
// they cannot be had.
Task<std::optional<RenamePreview>> chosen_preview(TmdbClient& client, RenamePreview local, std::string_view ext,
    std::uint64_t movie_id, std::string_view pattern, std::string_view image_base, Deadline deadline)
{
    // A failed fetch gives nothing, and the caller then falls back to the usual lookup under the
    // same deadline.
    auto reply = co_await fetch_movie(client, movie_id, deadline);
    if (!reply)
        co_return std::nullopt;
    RenamePreview preview = matched_preview(std::move(local), ext, movie_of(std::move(reply->movie), reply->details), pattern, image_base);
    // The hand-chosen movie replaces the word-overlap score that matched_preview computed.
    preview.confidence = CHOSEN_CONFIDENCE;
    co_return preview;
}

}

// A missing year and an empty year give the same key, 'Heat:'.
std::string lookup_key(std::string_view query, std::optional<std::string> const& year)
{
    std::string key(query);
    key.push_back(':');
    if (year)
        key.append(*year);
    return key;
}

Task<std::optional<NfoMeta>> search_first(TmdbClient& client, std::string query, std::optional<std::string> year,
    Deadline deadline)
{
    // Only the first hit is used. An absent or empty result list ends this variant with nothing,
    // and lookup_movie moves on to the next one.
    auto results = co_await search_movies(client, std::move(query), std::move(year), deadline);
    if (!results || results->empty())
        co_return std::nullopt;
    SearchResult& hit = results->front();
    auto details = co_await fetch_movie_details(client, hit.id, deadline);
    // Details that fail before the deadline still give a movie with no runtime, genres or credits.
    // Failing at or after the deadline gives nothing, so lookup_movie caches no late, partial
    // record.
    if (!details && out_of_time(deadline))
        co_return std::nullopt;
    co_return movie_of(std::move(hit), details.value_or(DetailsResponse {}));
}

Task<std::optional<NfoMeta>> lookup_movie(TmdbClient& client, std::string query, std::optional<std::string> year,
    Deadline deadline)
{
    // The key is built from the caller's query and year, not the variant's. A later call with the
    // same clean title therefore hits the cache whichever variant found the movie.
    std::string const key = lookup_key(query, year);
    // The cache is checked before the key test, so a client without an API key still returns
    // cached movies.
    if (auto cached = client.lookup_cache.find(key))
        co_return cached;
    if (client.api_key.empty())
        co_return std::nullopt;
    for (auto& variant : build_query_variants(query, year)) {
        // The deadline is checked only between variants. A search already under way is bounded by
        // the deadline it was given.
        if (out_of_time(deadline))
            co_return std::nullopt;
        if (is_skipped_query(variant.query))
            continue;
        if (auto movie = co_await search_first(client, std::move(variant.query), std::move(variant.year), deadline)) {
            // Only found movies are cached; misses and time-outs are tried again on a later call.
            client.lookup_cache.insert(key, *movie);
            co_return movie;
        }
    }
    co_return std::nullopt;
}

// Example 'Heat' against 'Heat 2', with no file year: the word sets {heat} and {heat, 2} share 1
// of 2 words, so the overlap is 0.5 and the result is 50. With a different file year it is 0.5 −
// 0.10 = 0.4, giving 40. Equal titles with equal years give 1.0 + 0.15 + 0.15, which is clamped to
// 100.
std::uint8_t match_confidence(std::string_view clean_query, std::string_view title, std::optional<std::string> const& file_year,
    std::string_view match_year)
{
    std::string const lower_query = text::to_lower(clean_query);
    std::string const lower_title = text::to_lower(title);
    auto const query_words = word_set(lower_query);
    auto const title_words = word_set(lower_title);

    std::size_t shared = 0;
    for (auto const word : query_words)
        shared += title_words.count(word);
    // This is the size of the union by inclusion–exclusion. Both sets hold no duplicates, so
    // `shared` is never more than the smaller set.
    std::size_t const either = query_words.size() + title_words.size() - shared;
    // Two wordless strings give an overlap of 0 rather than dividing by zero.
    double const overlap = either == 0 ? 0.0 : static_cast<double>(shared) / static_cast<double>(either);
    double const title_term = lower_query == lower_title ? EQUAL_TITLE_TERM : 0.0;
    double year_term = 0.0;
    if (file_year)
        year_term = *file_year == match_year ? EQUAL_YEAR_TERM : DIFFERENT_YEAR_TERM;
    double const score = std::clamp((title_term + overlap) + year_term, 0.0, 1.0);
    // The clamp keeps the score within 0..1, so the rounded value fits 0..100 in a byte.
    return static_cast<std::uint8_t>(std::round(score * 100.0));
}

Task<std::vector<RenamePreview>> preview_renames_tmdb(Endpoints endpoints, std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string pattern, std::string tmdb_api_key,
    std::optional<std::filesystem::path> corrections_db)
{
    TmdbClient client = new_tmdb_client(endpoints, tmdb_api_key);
    std::optional<CorrectionsReader> corrections;
    // The corrections store is opened only when there is a key, so a keyless call reads no
    // database.
    if (!tmdb_api_key.empty() && corrections_db)
        corrections = CorrectionsReader::open(*corrections_db);
    PreviewWalk walk(paths, learned_filters, pattern);
    std::vector<RenamePreview> previews;
    previews.reserve(paths.size());
    SilenceCount silence;
    // Each step yields the next file's local preview and extension; a null pointer ends the walk.
    while (auto* walked = walk.next()) {
        RenamePreview& local = walked->preview;
        std::string_view const ext = walked->ext;
        // Without a key, or once the server has gone silent, the local preview stands and this
        // file sends no request and reads no correction.
        if (tmdb_api_key.empty() || silence.server_is_silent()) {
            previews.push_back(std::move(local));
            continue;
        }
        // The store is read before the file's time runs: no wait on it counts against the lookup.
        auto const movie_id = corrections ? corrections->find(correction_stem(local.source_path)) : std::nullopt;
        // One deadline covers both the fetch of the chosen movie and any fallback lookup.
        auto const deadline = std::chrono::steady_clock::now() + LOOKUP_TIME_LIMIT;
        // A snapshot of the reply counter. Any change after this file's requests means the server
        // answered something.
        std::size_t const replies_before = replies_begun(client);
        std::optional<RenamePreview> chosen;
        // `local` is copied here rather than moved, so it is still whole for the fallback lookup
        // or for the unchanged result.
        if (movie_id)
            chosen = co_await chosen_preview(client, local, ext, *movie_id, pattern, endpoints.tmdb_image_base, deadline);
        std::optional<NfoMeta> movie;
        if (!chosen)
            movie = co_await lookup_movie(client, local.clean_query, local.detected_year, deadline);
        // Any reply resets the count, even when nothing matched. A time-out adds to it only when
        // nothing came back and nothing was found. A fast failure with no reply leaves the count
        // unchanged.
        if (replies_begun(client) != replies_before)
            silence.heard();
        else if (!chosen && !movie && out_of_time(deadline))
            silence.timed_out();
        // Precedence is the hand-chosen movie, then the looked-up match, then the local preview.
        if (chosen)
            previews.push_back(std::move(*chosen));
        else if (movie)
            previews.push_back(matched_preview(std::move(local), ext, std::move(*movie), pattern, endpoints.tmdb_image_base));
        else
            previews.push_back(std::move(local));
    }
    co_return previews;
}

}
