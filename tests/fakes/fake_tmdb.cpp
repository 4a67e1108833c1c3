/*
 * FakeTmdb answers TMDB-shaped JSON from a catalogue parsed once at construction, plus two image
 * files held as bytes. serve() routes each request that has no script in this order: image paths
 * first (no api_key needed), then 404 for anything that is not a GET under /3/, 401 for an empty
 * api_key, and finally search, details or images chosen by matching the path. Replies are built as
 * ordered JSON so that members come out alphabetically, with defaults filled in where the
 * catalogue omits them. The catalogue is only read after construction, so every handler is const.
 */
#include "fakes/fake_tmdb.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tarnwick::fakes {

namespace {

using Ordered = nlohmann::ordered_json;

// TMDB's own type, without the space after the semicolon.
constexpr char const* TMDB_JSON = "application/json;charset=utf-8";

// Binary mode keeps image bytes unchanged; an unopenable file throws, and that makes the FakeTmdb
// constructor throw.
std::string read_file(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Only A to Z are lowered; other bytes, including UTF-8 sequences, are left as they are, so search
// matching ignores case for ASCII letters only.
std::string ascii_lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Strips spaces and tabs from both ends, so "  Heat\t" gives "Heat" and all-blank text gives "".
// When a start is found, find_last_not_of also finds a character, so the length is at least 1.
std::string trimmed(std::string const& text)
{
    std::size_t const start = text.find_first_not_of(" \t");
    return start == std::string::npos ? "" : text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The ordered type keeps these three members in the order written here rather than alphabetically.
std::string error_body(int code, char const* message)
{
    return Ordered { { "success", false }, { "status_code", code }, { "status_message", message } }.dump();
}

// TMDB writes its members in alphabetical order, as nlohmann::json keeps them.
Ordered in_tmdb_order(nlohmann::json const& members)
{
    // Iterating a plain nlohmann::json object yields names in sorted order, and ordered_json keeps
    // that insertion order when dumped.
    Ordered ordered = Ordered::object();
    for (auto const& [name, value] : members.items())
        ordered[name] = value;
    return ordered;
}

// `members` with the members TMDB always sends filled in where the catalogue leaves them out; those
// it leaves out on purpose (release_date) stay out.
Ordered with_defaults(nlohmann::json members, nlohmann::json const& defaults)
{
    // Members already present win, including those set to null, because contains() is true for a
    // null member.
    for (auto const& [name, value] : defaults.items())
        if (!members.contains(name))
            members[name] = value;
    return in_tmdb_order(members);
}

// Filled into details only where an entry lacks them; release_date is not listed, so an entry
// without it stays without it.
nlohmann::json const DETAILS_DEFAULTS = {
    { "adult", false }, { "backdrop_path", nullptr }, { "belongs_to_collection", nullptr }, { "budget", 0 },
    { "homepage", "" }, { "imdb_id", nullptr }, { "original_language", "en" }, { "popularity", 1.0 },
    { "production_companies", nlohmann::json::array() }, { "production_countries", nlohmann::json::array() },
    { "revenue", 0 }, { "spoken_languages", nlohmann::json::array() }, { "status", "Released" }, { "tagline", "" },
    { "video", false },
};

// Genres collapse into their ids, original_title falls back to title, and adult and video are
// always false whatever the details say. release_date is copied only when present, so "Paper
// Lanterns" has none in its hit.
Ordered search_result(nlohmann::json const& details)
{
    nlohmann::json genre_ids = nlohmann::json::array();
    for (auto const& genre : details["genres"])
        genre_ids.push_back(genre["id"]);
    nlohmann::json result = {
        { "adult", false }, { "backdrop_path", details["backdrop_path"] }, { "genre_ids", genre_ids },
        { "id", details["id"] }, { "original_language", details.value("original_language", "en") },
        { "original_title", details.value("original_title", details["title"].get<std::string>()) },
        { "overview", details["overview"] }, { "popularity", details.value("popularity", 1.0) },
        { "poster_path", details["poster_path"] }, { "title", details["title"] }, { "video", false },
        { "vote_average", details["vote_average"] }, { "vote_count", details["vote_count"] },
    };
    if (details.contains("release_date"))
        result["release_date"] = details["release_date"];
    return in_tmdb_order(result);
}

// One serial runs through cast and then crew. For movie 949 with two cast members and one crew
// member, the cast get cast_id 0 and 1 with credit_ids "52fe4949c0" and "52fe4949c1", and the crew
// member gets "52fe4949c2".
Ordered credits_of(nlohmann::json const& credits, std::int64_t movie_id)
{
    Ordered cast = Ordered::array();
    Ordered crew = Ordered::array();
    int serial = 0;
    // Cast members get known_for_department "Acting" and crew members get their own department;
    // original_name defaults to the member's name.
    auto const person = [&](nlohmann::json member, char const* department) {
        member["credit_id"] = "52fe4" + std::to_string(movie_id) + "c" + std::to_string(serial++);
        return with_defaults(member, { { "adult", false }, { "gender", 0 }, { "known_for_department", department },
            { "original_name", member["name"] }, { "popularity", 1.0 }, { "profile_path", nullptr } });
    };
    for (auto const& member : credits["cast"]) {
        nlohmann::json entry = member;
        // cast_id is read before person() increments the serial, so it equals the number in that
        // member's credit_id.
        entry["cast_id"] = serial;
        cast.push_back(person(entry, "Acting"));
    }
    for (auto const& member : credits["crew"])
        crew.push_back(person(member, member["department"].get<std::string>().c_str()));
    return Ordered { { "cast", cast }, { "crew", crew } };
}

bool is_image_size(std::string const& size)
{
    // Any size segment outside this set makes image_bytes answer 404.
    static std::set<std::string> const SIZES { "w45", "w92", "w154", "w185", "w300", "w342", "w500", "w780", "w1280", "h632", "original" };
    return SIZES.contains(size);
}

}

// TARNWICK_FAKES_DIR is joined to each file name as a string literal. A missing file or invalid
// JSON throws out of this constructor.
FakeTmdb::FakeTmdb()
    : m_catalogue(nlohmann::json::parse(read_file(TARNWICK_FAKES_DIR "/tmdb_catalogue.json")))
    , m_jpeg(read_file(TARNWICK_FAKES_DIR "/images/poster.jpg"))
    , m_png(read_file(TARNWICK_FAKES_DIR "/images/backdrop.png"))
{
}

// Stopping first means no handler thread can read the catalogue or images while those members are
// being destroyed.
FakeTmdb::~FakeTmdb() { stop(); }

CannedReply FakeTmdb::invalid_key()
{
    return { 401, error_body(7, "Invalid API key: You must be granted a valid key."), TMDB_JSON };
}

CannedReply FakeTmdb::not_found()
{
    return { 404, error_body(34, "The resource you requested could not be found."), TMDB_JSON };
}

// The message text is fixed; only the Retry-After header follows the argument.
CannedReply FakeTmdb::rate_limited(int retry_after_seconds)
{
    return { 429, error_body(25, "Your request count (41) is over the allowed limit of 40."), TMDB_JSON,
        { { "Retry-After", std::to_string(retry_after_seconds) } } };
}

void FakeTmdb::serve(httplib::Request const& request, httplib::Response& response)
{
    // The image route must have exactly two segments after /t/p/, the size and the name.
    static std::regex const IMAGE { R"(/t/p/([^/]+)/([^/]+))" };
    static std::regex const MOVIE { R"(/3/movie/([0-9]+)(/images)?)" };
    auto const send = [&](CannedReply const& reply) {
        set_json(response, reply.status, reply.body, reply.content_type);
        for (auto const& [name, value] : reply.headers)
            response.set_header(name, value);
    };
    std::smatch match;
    // Images are checked before the api_key test, so image requests need no key.
    if (request.method == "GET" && std::regex_match(request.path, match, IMAGE)) {
        image_bytes(match[1], match[2], response);
        return;
    }
    if (!request.path.starts_with("/3/") || request.method != "GET") {
        send(not_found());
        return;
    }
    // A missing api_key and an empty one both read as "", so both get 401.
    if (request.get_param_value("api_key").empty()) {
        send(invalid_key());
        return;
    }
    if (request.path == "/3/search/movie") {
        search(request, response);
        return;
    }
    // The id must be all digits, so "/3/movie/abc" and "/3/movie/949/credits" fall through to 404.
    // match[2] tells a request with the /images suffix apart from one without it.
    nlohmann::json const* found = std::regex_match(request.path, match, MOVIE) ? movie(match[1]) : nullptr;
    if (found == nullptr)
        send(not_found());
    else if (match[2].matched)
        images(*found, response);
    else
        details(*found, request, response);
}

void FakeTmdb::search(httplib::Request const& request, httplib::Response& response) const
{
    // Only one page is ever produced: the page and language parameters are ignored, and
    // total_pages is 0 when nothing matches and 1 otherwise.
    std::string const query = ascii_lower(trimmed(request.get_param_value("query")));
    std::string const year = request.get_param_value("year");
    Ordered results = Ordered::array();
    for (auto const& entry : m_catalogue["movies"]) {
        auto const& details = entry["details"];
        std::string const title = ascii_lower(details["title"].get<std::string>());
        std::string const date = details.value("release_date", "");
        // An empty or all-blank query matches no title.
        if (query.empty() || title.find(query) == std::string::npos)
            continue;
        // The year is compared with the first four characters of release_date, so a movie whose
        // release_date is "" or absent never matches a non-empty year.
        if (!year.empty() && date.substr(0, 4) != year)
            continue;
        results.push_back(search_result(details));
    }
    std::size_t const total = results.size();
    Ordered const reply { { "page", 1 }, { "results", std::move(results) }, { "total_pages", total == 0 ? 0 : 1 },
        { "total_results", total } };
    set_json(response, 200, reply.dump(), TMDB_JSON);
}

void FakeTmdb::details(nlohmann::json const& movie, httplib::Request const& request, httplib::Response& response) const
{
    nlohmann::json members = movie["details"];
    // This is set before the defaults are applied so that original_title falls back to the title.
    members["original_title"] = members.value("original_title", members["title"].get<std::string>());
    Ordered reply = with_defaults(members, DETAILS_DEFAULTS);
    // Only the exact value "credits" adds them; "credits,images" adds nothing. Because the member
    // is inserted after ordering, it comes last in the reply rather than in alphabetical place.
    if (request.get_param_value("append_to_response") == "credits")
        reply["credits"] = credits_of(movie["credits"], members["id"].get<std::int64_t>());
    set_json(response, 200, reply.dump(), TMDB_JSON);
}

void FakeTmdb::images(nlohmann::json const& movie, httplib::Response& response) const
{
    // The logos member is always an empty array.
    auto const& images = movie["images"];
    Ordered const reply { { "backdrops", images["backdrops"] }, { "id", movie["details"]["id"] },
        { "logos", Ordered::array() }, { "posters", images["posters"] } };
    set_json(response, 200, reply.dump(), TMDB_JSON);
}

void FakeTmdb::image_bytes(std::string const& size, std::string const& name, httplib::Response& response) const
{
    // The name's extension picks the type. Every accepted .jpg name gets the same JPEG bytes, and
    // every accepted .png name gets the same PNG bytes.
    bool const jpeg = name.ends_with(".jpg");
    if (!is_image_size(size) || (!jpeg && !name.ends_with(".png"))) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        return;
    }
    response.status = 200;
    response.set_content(jpeg ? m_jpeg : m_png, jpeg ? "image/jpeg" : "image/png");
}

nlohmann::json const* FakeTmdb::movie(std::string const& id) const
{
    // This is a linear scan that compares each id in decimal form with the path text, so "0949"
    // does not find 949.
    for (auto const& entry : m_catalogue["movies"])
        if (std::to_string(entry["details"]["id"].get<std::int64_t>()) == id)
            return &entry;
    return nullptr;
}

}
