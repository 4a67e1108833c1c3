// Title cleaning and year detection: the release year of a file stem, and the clean title that the
// release words and the learned filter words leave of it.
#pragma once

#include "support/pattern.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The built-in release words that clean_stem removes, in the order it applies them.
inline constexpr std::array<std::string_view, 49> RELEASE_TOKENS = {
    "2160p", "1080p", "1080i", "720p", "480p", "4k", "uhd",
    "hdr", "hdr10", "bluray", "blu-ray", "bdrip", "brrip", "dvdrip",
    "dvdscr", "webrip", "web-dl", "webdl", "hdtv", "pdtv", "dsr",
    "ts", "cam", "x264", "x265", "h264", "h265", "hevc",
    "avc", "xvid", "divx", "aac", "ac3", "dts", "truehd",
    "atmos", "dd5", "dd+", "extended", "theatrical", "remastered", "proper",
    "repack", "yify", "yts", "ettv", "rarbg", "eztv", "sparks",
};

namespace detail {

// One word's pattern, with the lower-case ASCII form of the word when it has one: a text whose folded form
// does not contain that literal cannot match, so the pattern is not run on it.
struct WordPattern {
    Pattern pattern;
    std::optional<std::string> literal;
    std::uint64_t literal_mask { 0 };
};

}

// The learned filter words of one call, each compiled once into its word pattern. A word whose pattern
// does not compile is left out. clean_stem gives the same title as when the words were compiled at each use.
class LearnedWords {
public:
    LearnedWords() = default;
    explicit LearnedWords(std::vector<std::string> const& words);

    [[nodiscard]] std::vector<detail::WordPattern> const& patterns() const { return m_patterns; }

private:
    std::vector<detail::WordPattern> m_patterns;
};

// The release year in the raw stem: the first "19xx" or "20xx" with a delimiter or the text's edge on both sides.
[[nodiscard]] std::optional<std::string> detect_year(std::string_view stem);

// The clean title of a stem: separators to spaces, everything from the first year-like number on cut, release
// words and then `learned` words removed, brackets removed, white space trimmed and collapsed.
[[nodiscard]] std::string clean_stem(std::string_view stem, LearnedWords const& learned);

}
