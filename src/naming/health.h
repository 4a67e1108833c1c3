// Folder health: the report below one folder, the findings (health_findings) of its walk for video files
// (health_walk).
#pragma once

#include "naming/health_findings.h"
#include "naming/health_walk.h"
#include "support/record.h"

#include "base/result.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwick {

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

// The health report of the folder `path`; fails with "Not a directory: " + `path` when `path` does not name
// a folder (links followed).
[[nodiscard]] base::Result<CollectionHealth> scan_health(std::string_view path);

}
