// Folder health: the recursive walk for video files and the report of missing NFO files, edition tags and
// suspected duplicates below one folder.
#pragma once

#include "support/record.h"

#include "base/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The edition and quality words looked for in lower-cased stems, tested in this order.
inline constexpr std::array<std::string_view, 12> EDITION_TAGS = {
    "4k", "uhd", "2160p", "hdr", "hdr10", "dv",
    "extended", "theatrical", "director", "unrated", "imax", "remastered",
};

// Removed once from a stem to form its duplicate key: the first year-like number, the white space and one
// opening bracket before it, and everything after it.
inline constexpr std::string_view DUPLICATE_YEAR_PATTERN = "\\s*[\\(\\[]?(19|20)\\d{2}[\\)\\]]?.*";

// One finding: `kind` is "missing_nfo", "edition_tag" or "suspected_duplicate"; `path` is the video's
// full path in lossy UTF-8 form; `detail` is the text shown to the user.
struct HealthIssue {
    std::string kind;
    std::string path;
    std::string detail;

    bool operator==(HealthIssue const&) const = default;
};

constexpr auto describe(json::Tag<HealthIssue>)
{
    return json::record("HealthIssue",
        json::field("kind", &HealthIssue::kind),
        json::field("path", &HealthIssue::path),
        json::field("detail", &HealthIssue::detail));
}

// The report: how many video files the walk found, and the findings sorted by path, then kind.
struct CollectionHealth {
    std::uint64_t total_files { 0 };
    std::vector<HealthIssue> issues;

    bool operator==(CollectionHealth const&) const = default;
};

constexpr auto describe(json::Tag<CollectionHealth>)
{
    return json::record("CollectionHealth",
        json::field("total_files", &CollectionHealth::total_files),
        json::field("issues", &CollectionHealth::issues));
}

// Appends the paths of the video files below `folder` to `into`, depth first: a subfolder's files come at
// the place of its entry in the listing. Links are followed; a folder already entered (same device and
// inode) is not entered again, so a link back to an ancestor ends there. Folders that cannot be listed and
// entries whose type cannot be read add nothing.
void collect_video_files(std::string_view folder, std::vector<std::string>& into);

// The health report of the folder `path`; fails with "Not a directory: " + `path` when `path` does not name
// a folder (links followed).
[[nodiscard]] base::Result<CollectionHealth> scan_health(std::string_view path);

}
