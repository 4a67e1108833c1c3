// Health walk: the recursive walk for video files below one folder, with the NFO names of the folders that hold them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A name kept by the walk: its place in the walk's name buffer.
struct NameRef {
    std::size_t start { 0 };
    std::size_t size { 0 };
};

// One video file found by the walk: the index of its folder in the walk's folder list, and its name.
struct FoundFile {
    std::size_t folder;
    NameRef name;
};

// An NFO name of a folder that holds video files, without its final "nfo", so that a video's NFO is found by
// the video's name without its extension.
struct FoundNfo {
    std::size_t folder;
    NameRef stem_and_dot;
};

// The walk's finds: the names back to back in one buffer, folders kept once each and named by index, so that
// the report can look up a file's NFO in its folder's listing instead of resolving the whole path again.
struct WalkResult {
    std::string names;
    std::vector<std::string> folders;
    std::vector<FoundFile> files;
    std::vector<FoundNfo> nfos;

    [[nodiscard]] std::string_view name(NameRef ref) const { return std::string_view(names).substr(ref.start, ref.size); }
    [[nodiscard]] std::string path(FoundFile const& file) const;
};

// The video files below `folder` in walk order: depth first, a subfolder's files at the place of its entry in the
// listing. Links are followed; a folder already entered (same device and inode) is not entered again, so a link
// back to an ancestor ends there. Folders that cannot be listed and entries whose type cannot be read add nothing.
[[nodiscard]] WalkResult walk_video_files(std::string const& folder);

// Appends the paths of the video files below `folder` to `into`, in the walk order of walk_video_files.
void collect_video_files(std::string_view folder, std::vector<std::string>& into);

// The NFO names of the walked folders, to answer whether something exists at a video's NFO path: the names of each
// folder sorted, side by side in the order of the folders.
class NfoIndex {
public:
    explicit NfoIndex(WalkResult const& walk);

    // True when something exists at the NFO path of `file`, its extension replaced by "nfo", links followed.
    [[nodiscard]] bool has_nfo(FoundFile const& file) const;

private:
    WalkResult const& m_walk;
    // The NFO names without their final "nfo".
    std::vector<std::string_view> m_names;
    // Where the names of each folder begin in m_names, and after the last folder, their end.
    std::vector<std::size_t> m_first_of_folder;
};

}
