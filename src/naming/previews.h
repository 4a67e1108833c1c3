// The naming pattern and the local previews: the new name of each file, made from its clean title and year.
#pragma once

#include "naming/movie_records.h"
#include "naming/title_cleaning.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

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

// The local preview of one path, with the file's extension as preview_file gives it (lower-cased): a name made
// for the file from other data, such as a movie found for it, ends in it too.
struct LocalPreview {
    // The preview build_preview makes of `file`.
    LocalPreview(VideoFile const& file, LearnedWords const& learned, std::string_view pattern);

    RenamePreview preview;
    std::string ext;

    bool operator==(LocalPreview const&) const = default;
};

// The local previews of a list of paths, made one at a time in the order of the paths, so that a caller hands
// each on (writes it, looks it up) before the next is made. Paths that preview_file refuses are passed over;
// a path given twice is previewed twice.
//
//     PreviewWalk walk(paths, learned_filters, pattern);
//     while (auto* local = walk.next())
//         use(local->preview, local->ext);
class PreviewWalk {
public:
    // Walks `paths`, which must outlive the walk, and leaves them as they are.
    PreviewWalk(std::span<std::string const> paths, std::vector<std::string> const& learned_filters,
        std::string pattern);
    // Walks `paths` and lets each go once it has been passed: a walk over a million paths never holds them
    // all beside what its caller makes of their previews.
    PreviewWalk(std::vector<std::string>&& paths, std::vector<std::string> const& learned_filters, std::string pattern);

    PreviewWalk(PreviewWalk const&) = delete;
    PreviewWalk& operator=(PreviewWalk const&) = delete;

    // The preview of the next path that preview_file takes, kept by the walk until the next call (the caller
    // may move from it); null once every path has been passed.
    [[nodiscard]] LocalPreview* next();

private:
    void pass(std::size_t index);

    std::vector<std::string> m_owned;
    std::span<std::string const> m_paths;
    LearnedWords m_learned;
    std::string m_pattern;
    std::size_t m_next { 0 };
    std::optional<LocalPreview> m_current;
};

// The local previews of `paths` in order, as a PreviewWalk makes them.
[[nodiscard]] std::vector<RenamePreview> preview_renames(std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string_view pattern);

}
