// Folder scan: the video files lying directly in one folder.
#pragma once

#include "naming/movie_records.h"

#include "base/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The lower-cased extension of the listing entry named `name` when it is one of VIDEO_EXTENSIONS: what
// video_extension gives, found without looking for separators, since an entry's name holds none (nor is it "." or "..").
[[nodiscard]] std::optional<std::string> entry_video_extension(std::string_view name);

// The video files lying directly in the folder `path`, sorted by the bytes of `filename`.
// Fails with "not a directory: " + `path` when `path` does not name a folder (links followed).
// A folder that cannot be listed gives an empty list.
[[nodiscard]] base::Result<std::vector<VideoFile>> scan_folder(std::string_view path);

}
