#include "folder_scan.h"

#include "support/files.h"
#include "support/paths.h"
#include "support/text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace tarnwick {

namespace {

// The record of one listing entry when it is a video file (the type test follows links, the size is the
// entry's own), or nothing. `folder_is_utf8` tells whether `folder` needs no lossy conversion.
std::optional<VideoFile> video_entry(int dir_fd, std::string_view folder, bool folder_is_utf8, dirent const& entry)
{
    std::string_view const name = entry.d_name;
    auto ext = video_extension(name);
    if (!ext || entry.d_type == DT_DIR)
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

    std::string_view const stem = paths::stem(name).value_or(name);
    auto const size = static_cast<std::uint64_t>(own.st_size);
    if (folder_is_utf8 && text::is_valid_utf8(name))
        return VideoFile { paths::join(folder, name), std::string(name), std::string(stem), std::move(*ext), size };
    return VideoFile {
        text::lossy_utf8(paths::join(folder, name)),
        text::lossy_utf8(name),
        text::lossy_utf8(stem),
        std::move(*ext),
        size,
    };
}

}

Result<std::vector<VideoFile>> scan_folder(std::string_view path)
{
    if (!files::is_folder(path))
        return Result<std::vector<VideoFile>>::failure("not a directory: " + std::string(path));

    std::vector<VideoFile> videos;
    auto listing = files::FolderListing::open(std::string(path));
    if (!listing)
        return videos;
    bool const folder_is_utf8 = text::is_valid_utf8(path);
    while (dirent const* entry = listing->next()) {
        auto file = video_entry(listing->fd(), path, folder_is_utf8, *entry);
        if (file)
            videos.push_back(std::move(*file));
    }
    std::stable_sort(videos.begin(), videos.end(),
        [](VideoFile const& a, VideoFile const& b) { return a.filename < b.filename; });
    return videos;
}

}
