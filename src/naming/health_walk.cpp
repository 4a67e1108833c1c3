#include "naming/health_walk.h"

#include "naming/folder_scan.h"

#include "base/files.h"
#include "base/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <compare>
#include <optional>
#include <set>

namespace tarnwick {

namespace {

struct FolderId {
    dev_t device;
    ino_t inode;

    auto operator<=>(FolderId const&) const = default;
};

enum class EntryKind {
    Folder,
    Video,
};

// What a listing entry is once links are followed: a folder, a video file, or nothing of interest.
// The listing's own type answers for everything but links and entries of unknown type.
std::optional<EntryKind> entry_kind(int dir_fd, dirent const& entry)
{
    unsigned char type = entry.d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat info {};
        if (fstatat(dir_fd, entry.d_name, &info, 0) != 0)
            return std::nullopt;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR)
        return EntryKind::Folder;
    if (type == DT_REG && entry_video_extension(entry.d_name))
        return EntryKind::Video;
    return std::nullopt;
}

// True when `name` ends in "nfo" and exists in the listed folder once links are followed; the listing's own
// type answers for everything but links and entries of unknown type.
bool is_existing_nfo(int dir_fd, dirent const& entry)
{
    if (!std::string_view(entry.d_name).ends_with("nfo"))
        return false;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return true;
    struct stat info {};
    return fstatat(dir_fd, entry.d_name, &info, 0) == 0;
}

// What one folder's listing holds: its folders and video files in listing order, and its NFO names.
struct FolderEntries {
    struct Entry {
        NameRef name;
        EntryKind kind;
    };

    std::vector<Entry> entries;
    std::vector<NameRef> nfo_stems_and_dots;
    bool has_video { false };
};

class VideoWalk {
public:
    [[nodiscard]] static WalkResult run(std::string const& folder)
    {
        VideoWalk walk;
        walk.walk(folder);
        return std::move(walk.m_result);
    }

private:
    void walk(std::string const& folder)
    {
        // The listing is read in full and closed before any subfolder is entered, so a deep tree holds
        // one open folder at a time instead of one per level.
        auto const listed = list(folder);
        std::size_t const index = m_result.folders.size();
        if (listed.has_video) {
            m_result.folders.push_back(folder);
            for (auto const& nfo : listed.nfo_stems_and_dots)
                m_result.nfos.push_back(FoundNfo { index, nfo });
        }
        for (auto const& entry : listed.entries) {
            if (entry.kind == EntryKind::Folder)
                walk(base::paths::join(folder, m_result.name(entry.name)));
            else
                m_result.files.push_back(FoundFile { index, entry.name });
        }
    }

    NameRef keep(std::string_view name)
    {
        NameRef const ref { m_result.names.size(), name.size() };
        m_result.names.append(name);
        return ref;
    }

    // The listing of `folder`; nothing when it cannot be listed or has been entered before.
    FolderEntries list(std::string const& folder)
    {
        FolderEntries listed;
        auto listing = base::files::FolderListing::open(folder);
        if (!listing)
            return listed;
        struct stat info {};
        if (fstat(listing->fd(), &info) != 0 || !m_entered.insert(FolderId { info.st_dev, info.st_ino }).second)
            return listed;
        // Without search permission no name in the folder can be looked up, so none counts as existing.
        bool const searchable = faccessat(listing->fd(), ".", X_OK, AT_EACCESS) == 0;
        while (dirent const* entry = listing->next()) {
            std::string_view const name = entry->d_name;
            if (searchable && is_existing_nfo(listing->fd(), *entry))
                listed.nfo_stems_and_dots.push_back(keep(name.substr(0, name.size() - 3)));
            auto const kind = entry_kind(listing->fd(), *entry);
            if (!kind)
                continue;
            listed.entries.push_back(FolderEntries::Entry { keep(name), *kind });
            listed.has_video = listed.has_video || *kind == EntryKind::Video;
        }
        return listed;
    }

    WalkResult m_result;
    std::set<FolderId> m_entered;
};

}

std::string WalkResult::path(FoundFile const& file) const
{
    return base::paths::join(folders[file.folder], name(file.name));
}

WalkResult walk_video_files(std::string const& folder)
{
    return VideoWalk::run(folder);
}

void collect_video_files(std::string_view folder, std::vector<std::string>& into)
{
    if (base::files::contains_nul(folder))
        return;
    auto const walk = walk_video_files(std::string(folder));
    into.reserve(into.size() + walk.files.size());
    for (auto const& file : walk.files)
        into.push_back(walk.path(file));
}

NfoIndex::NfoIndex(WalkResult const& walk) : m_walk(walk), m_first_of_folder(walk.folders.size() + 1)
{
    // The walk gives each folder's names together, folder by folder.
    m_names.reserve(walk.nfos.size());
    for (auto const& nfo : walk.nfos) {
        m_names.push_back(walk.name(nfo.stem_and_dot));
        m_first_of_folder[nfo.folder + 1] = m_names.size();
    }
    for (std::size_t folder = 1; folder < m_first_of_folder.size(); ++folder) {
        m_first_of_folder[folder] = std::max(m_first_of_folder[folder], m_first_of_folder[folder - 1]);
        std::sort(m_names.begin() + static_cast<std::ptrdiff_t>(m_first_of_folder[folder - 1]),
            m_names.begin() + static_cast<std::ptrdiff_t>(m_first_of_folder[folder]));
    }
}

bool NfoIndex::has_nfo(FoundFile const& file) const
{
    std::string_view const name = m_walk.name(file.name);
    // Every walked name has an extension, after its last ".".
    auto const stem_and_dot = name.substr(0, name.rfind('.') + 1);
    auto const first = m_names.begin() + static_cast<std::ptrdiff_t>(m_first_of_folder[file.folder]);
    auto const last = m_names.begin() + static_cast<std::ptrdiff_t>(m_first_of_folder[file.folder + 1]);
    return std::binary_search(first, last, stem_and_dot);
}

}
