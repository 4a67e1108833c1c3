// The records of movie files that the engine's modules share: video files, previews, NFO metadata, rename jobs
// and their results, with their JSON descriptions, and the video extensions.
#pragma once

#include "support/record.h"

#include <algorithm>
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

// The length of the longest of VIDEO_EXTENSIONS.
inline constexpr std::size_t LONGEST_VIDEO_EXTENSION = std::ranges::max(VIDEO_EXTENSIONS, {}, &std::string_view::size).size();

// True when the lower-cased extension `ext` is one of VIDEO_EXTENSIONS.
[[nodiscard]] constexpr bool is_video_extension(std::string_view ext)
{
    return std::find(VIDEO_EXTENSIONS.begin(), VIDEO_EXTENSIONS.end(), ext) != VIDEO_EXTENSIONS.end();
}

// The lower-cased extension of the file name `name` when it is valid UTF-8 and a video extension, else nothing.
[[nodiscard]] std::optional<std::string> video_extension(std::string_view name);

// One video file of a folder. Texts are in lossy UTF-8 form; `ext` is lower case, without the dot.
struct VideoFile {
    std::string path;
    std::string filename;
    std::string stem;
    std::string ext;
    std::uint64_t size_bytes { 0 };

    bool operator==(VideoFile const&) const = default;
};

// The metadata of one TMDB movie, as an NFO file is written from it.
struct NfoMeta {
    std::string title;
    std::string year;
    std::string plot;
    double rating { 0 };
    std::uint32_t runtime { 0 };
    std::vector<std::string> genres;
    std::string director;
    std::vector<std::string> cast;
    std::uint64_t tmdb_id { 0 };
    std::optional<std::string> poster_url;

    bool operator==(NfoMeta const&) const = default;
};

// The proposed rename of one file. Without a TMDB match `tmdb_id` and `nfo_meta` are absent and `confidence` is 0.
struct RenamePreview {
    std::string source_path;
    std::string original_name;
    std::string suggested_name;
    std::string clean_query;
    std::optional<std::string> detected_year;
    std::optional<std::uint64_t> tmdb_id;
    std::uint8_t confidence { 0 };
    std::optional<NfoMeta> nfo_meta;

    bool operator==(RenamePreview const&) const = default;
};

// One rename the page asks for: a file and its new name in the same folder.
struct RenameJob {
    std::string source_path;
    std::string target_name;
    std::optional<NfoMeta> nfo_meta;

    bool operator==(RenameJob const&) const = default;
};

// The outcome of one job: on success `new_path` is set, on failure `error`.
struct RenameResult {
    std::string source_path;
    bool success { false };
    std::optional<std::string> error;
    std::optional<std::string> new_path;
    bool nfo_written { false };

    bool operator==(RenameResult const&) const = default;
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

constexpr auto describe(json::Tag<NfoMeta>)
{
    return json::record("NfoMeta",
        json::field("title", &NfoMeta::title),
        json::field("year", &NfoMeta::year),
        json::field("plot", &NfoMeta::plot),
        json::field("rating", &NfoMeta::rating),
        json::field("runtime", &NfoMeta::runtime),
        json::field("genres", &NfoMeta::genres),
        json::field("director", &NfoMeta::director),
        json::field("cast", &NfoMeta::cast),
        json::field("tmdb_id", &NfoMeta::tmdb_id),
        json::field("poster_url", &NfoMeta::poster_url));
}

constexpr auto describe(json::Tag<RenamePreview>)
{
    return json::record("RenamePreview",
        json::field("source_path", &RenamePreview::source_path),
        json::field("original_name", &RenamePreview::original_name),
        json::field("suggested_name", &RenamePreview::suggested_name),
        json::field("clean_query", &RenamePreview::clean_query),
        json::field("detected_year", &RenamePreview::detected_year),
        json::field("tmdb_id", &RenamePreview::tmdb_id),
        json::field("confidence", &RenamePreview::confidence),
        json::field("nfo_meta", &RenamePreview::nfo_meta));
}

constexpr auto describe(json::Tag<RenameJob>)
{
    return json::record("RenameJob",
        json::field("source_path", &RenameJob::source_path),
        json::field("target_name", &RenameJob::target_name),
        json::field("nfo_meta", &RenameJob::nfo_meta));
}

constexpr auto describe(json::Tag<RenameResult>)
{
    return json::record("RenameResult",
        json::field("source_path", &RenameResult::source_path),
        json::field("success", &RenameResult::success),
        json::field("error", &RenameResult::error),
        json::field("new_path", &RenameResult::new_path),
        json::field("nfo_written", &RenameResult::nfo_written));
}

}
