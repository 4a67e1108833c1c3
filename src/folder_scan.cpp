#include "folder_scan.h"

#include "support/files.h"
#include "support/paths.h"
#include "support/text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace tarnwick {

namespace {

// A video file of the listing before its record is built: the entry's name, the name in lossy UTF-8 form when
// that differs (the order goes by it), the extension and the entry's own size.
struct FoundVideo {
    std::string name;
    std::string lossy_name;
    std::string ext;
    std::uint64_t size { 0 };

    [[nodiscard]] std::string const& filename() const { return lossy_name.empty() ? name : lossy_name; }
};

// The listing entry when it is a video file (the type test follows links), or nothing.
std::optional<FoundVideo> video_entry(int dir_fd, dirent const& entry)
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
    auto lossy_name = text::is_valid_utf8(name) ? std::string {} : text::lossy_utf8(name);
    return FoundVideo { std::string(name), std::move(lossy_name), std::move(*ext), static_cast<std::uint64_t>(own.st_size) };
}

// The record of a found video in `folder`; `folder_is_utf8` tells whether `folder` needs no lossy conversion.
VideoFile video_record(std::string_view folder, bool folder_is_utf8, FoundVideo& found)
{
    std::string_view const name = found.name;
    std::string_view const stem = paths::stem(name).value_or(name);
    if (folder_is_utf8 && found.lossy_name.empty()) {
        auto full_path = paths::join(folder, name);
        std::string stem_text(stem);
        return VideoFile { std::move(full_path), std::move(found.name), std::move(stem_text), std::move(found.ext),
            found.size };
    }
    return VideoFile {
        text::lossy_utf8(paths::join(folder, name)),
        text::lossy_utf8(name),
        text::lossy_utf8(stem),
        std::move(found.ext),
        found.size,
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
    std::vector<FoundVideo> found;
    while (dirent const* entry = listing->next()) {
        auto video = video_entry(listing->fd(), *entry);
        if (video)
            found.push_back(std::move(*video));
    }
    std::vector<FoundVideo*> order;
    order.reserve(found.size());
    for (auto& video : found)
        order.push_back(&video);
    std::stable_sort(order.begin(), order.end(),
        [](FoundVideo const* a, FoundVideo const* b) { return a->filename() < b->filename(); });
    bool const folder_is_utf8 = text::is_valid_utf8(path);
    videos.reserve(found.size());
    for (auto* video : order)
        videos.push_back(video_record(path, folder_is_utf8, *video));
    return videos;
}

}
