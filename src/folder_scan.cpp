#include "folder_scan.h"

#include "support/files.h"
#include "support/paths.h"
#include "support/text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tarnwick {

namespace {

// A video file of the listing before its record is built: where its name, in lossy UTF-8 form, lies in the
// listing's name buffer, its extension's place in VIDEO_EXTENSIONS and the entry's own size. Small and flat, so
// that sorting moves little.
struct FoundVideo {
    std::size_t name_start { 0 };
    std::size_t name_size { 0 };
    std::uint64_t size { 0 };
    std::uint8_t ext { 0 };
};

// The listing entry, its name not yet placed, when it is a video file (the type test follows links), or nothing.
std::optional<FoundVideo> video_entry(int dir_fd, dirent const& entry)
{
    if (entry.d_type == DT_DIR)
        return std::nullopt;
    auto const ext = video_extension(entry.d_name);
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
    auto const place = std::find(VIDEO_EXTENSIONS.begin(), VIDEO_EXTENSIONS.end(), *ext) - VIDEO_EXTENSIONS.begin();
    return FoundVideo { .size = static_cast<std::uint64_t>(own.st_size), .ext = static_cast<std::uint8_t>(place) };
}

// The record of the video named `name` (lossy UTF-8) in the folder `folder` (lossy UTF-8). A separator and a "."
// are ASCII and end every ill-formed part before them, so the lossy forms of the joined path and of the stem are
// those of their pieces.
VideoFile video_record(std::string_view folder, std::string_view name, FoundVideo const& found)
{
    VideoFile record;
    bool const separated = folder.back() == paths::SEPARATOR;
    record.path.reserve(folder.size() + (separated ? 0 : 1) + name.size());
    record.path.append(folder);
    if (!separated)
        record.path.push_back(paths::SEPARATOR);
    record.path.append(name);
    record.filename = name;
    record.stem = paths::stem(name).value_or(name);
    record.ext = VIDEO_EXTENSIONS[found.ext];
    record.size_bytes = found.size;
    return record;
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
    std::string names;
    std::vector<FoundVideo> found;
    while (dirent const* entry = listing->next()) {
        auto video = video_entry(listing->fd(), *entry);
        if (!video)
            continue;
        std::string_view const name = entry->d_name;
        video->name_start = names.size();
        if (text::is_valid_utf8(name))
            names.append(name);
        else
            names.append(text::lossy_utf8(name));
        video->name_size = names.size() - video->name_start;
        found.push_back(*video);
    }
    auto const name_of = [&names](FoundVideo const& video) {
        return std::string_view(names).substr(video.name_start, video.name_size);
    };
    std::stable_sort(found.begin(), found.end(),
        [&](FoundVideo const& a, FoundVideo const& b) { return name_of(a) < name_of(b); });

    std::string const folder = text::lossy_utf8(path);
    videos.reserve(found.size());
    for (auto const& video : found)
        videos.push_back(video_record(folder, name_of(video), video));
    return videos;
}

}
