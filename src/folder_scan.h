// Folder scan: the video files lying directly in one folder.
#pragma once

#include "movie_records.h"
#include "support/result.h"

#include <string_view>
#include <vector>

namespace tarnwick {

// The video files lying directly in the folder `path`, sorted by the bytes of `filename`.
// Fails with "not a directory: " + `path` when `path` does not name a folder (links followed).
// A folder that cannot be listed gives an empty list.
[[nodiscard]] Result<std::vector<VideoFile>> scan_folder(std::string_view path);

}
