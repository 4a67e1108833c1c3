/*
 * Finds a file name's video extension in lower case, or nothing when it is missing, invalid UTF-8
 * or unknown.
 */
#include "naming/movie_records.h"

#include "support/text.h"

#include "base/paths.h"

namespace tarnwick {

std::optional<std::string> video_extension(std::string_view name)
{
    auto const extension = base::paths::extension(name);
    if (!extension || !text::is_valid_utf8(*extension))
        return std::nullopt;
    // VIDEO_EXTENSIONS is all lower case, so "MKV" must become "mkv" to match.
    std::string lowered = text::to_lower(*extension);
    if (!is_video_extension(lowered))
        return std::nullopt;
    return lowered;
}

}
