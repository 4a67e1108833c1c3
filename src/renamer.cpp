#include "renamer.h"

#include "support/files.h"
#include "support/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnwick {

namespace {

constexpr std::size_t NFO_CAST_LIMIT = 5;
constexpr std::string_view SOURCE_NOT_FOUND = "Source file not found";

// The system's text for an error code, as "Permission denied (os error 13)".
std::string os_error_text(int code)
{
    char buffer[256];
    std::string message = strerror_r(code, buffer, sizeof buffer);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message + " (os error " + std::to_string(code) + ")";
}

// The rating with one digit after the point; printf rounds the exact binary value, so a true tie goes to
// the even digit (7.25 gives "7.2", 7.75 gives "7.8").
std::string format_rating(double rating)
{
    if (std::isnan(rating))
        return "NaN";
    if (std::isinf(rating))
        return rating < 0 ? "-inf" : "inf";
    // The largest finite double takes 309 digits before the point.
    char buffer[320];
    std::snprintf(buffer, sizeof buffer, "%.1f", rating);
    return buffer;
}

std::string nfo_text(NfoMeta const& meta)
{
    std::string genres;
    for (auto const& genre : meta.genres) {
        if (!genres.empty())
            genres.push_back('\n');
        genres += "  <genre>" + escape_xml(genre) + "</genre>";
    }
    std::string cast;
    for (std::size_t i = 0; i < meta.cast.size() && i < NFO_CAST_LIMIT; ++i) {
        if (!cast.empty())
            cast.push_back('\n');
        cast += "  <actor>\n    <name>" + escape_xml(meta.cast[i]) + "</name>\n    <order>" + std::to_string(i)
            + "</order>\n  </actor>";
    }
    std::string thumb;
    if (meta.poster_url)
        thumb = "  <thumb aspect=\"poster\">" + escape_xml(*meta.poster_url) + "</thumb>";
    std::string const id = std::to_string(meta.tmdb_id);

    std::string const lines[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
        "<movie>",
        "  <title>" + escape_xml(meta.title) + "</title>",
        "  <year>" + escape_xml(meta.year) + "</year>",
        "  <plot>" + escape_xml(meta.plot) + "</plot>",
        "  <rating>" + format_rating(meta.rating) + "</rating>",
        "  <runtime>" + std::to_string(meta.runtime) + "</runtime>",
        genres,
        "  <director>" + escape_xml(meta.director) + "</director>",
        cast,
        "  <tmdbid>" + id + "</tmdbid>",
        "  <uniqueid type=\"tmdb\" default=\"true\">" + id + "</uniqueid>",
        thumb,
        "</movie>",
    };
    std::string text;
    for (auto const& line : lines) {
        text += line;
        text.push_back('\n');
    }
    return text;
}

// A name that stays inside the folder: not empty, not "." or "..", no separators, ":" or NUL.
bool is_plain_file_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

RenameResult failed(RenameJob const& job, std::string error)
{
    return RenameResult { job.source_path, false, std::move(error), std::nullopt, false };
}

// Whether the NFO file may be written at `nfo_path`: nothing is there, or a regular file the owner may write
// that is not the renamed file itself (the same path, or another name of it).
bool may_replace_nfo(std::string const& new_path, std::string const& nfo_path)
{
    if (nfo_path == new_path)
        return false;
    struct stat nfo {};
    if (::lstat(nfo_path.c_str(), &nfo) != 0)
        return errno == ENOENT;
    if (!S_ISREG(nfo.st_mode) || (nfo.st_mode & S_IWUSR) == 0)
        return false;
    struct stat renamed {};
    return ::stat(new_path.c_str(), &renamed) != 0 || renamed.st_dev != nfo.st_dev || renamed.st_ino != nfo.st_ino;
}

}

std::string escape_xml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

bool write_nfo(std::string_view new_path, NfoMeta const& meta)
{
    if (files::contains_nul(new_path))
        return false;
    auto const stem = paths::stem(new_path);
    if (!stem)
        return false;
    std::string nfo_path = paths::join(paths::parent(new_path).value_or("."), std::string(*stem) + ".nfo");
    if (!may_replace_nfo(std::string(new_path), nfo_path))
        return false;
    return files::replace_file(std::move(nfo_path), nfo_text(meta), { 0666 }).ok();
}

RenameResult rename_one(RenameJob const& job, bool generate_nfo)
{
    struct stat info {};
    if (files::contains_nul(job.source_path) || stat(job.source_path.c_str(), &info) != 0)
        return failed(job, std::string(SOURCE_NOT_FOUND));
    if (!is_plain_file_name(job.target_name))
        return failed(job, "Target name is not a valid file name: " + job.target_name);

    std::string const new_path = paths::join(paths::parent(job.source_path).value_or("."), job.target_name);
    // The same name in the same folder is the source itself: there is nothing to rename.
    if (paths::file_name(job.source_path) != job.target_name) {
        int const code = files::rename_without_replacing(job.source_path, new_path);
        if (code == EEXIST)
            return failed(job, "A file named " + job.target_name + " already exists in that folder");
        if (code != 0)
            return failed(job, os_error_text(code));
    }
    bool const nfo_written = generate_nfo && job.nfo_meta && write_nfo(new_path, *job.nfo_meta);
    return RenameResult { job.source_path, true, std::nullopt, new_path, nfo_written };
}

std::vector<RenameResult> perform_renames(std::vector<RenameJob> const& jobs, bool generate_nfo)
{
    std::vector<RenameResult> results;
    results.reserve(jobs.size());
    for (auto const& job : jobs)
        results.push_back(rename_one(job, generate_nfo));
    return results;
}

}
