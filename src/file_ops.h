// Folder scan, title cleaning and year detection, the naming pattern and the local rename previews.
#pragma once

#include "renamer.h"
#include "shell/result.h"
#include "support/pattern.h"
#include "support/record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The extensions of video files, lower case, without the dot.
inline constexpr std::array<std::string_view, 16> VIDEO_EXTENSIONS = {
    "mp4", "mkv", "avi", "mov", "wmv", "flv", "m4v", "ts",
    "m2ts", "mpg", "mpeg", "divx", "xvid", "webm", "rmvb", "3gp",
};

// True when the lower-cased extension `ext` is one of VIDEO_EXTENSIONS.
[[nodiscard]] bool is_video_extension(std::string_view ext);

// One video file of a folder. Texts are in lossy UTF-8 form; `ext` is lower case, without the dot.
struct VideoFile {
    std::string path;
    std::string filename;
    std::string stem;
    std::string ext;
    std::uint64_t size_bytes { 0 };

    bool operator==(VideoFile const&) const = default;
};

constexpr auto describe(json::Tag<VideoFile>)
{
    return json::record("VideoFile",
        json::field("path", &VideoFile::path),
        json::field("filename", &VideoFile::filename),
        json::field("stem", &VideoFile::stem),
        json::field("ext", &VideoFile::ext),
        json::field("size_bytes", &VideoFile::size_bytes));
}

// The video files lying directly in the folder `path`, sorted by the bytes of `filename`.
// Fails with "not a directory: " + `path` when `path` does not name a folder (links followed).
// A folder that cannot be listed gives an empty list.
[[nodiscard]] shell::Result<std::vector<VideoFile>> scan_folder(std::string_view path);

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

// `name` without the characters a file name cannot hold, trimmed, with runs of spaces collapsed.
[[nodiscard]] std::string sanitize_file_name(std::string_view name);

// The file name made from `pattern`: "{title}" and then "{year}" replaced, sanitized, then "." and `ext`.
[[nodiscard]] std::string apply_naming_pattern(std::string_view pattern, std::string_view title, std::string_view year,
    std::string_view ext);

// The local preview of one file; reads its path, filename, stem and ext.
[[nodiscard]] RenamePreview build_preview(VideoFile const& file, LearnedWords const& learned, std::string_view pattern);

// The record a preview is built from, taken from the path text alone; nothing when the path has no file name,
// no stem, no extension or an extension that is not valid UTF-8. The file need not exist.
[[nodiscard]] std::optional<VideoFile> preview_file(std::string_view path);

// The local previews of `paths` in order; paths that preview_file refuses are left out.
[[nodiscard]] std::vector<RenamePreview> preview_renames(std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string_view pattern);

}
