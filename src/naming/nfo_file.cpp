#include "naming/nfo_file.h"

#include "support/text.h"

#include "base/files.h"
#include "base/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace tarnwick {

namespace {

constexpr std::size_t NFO_CAST_LIMIT = 5;
// An existing file larger than this is no NFO file, whatever it starts with.
constexpr std::size_t REPLACED_NFO_MAX_BYTES = 4 * 1024 * 1024;
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Whether XML 1.0 allows the character `c` in a document: tab, line feed, carriage return and everything from
// U+0020 on, except the surrogates, U+FFFE and U+FFFF.
constexpr bool is_xml_character(char32_t c)
{
    return c == U'\t' || c == U'\n' || c == U'\r' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// `text` as XML character data: ill-formed UTF-8 replaced by U+FFFD, the characters XML 1.0 does not allow
// dropped, the special ones escaped.
std::string xml_text(std::string_view text)
{
    std::string const valid = text::lossy_utf8(text);
    std::string allowed;
    allowed.reserve(valid.size());
    std::size_t pos = 0;
    while (pos < valid.size()) {
        std::size_t const start = pos;
        if (is_xml_character(text::next_code_point(valid, pos)))
            allowed.append(valid, start, pos - start);
    }
    return escape_xml(allowed);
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
        genres += "  <genre>" + xml_text(genre) + "</genre>";
    }
    std::string cast;
    for (std::size_t i = 0; i < meta.cast.size() && i < NFO_CAST_LIMIT; ++i) {
        if (!cast.empty())
            cast.push_back('\n');
        cast += "  <actor>\n    <name>" + xml_text(meta.cast[i]) + "</name>\n    <order>" + std::to_string(i)
            + "</order>\n  </actor>";
    }
    std::string thumb;
    if (meta.poster_url)
        thumb = "  <thumb aspect=\"poster\">" + xml_text(*meta.poster_url) + "</thumb>";
    std::string const id = std::to_string(meta.tmdb_id);

    std::string const lines[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
        "<movie>",
        "  <title>" + xml_text(meta.title) + "</title>",
        "  <year>" + xml_text(meta.year) + "</year>",
        "  <plot>" + xml_text(meta.plot) + "</plot>",
        "  <rating>" + format_rating(meta.rating) + "</rating>",
        "  <runtime>" + std::to_string(meta.runtime) + "</runtime>",
        genres,
        "  <director>" + xml_text(meta.director) + "</director>",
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

// Whether `bytes` read as XML text: after an optional UTF-8 byte order mark and XML white space comes a "<".
bool reads_as_xml(std::string_view bytes)
{
    if (bytes.starts_with(BYTE_ORDER_MARK))
        bytes.remove_prefix(BYTE_ORDER_MARK.size());
    auto const first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

// Whether this process may write the file at `path`. Root, whom the system lets write anything, is held to the
// owner's write permission; anyone else gets what the system answers for the effective ids.
bool may_write(std::string const& path, struct stat const& info)
{
    if (::geteuid() == 0)
        return (info.st_mode & S_IWUSR) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Whether the NFO file may be written at `nfo_path`: nothing is there, or an NFO file (see write_nfo) that is not
// the renamed file itself (the same path, or another name of it).
bool may_replace_nfo(std::string const& new_path, std::string const& nfo_path)
{
    if (nfo_path == new_path)
        return false;
    struct stat nfo {};
    if (::lstat(nfo_path.c_str(), &nfo) != 0)
        return errno == ENOENT;
    if (!S_ISREG(nfo.st_mode) || static_cast<std::size_t>(nfo.st_size) > REPLACED_NFO_MAX_BYTES
        || !may_write(nfo_path, nfo))
        return false;
    struct stat renamed {};
    if (::stat(new_path.c_str(), &renamed) == 0 && renamed.st_dev == nfo.st_dev && renamed.st_ino == nfo.st_ino)
        return false;
    auto const existing = base::files::read_regular_file(nfo_path, REPLACED_NFO_MAX_BYTES);
    return existing.ok() && reads_as_xml(existing.value());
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
    if (base::files::contains_nul(new_path))
        return false;
    auto const stem = base::paths::stem(new_path);
    if (!stem)
        return false;
    std::string nfo_path = base::paths::join(base::paths::parent(new_path).value_or("."), std::string(*stem).append(NFO_SUFFIX));
    if (!may_replace_nfo(std::string(new_path), nfo_path))
        return false;
    return base::files::replace_file(std::move(nfo_path), nfo_text(meta), { 0666 }).ok();
}

}
