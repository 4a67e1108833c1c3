// Health findings: the missing NFO files, edition tags and suspected duplicates among the video files of a walk.
#pragma once

#include "naming/health_walk.h"
#include "support/record.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The edition and quality words looked for in lower-cased stems, tested in this order.
inline constexpr std::array<std::string_view, 12> EDITION_TAGS = {
    "4k", "uhd", "2160p", "hdr", "hdr10", "dv",
    "extended", "theatrical", "director", "unrated", "imax", "remastered",
};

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

// The findings of the walk of the folder `folder`, sorted by path, then kind; a path has each kind once.
[[nodiscard]] std::vector<HealthIssue> find_health_issues(WalkResult const& walk, std::string_view folder);

}
