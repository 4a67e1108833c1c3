/*
 * Sends GET requests to TMDB's API through the client's HTTP client and reads the bodies into
 * reply records. get_body makes the request and applies the optional status check, read_reply
 * parses a body with repeated members refused, and get_reply chains the two; the three requests
 * differ only in path, query, time limit, deadline and status check. fetch_movie reads one details
 * body twice, as a search hit and as details. tmdb_search and tmdb_images each make a fresh client
 * and turn every failure into empty results.
 */
#include "tmdb/client.h"

#include "support/text.h"

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

enum class StatusCheck {
    None,       // the body is read whatever the status
    Successful, // a status outside 200 to 299 yields nothing
};

// The reply body of one GET against the API, or nothing when the request fails or, with StatusCheck::Successful,
// answers a status outside 200 to 299.
Task<std::optional<std::string>> get_body(TmdbClient& client, std::string path, http::Query query,
    std::chrono::milliseconds time_limit, std::optional<Deadline> deadline, StatusCheck check)
{
    // Without an HTTP client no request is made at all.
    if (!client.http_client)
        co_return std::nullopt;
    // The path is appended to the API base as it stands; the time limit and the optional deadline
    // both go to the HTTP client.
    auto response = co_await client.http_client->get_async(client.endpoints.tmdb_api_base + path, std::move(query), { time_limit, deadline });
    if (!response)
        co_return std::nullopt;
    long const status = response.value().status;
    // With StatusCheck::Successful a 404 yields nothing; with None its body is still handed to the
    // reader.
    if (check == StatusCheck::Successful && (status < 200 || status > 299))
        co_return std::nullopt;
    co_return std::move(response.value().body);
}

// A reply body read as a Reply record with repeated members refused.
template<typename Reply>
std::optional<Reply> read_reply(std::optional<std::string> const& body)
{
    if (!body)
        return std::nullopt;
    // A body that repeats a member fails to read and so yields nothing.
    auto reply = json::read_text<Reply>(*body, { json::Duplicates::Refuse });
    if (!reply)
        return std::nullopt;
    return std::move(reply).value();
}

// The body is read only when get_body returns one; a missing body gives nothing here too.
template<typename Reply>
Task<std::optional<Reply>> get_reply(TmdbClient& client, std::string path, http::Query query,
    std::chrono::milliseconds time_limit, std::optional<Deadline> deadline, StatusCheck check)
{
    co_return read_reply<Reply>(co_await get_body(client, std::move(path), std::move(query), time_limit, deadline, check));
}

http::Query details_query(TmdbClient const& client)
{
    // Credits are appended so one request carries both the details and the cast and crew.
    return {
        { "api_key", client.api_key },
        { "append_to_response", "credits" },
        { "language", client.language },
    };
}

std::optional<http::HttpClient> make_http_client()
{
    auto client = http::HttpClient::create();
    if (!client)
        return std::nullopt;
    return std::move(client).value();
}

std::vector<std::string> ranked_urls(std::optional<std::vector<ImageItem>> images, std::size_t limit,
    std::string_view image_base, std::string_view size)
{
    std::vector<std::string> urls;
    if (!images)
        return urls;
    // The images are taken by value, so sorting leaves the reply untouched; stable_sort keeps
    // TMDB's order for ties. Averages 7.0 with 10 votes, 7.0 with 30 and 8.0 sort as 8.0, 7.0/30,
    // 7.0/10.
    std::stable_sort(images->begin(), images->end(), image_rank_less);
    for (std::size_t i = 0; i < images->size() && i < limit; ++i)
        urls.push_back(image_url(image_base, size, (*images)[i].file_path));
    return urls;
}

}

std::optional<NfoMeta> LookupCache::find(std::string const& key) const
{
    std::lock_guard lock { m_mutex };
    auto const entry = m_entries.find(key);
    if (entry == m_entries.end())
        return std::nullopt;
    return entry->second;
}

void LookupCache::insert(std::string const& key, NfoMeta const& meta)
{
    // The check and the insertion share one lock, so with two concurrent insertions for a key the
    // first to take the lock wins.
    std::lock_guard lock { m_mutex };
    if (!m_entries.contains(key))
        m_entries.emplace(key, meta);
}

TmdbClient new_tmdb_client(Endpoints endpoints, std::string api_key)
{
    return TmdbClient { std::move(endpoints), std::move(api_key), TMDB_LANGUAGE, make_http_client(), {} };
}

Task<std::optional<std::vector<SearchResult>>> search_movies(TmdbClient& client, std::string query,
    std::optional<std::string> year, std::optional<Deadline> deadline)
{
    http::Query parameters {
        { "api_key", client.api_key },
        { "query", std::move(query) },
        { "page", "1" },
        { "language", client.language },
    };
    // The year is added only when given, so a search without one sends no year parameter.
    if (year)
        parameters.push_back({ "year", *year });
    auto reply = co_await get_reply<SearchResponse>(client, "/search/movie", std::move(parameters), TMDB_SEARCH_TIME_LIMIT,
        deadline, StatusCheck::None);
    if (!reply)
        co_return std::nullopt;
    co_return std::move(reply->results);
}

Task<std::optional<DetailsResponse>> fetch_movie_details(TmdbClient& client, std::uint64_t id, std::optional<Deadline> deadline)
{
    // Not a coroutine itself: the path and query built here are taken by value into get_reply's
    // frame, so only the client has to outlive the returned task.
    return get_reply<DetailsResponse>(client, "/movie/" + std::to_string(id), details_query(client), TMDB_DETAILS_TIME_LIMIT,
        deadline, StatusCheck::Successful);
}

Task<std::optional<MovieReply>> fetch_movie(TmdbClient& client, std::uint64_t id, std::optional<Deadline> deadline)
{
    auto const body = co_await get_body(client, "/movie/" + std::to_string(id), details_query(client), TMDB_DETAILS_TIME_LIMIT,
        deadline, StatusCheck::Successful);
    // One body yields both records; either failing to read gives nothing.
    auto movie = read_reply<SearchResult>(body);
    auto details = read_reply<DetailsResponse>(body);
    if (!movie || !details)
        co_return std::nullopt;
    co_return MovieReply { std::move(*movie), std::move(*details) };
}

Task<std::optional<ImagesResponse>> fetch_images(TmdbClient& client, std::uint64_t id)
{
    http::Query query { { "api_key", client.api_key } };
    // No deadline here; only the eight-second time limit bounds the request.
    return get_reply<ImagesResponse>(client, "/movie/" + std::to_string(id) + "/images", std::move(query),
        TMDB_IMAGES_TIME_LIMIT, std::nullopt, StatusCheck::None);
}

std::string release_year(std::optional<std::string> const& release_date, std::string_view fallback)
{
    constexpr std::size_t YEAR_BYTES = 4;
    if (release_date) {
        std::string const& date = *release_date;
        // The byte after the fourth must not be a UTF-8 continuation byte (10xxxxxx), so the cut
        // never splits a character: for bytes 'a','b','c',0xC3,0xA9 the fifth byte is 0xA9 and the
        // fallback is returned.
        bool const ends_on_boundary = date.size() == YEAR_BYTES
            || (date.size() > YEAR_BYTES && (static_cast<unsigned char>(date[YEAR_BYTES]) & 0xC0) != 0x80);
        if (ends_on_boundary)
            return date.substr(0, YEAR_BYTES);
    }
    return std::string(fallback);
}

std::string image_url(std::string_view image_base, std::string_view size, std::string_view file_path)
{
    std::string url(image_base);
    url.push_back('/');
    url.append(size);
    url.append(file_path);
    return url;
}

bool image_rank_less(ImageItem const& a, ImageItem const& b)
{
    double const average_a = a.vote_average.value_or(0);
    double const average_b = b.vote_average.value_or(0);
    if (average_a > average_b)
        return true;
    if (average_a < average_b)
        return false;
    // Equal average and count give false both ways, which lets the stable sort keep TMDB's order.
    return a.vote_count.value_or(0) > b.vote_count.value_or(0);
}

Task<std::vector<TmdbSearchResult>> tmdb_search(Endpoints endpoints, std::string api_key, std::string query,
    std::optional<std::string> year)
{
    TmdbClient client = new_tmdb_client(std::move(endpoints), std::move(api_key));
    // Both checks come before any request; the client already made is simply dropped.
    if (client.api_key.empty() || text::trim(query).empty())
        co_return std::vector<TmdbSearchResult> {};
    auto results = co_await search_movies(client, std::move(query), std::move(year));
    if (!results)
        co_return std::vector<TmdbSearchResult> {};
    std::vector<TmdbSearchResult> hits;
    for (std::size_t i = 0; i < results->size() && i < TMDB_SEARCH_HIT_LIMIT; ++i) {
        SearchResult& result = (*results)[i];
        // The fallback is empty, so a hit without a usable release date gets an empty year; a
        // missing rating becomes 0.
        hits.push_back({ result.id, std::move(result.title), release_year(result.release_date, ""), result.vote_average.value_or(0) });
    }
    co_return hits;
}

Task<TmdbImages> tmdb_images(Endpoints endpoints, std::string api_key, std::uint32_t image_limit, std::uint64_t movie_id)
{
    // The endpoints are copied, not moved, because their image base is read again to build the
    // addresses.
    TmdbClient client = new_tmdb_client(endpoints, std::move(api_key));
    std::size_t const limit = image_limit == 0 ? 1 : image_limit;
    auto reply = co_await fetch_images(client, movie_id);
    if (!reply)
        co_return TmdbImages {};
    co_return TmdbImages {
        ranked_urls(std::move(reply->posters), limit, endpoints.tmdb_image_base, POSTER_SIZE),
        ranked_urls(std::move(reply->backdrops), limit, endpoints.tmdb_image_base, BACKDROP_SIZE),
    };
}

}
