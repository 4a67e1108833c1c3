#include "health.h"

#include "file_ops.h"
#include "support/paths.h"
#include "support/pattern.h"
#include "support/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <compare>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

namespace tarnwick {

namespace {

constexpr std::string_view MISSING_NFO = "missing_nfo";
constexpr std::string_view EDITION_TAG = "edition_tag";
constexpr std::string_view SUSPECTED_DUPLICATE = "suspected_duplicate";

bool contains_nul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

struct FolderId {
    dev_t device;
    ino_t inode;

    auto operator<=>(FolderId const&) const = default;
};

enum class EntryKind {
    Folder,
    Video,
};

struct Entry {
    std::string name;
    EntryKind kind;
};

bool has_video_extension(std::string_view name)
{
    auto const extension = paths::extension(name);
    if (!extension || !text::is_valid_utf8(*extension))
        return false;
    return is_video_extension(text::to_lower(*extension));
}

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
    if (type == DT_REG && has_video_extension(entry.d_name))
        return EntryKind::Video;
    return std::nullopt;
}

// One video file found by the walk: the index of its folder in the walk's folder list, and its name.
struct FoundFile {
    std::size_t folder;
    std::string name;
};

// The walk's finds: folders are kept once each and files name them by index, so that the report can
// look up a file's NFO relative to its folder instead of resolving the whole path again.
struct WalkResult {
    std::vector<std::string> folders;
    std::vector<FoundFile> files;

    [[nodiscard]] std::string path(FoundFile const& file) const { return paths::join(folders[file.folder], file.name); }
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
        auto const entries = list(folder);
        std::optional<std::size_t> index;
        for (auto const& entry : entries) {
            if (entry.kind == EntryKind::Folder) {
                walk(paths::join(folder, entry.name));
                continue;
            }
            if (!index) {
                index = m_result.folders.size();
                m_result.folders.push_back(folder);
            }
            m_result.files.push_back(FoundFile { *index, entry.name });
        }
    }

    // The folders and video files of `folder` in listing order; nothing when it cannot be listed or has
    // been entered before.
    std::vector<Entry> list(std::string const& folder)
    {
        std::vector<Entry> entries;
        std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
        if (!dir)
            return entries;
        int const dir_fd = dirfd(dir.get());
        struct stat info {};
        if (fstat(dir_fd, &info) != 0 || !m_entered.insert(FolderId { info.st_dev, info.st_ino }).second)
            return entries;
        while (dirent const* entry = readdir(dir.get())) {
            std::string_view const name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            auto const kind = entry_kind(dir_fd, *entry);
            if (kind)
                entries.push_back(Entry { std::string(name), *kind });
        }
        return entries;
    }

    WalkResult m_result;
    std::set<FolderId> m_entered;
};

// Existence tests of names in the walk's folders. The current folder stays open (as a path handle), so a
// test resolves one name; a folder that cannot be opened again falls back to the full path.
class FolderLookup {
public:
    explicit FolderLookup(WalkResult const& walk)
        : m_walk(walk)
    {
    }
    FolderLookup(FolderLookup const&) = delete;
    FolderLookup& operator=(FolderLookup const&) = delete;
    ~FolderLookup() { close_folder(); }

    // True when something exists at `name` in folder `folder`, links followed.
    [[nodiscard]] bool exists(std::size_t folder, std::string const& name)
    {
        if (folder != m_folder) {
            close_folder();
            m_folder = folder;
            m_fd = open(m_walk.folders[folder].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        struct stat info {};
        if (m_fd < 0)
            return stat(paths::join(m_walk.folders[folder], name).c_str(), &info) == 0;
        return fstatat(m_fd, name.c_str(), &info, 0) == 0;
    }

private:
    void close_folder()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    WalkResult const& m_walk;
    std::size_t m_folder { static_cast<std::size_t>(-1) };
    int m_fd { -1 };
};

bool is_folder(std::string_view path)
{
    // A NUL would cut the path short at the system call, which would then look at another folder.
    if (contains_nul(path))
        return false;
    struct stat info {};
    return stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The stem of a file name when it is valid UTF-8, else the empty text.
std::string_view valid_stem(std::string_view name)
{
    auto const stem = paths::stem(name);
    if (!stem || !text::is_valid_utf8(*stem))
        return {};
    return *stem;
}

// The file name with its extension replaced by "nfo"; every walked name has an extension.
std::string nfo_name(std::string_view name)
{
    auto const extension = paths::extension(name).value_or(std::string_view {});
    std::string nfo(name.substr(0, name.size() - extension.size()));
    nfo.append("nfo");
    return nfo;
}

std::optional<std::string_view> edition_tag(std::string_view stem)
{
    std::string const lowered = text::to_lower(stem);
    for (auto const tag : EDITION_TAGS) {
        if (lowered.find(tag) != std::string::npos)
            return tag;
    }
    return std::nullopt;
}

std::string edition_detail(std::string_view tag)
{
    std::string detail = "Edition tag detected: \"";
    detail.append(tag);
    detail.append("\" \u2014 consider folder-based edition layout");
    return detail;
}

std::string duplicate_key(std::string_view stem)
{
    static Pattern const year = compile_fixed_pattern(DUPLICATE_YEAR_PATTERN);

    std::string spaced(stem);
    std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '.' || c == '_' || c == '-'; }, ' ');
    // A match needs "19" or "20"; without either the pattern is not run.
    if (spaced.find("19") != std::string::npos || spaced.find("20") != std::string::npos)
        spaced = year.replace_first(spaced, "");
    std::string const lowered = text::to_lower(spaced);
    std::string key;
    for (auto const piece : text::split_white_space(lowered)) {
        if (!key.empty())
            key.push_back(' ');
        key.append(piece);
    }
    return key;
}

// Files whose stems give the same duplicate key, in walk order.
struct Group {
    std::string key;
    std::vector<std::size_t> members;
};

std::string duplicate_detail(std::string_view key, std::vector<FoundFile> const& files,
    std::vector<std::size_t> const& members)
{
    std::string detail = "Suspected duplicate of \"";
    detail.append(key);
    detail.append("\": ");
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            detail.append(", ");
        detail.append(text::lossy_utf8(files[members[i]].name));
    }
    return detail;
}

}

void collect_video_files(std::string_view folder, std::vector<std::string>& into)
{
    if (contains_nul(folder))
        return;
    auto const walk = VideoWalk::run(std::string(folder));
    into.reserve(into.size() + walk.files.size());
    for (auto const& file : walk.files)
        into.push_back(walk.path(file));
}

shell::Result<CollectionHealth> scan_health(std::string_view path)
{
    if (!is_folder(path))
        return shell::Error { "Not a directory: " + std::string(path) };

    auto const walk = VideoWalk::run(std::string(path));
    auto const& files = walk.files;
    FolderLookup lookup(walk);

    std::vector<std::string> texts;
    texts.reserve(files.size());
    std::vector<HealthIssue> issues;
    // Groups in the order their keys first appear, so that the result never depends on hash order.
    std::unordered_map<std::string, std::size_t> group_of_key;
    std::vector<Group> groups;
    for (std::size_t index = 0; index < files.size(); ++index) {
        FoundFile const& file = files[index];
        std::string const& text = texts.emplace_back(text::lossy_utf8(walk.path(file)));
        std::string_view const stem = valid_stem(file.name);

        if (!lookup.exists(file.folder, nfo_name(file.name)))
            issues.push_back(HealthIssue { std::string(MISSING_NFO), text, "No NFO file found alongside this video" });
        auto const tag = edition_tag(stem);
        if (tag)
            issues.push_back(HealthIssue { std::string(EDITION_TAG), text, edition_detail(*tag) });
        std::string key = duplicate_key(stem);
        auto const [slot, added] = group_of_key.try_emplace(key, groups.size());
        if (added)
            groups.push_back(Group { std::move(key), {} });
        groups[slot->second].members.push_back(index);
    }

    for (auto const& group : groups) {
        if (group.members.size() < 2)
            continue;
        std::string const detail = duplicate_detail(group.key, files, group.members);
        for (auto const member : group.members)
            issues.push_back(HealthIssue { std::string(SUSPECTED_DUPLICATE), texts[member], detail });
    }

    std::stable_sort(issues.begin(), issues.end(), [](HealthIssue const& a, HealthIssue const& b) {
        if (a.path != b.path)
            return a.path < b.path;
        return a.kind < b.kind;
    });
    auto const same_finding = [](HealthIssue const& a, HealthIssue const& b) {
        return a.path == b.path && a.kind == b.kind;
    };
    issues.erase(std::unique(issues.begin(), issues.end(), same_finding), issues.end());

    return CollectionHealth { files.size(), std::move(issues) };
}

}
