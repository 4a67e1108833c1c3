// The naming pattern and the local previews: the new name of each file, made from its clean title and year.
#pragma once

#include "naming/movie_records.h"
#include "naming/title_cleaning.h"

#include <optional>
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

// The local previews of `paths` in order; paths that preview_file refuses are left out.
[[nodiscard]] std::vector<RenamePreview> preview_renames(std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string_view pattern);

}
