/*
 * Checks that the path names a folder, walks it for video files, and reports their count with the
 * walk's findings.
 */
#include "naming/health.h"

#include "base/files.h"

namespace tarnwick {

base::Result<CollectionHealth> scan_health(std::string_view path)
{
    if (!base::files::is_folder(path))
        return base::Result<CollectionHealth>::failure("Not a directory: " + std::string(path));
    auto const walk = walk_video_files(std::string(path));
    // The count covers every walked video, including those with no findings.
    return CollectionHealth { walk.files.size(), find_health_issues(walk, path) };
}

}
