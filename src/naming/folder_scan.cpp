#include "naming/folder_scan.h"

#include "support/byte_order.h"
#include "support/text.h"

#include "base/files.h"
#include "base/paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace tarnwick {

namespace {

// The video record of the listing entry when it is a video file (the type test follows links): its name in lossy
// UTF-8 form, its extension and its own size, the path and stem not yet filled in; or nothing.
std::optional<VideoFile> video_entry(int dir_fd, dirent const& entry)
{
    if (entry.d_type == DT_DIR)
        return std::nullopt;
    std::string_view const name = entry.d_name;
    auto ext = entry_video_extension(name);
    if (!ext)
        return std::nullopt;

    struct stat own {};
    if (fstatat(dir_fd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (S_ISLNK(own.st_mode)) {
        struct stat target {};
        if (fstatat(dir_fd, entry.d_name, &target, 0) != 0 || !S_ISREG(target.st_mode))
            return std::nullopt;
    } else if (!S_ISREG(own.st_mode)) {
        return std::nullopt;
    }
    VideoFile record;
    record.filename = text::lossy_utf8(name);
    record.ext = std::move(*ext);
    record.size_bytes = static_cast<std::uint64_t>(own.st_size);
    return record;
}

// Fills in the path and stem of `record` in the folder `folder` (lossy UTF-8). A separator and a "." are ASCII and
// end every ill-formed part before them, so the lossy forms of the joined path and of the stem are those of their
// pieces.
void complete_record(std::string_view folder, VideoFile& record)
{
    std::string_view const name = record.filename;
    bool const separated = folder.back() == base::paths::SEPARATOR;
    record.path.reserve(folder.size() + (separated ? 0 : 1) + name.size());
    record.path.append(folder);
    if (!separated)
        record.path.push_back(base::paths::SEPARATOR);
    record.path.append(name);
    // A video's name has an extension, so its stem ends before its last ".".
    record.stem = name.substr(0, name.rfind('.'));
}

}

std::optional<std::string> entry_video_extension(std::string_view name)
{
    // The name is its own last component: its extension follows its last "." unless that is its first character.
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    auto const extension = name.substr(dot + 1);
    if (!text::is_ascii(extension)) {
        if (!text::is_valid_utf8(extension))
            return std::nullopt;
        std::string lowered = text::to_lower(extension);
        if (!is_video_extension(lowered))
            return std::nullopt;
        return lowered;
    }
    // ASCII keeps its length when lowered, so an extension longer than every video extension is none of them.
    std::array<char, LONGEST_VIDEO_EXTENSION> lowered {};
    if (extension.size() > lowered.size())
        return std::nullopt;
    std::ranges::transform(extension, lowered.begin(), text::ascii_lower);
    std::string_view const lowered_view(lowered.data(), extension.size());
    if (!is_video_extension(lowered_view))
        return std::nullopt;
    return std::string(lowered_view);
}

base::Result<std::vector<VideoFile>> scan_folder(std::string_view path)
{
    if (!base::files::is_folder(path))
        return base::Result<std::vector<VideoFile>>::failure("not a directory: " + std::string(path));

    std::vector<VideoFile> videos;
    auto listing = base::files::FolderListing::open(std::string(path));
    if (!listing)
        return videos;
    while (dirent const* entry = listing->next()) {
        auto video = video_entry(listing->fd(), *entry);
        if (video)
            videos.push_back(std::move(*video));
    }
    byte_order::sort_by_bytes(videos, &VideoFile::filename);

    std::string const folder = text::lossy_utf8(path);
    for (auto& video : videos)
        complete_record(folder, video);
    return videos;
}

}
