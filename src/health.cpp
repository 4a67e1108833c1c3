#include "health.h"

#include "movie_records.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/pattern.h"
#include "support/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tarnwick {

namespace {

// The kinds of finding, numbered in the byte order of their names, so that sorting by number sorts by name.
enum class Kind : std::uint8_t {
    EditionTag,
    MissingNfo,
    SuspectedDuplicate,
};

constexpr std::array<std::string_view, 3> KIND_NAMES = { "edition_tag", "missing_nfo", "suspected_duplicate" };
static_assert(std::ranges::is_sorted(KIND_NAMES));

constexpr std::string_view MISSING_NFO_DETAIL = "No NFO file found alongside this video";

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
    if (type == DT_REG && video_extension(entry.d_name))
        return EntryKind::Video;
    return std::nullopt;
}

// One video file found by the walk: the index of its folder in the walk's folder list, and its name.
struct FoundFile {
    std::size_t folder;
    std::string name;
};

// The names ending in "nfo" that exist in one folder, links followed (a dangling link does not).
using NfoNames = std::unordered_set<std::string>;

// The walk's finds: folders are kept once each and files name them by index, so that the report can
// look up a file's NFO in its folder's listing instead of resolving the whole path again.
struct WalkResult {
    std::vector<std::string> folders;
    // For each folder, the NFO names its listing held.
    std::vector<NfoNames> nfo_names;
    std::vector<FoundFile> files;

    [[nodiscard]] std::string path(FoundFile const& file) const { return paths::join(folders[file.folder], file.name); }

    // True when something exists at the NFO path of `file`, its extension replaced by "nfo", links followed.
    [[nodiscard]] bool has_nfo(FoundFile const& file) const
    {
        // Every walked name has an extension.
        auto const extension = paths::extension(file.name).value_or(std::string_view {});
        std::string name(file.name, 0, file.name.size() - extension.size());
        name.append("nfo");
        return nfo_names[file.folder].contains(name);
    }
};

// What one folder's listing holds: its folders and video files in listing order, and its NFO names.
struct FolderEntries {
    std::vector<Entry> entries;
    NfoNames nfo_names;
};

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
        auto listed = list(folder);
        std::optional<std::size_t> index;
        for (auto& entry : listed.entries) {
            if (entry.kind == EntryKind::Folder) {
                walk(paths::join(folder, entry.name));
                continue;
            }
            if (!index) {
                index = m_result.folders.size();
                m_result.folders.push_back(folder);
                m_result.nfo_names.push_back(std::move(listed.nfo_names));
            }
            m_result.files.push_back(FoundFile { *index, std::move(entry.name) });
        }
    }

    // The listing of `folder`; nothing when it cannot be listed or has been entered before.
    FolderEntries list(std::string const& folder)
    {
        FolderEntries listed;
        auto listing = files::FolderListing::open(folder);
        if (!listing)
            return listed;
        struct stat info {};
        if (fstat(listing->fd(), &info) != 0 || !m_entered.insert(FolderId { info.st_dev, info.st_ino }).second)
            return listed;
        // Without search permission no name in the folder can be looked up, so none counts as existing.
        bool const searchable = faccessat(listing->fd(), ".", X_OK, AT_EACCESS) == 0;
        while (dirent const* entry = listing->next()) {
            if (searchable && is_existing_nfo(listing->fd(), *entry))
                listed.nfo_names.emplace(entry->d_name);
            auto const kind = entry_kind(listing->fd(), *entry);
            if (kind)
                listed.entries.push_back(Entry { entry->d_name, *kind });
        }
        return listed;
    }

    WalkResult m_result;
    std::set<FolderId> m_entered;
};

// The stem of a file name when it is valid UTF-8, else the empty text.
std::string_view valid_stem(std::string_view name)
{
    auto const stem = paths::stem(name);
    if (!stem || !text::is_valid_utf8(*stem))
        return {};
    return *stem;
}

// The index in EDITION_TAGS of the first tag that the lower-cased stem contains.
std::optional<std::size_t> edition_tag(std::string_view stem)
{
    std::string const lowered = text::to_lower(stem);
    for (std::size_t index = 0; index < EDITION_TAGS.size(); ++index) {
        if (lowered.find(EDITION_TAGS[index]) != std::string::npos)
            return index;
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

// One finding before it becomes a HealthIssue: the file, the kind, and for an edition tag the index of the
// tag, for a duplicate the index of the shared group.
struct Finding {
    std::size_t file;
    Kind kind;
    std::size_t detail;
};

struct SharedGroup {
    std::string_view key;
    std::vector<std::size_t> members;
};

// The duplicate groups of the walked files, in the order their keys first appear, so that nothing
// depends on hash order.
class DuplicateGroups {
public:
    explicit DuplicateGroups(std::size_t files)
    {
        // Reserved in full so that the map's views of the keys stay valid.
        m_keys.reserve(files);
        m_group_of_key.reserve(files);
        m_group_of_file.reserve(files);
    }

    // Puts the next file, in walk order, into the group of `key`.
    void add(std::string key)
    {
        auto found = m_group_of_key.find(key);
        if (found == m_group_of_key.end()) {
            m_keys.push_back(std::move(key));
            found = m_group_of_key.emplace(m_keys.back(), m_keys.size() - 1).first;
        }
        m_group_of_file.push_back(found->second);
    }

    // The groups of two or more files, in the order their keys first appeared, with their members in walk order.
    [[nodiscard]] std::vector<SharedGroup> shared_groups() const
    {
        constexpr std::size_t NOT_SHARED = static_cast<std::size_t>(-1);
        std::vector<std::size_t> slot(m_keys.size());
        for (auto const group : m_group_of_file)
            ++slot[group];
        std::vector<SharedGroup> shared;
        for (std::size_t group = 0; group < m_keys.size(); ++group) {
            if (slot[group] < 2) {
                slot[group] = NOT_SHARED;
                continue;
            }
            shared.push_back(SharedGroup { m_keys[group], {} });
            shared.back().members.reserve(slot[group]);
            slot[group] = shared.size() - 1;
        }
        for (std::size_t file = 0; file < m_group_of_file.size(); ++file) {
            auto const index = slot[m_group_of_file[file]];
            if (index != NOT_SHARED)
                shared[index].members.push_back(file);
        }
        return shared;
    }

private:
    std::vector<std::string> m_keys;
    std::unordered_map<std::string_view, std::size_t> m_group_of_key;
    std::vector<std::size_t> m_group_of_file;
};

// For every text, a number that orders the texts by their bytes; equal texts get equal numbers.
std::vector<std::size_t> byte_order_ranks(std::vector<std::string> const& texts)
{
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return texts[a] < texts[b]; });
    std::vector<std::size_t> ranks(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        ranks[order[i]] = i > 0 && texts[order[i]] == texts[order[i - 1]] ? ranks[order[i - 1]] : i;
    return ranks;
}

// The findings as the report gives them: kind names, path texts and detail texts.
std::vector<HealthIssue> issues_of(std::vector<Finding> const& findings, std::vector<std::string> const& texts,
    std::vector<std::string> const& duplicate_details)
{
    std::vector<HealthIssue> issues;
    issues.reserve(findings.size());
    for (auto const& finding : findings) {
        HealthIssue& issue = issues.emplace_back();
        issue.kind = KIND_NAMES[static_cast<std::size_t>(finding.kind)];
        issue.path = texts[finding.file];
        switch (finding.kind) {
        case Kind::EditionTag:
            issue.detail = edition_detail(EDITION_TAGS[finding.detail]);
            break;
        case Kind::MissingNfo:
            issue.detail = MISSING_NFO_DETAIL;
            break;
        case Kind::SuspectedDuplicate:
            issue.detail = duplicate_details[finding.detail];
            break;
        }
    }
    return issues;
}

}

void collect_video_files(std::string_view folder, std::vector<std::string>& into)
{
    if (files::contains_nul(folder))
        return;
    auto const walk = VideoWalk::run(std::string(folder));
    into.reserve(into.size() + walk.files.size());
    for (auto const& file : walk.files)
        into.push_back(walk.path(file));
}

Result<CollectionHealth> scan_health(std::string_view path)
{
    if (!files::is_folder(path))
        return Result<CollectionHealth>::failure("Not a directory: " + std::string(path));

    auto const walk = VideoWalk::run(std::string(path));
    auto const& files = walk.files;

    std::vector<std::string> texts;
    texts.reserve(files.size());
    std::vector<Finding> findings;
    DuplicateGroups groups(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        FoundFile const& file = files[index];
        std::string full_path = walk.path(file);
        texts.push_back(text::is_valid_utf8(full_path) ? std::move(full_path) : text::lossy_utf8(full_path));
        std::string_view const stem = valid_stem(file.name);

        if (!walk.has_nfo(file))
            findings.push_back(Finding { index, Kind::MissingNfo, 0 });
        auto const tag = edition_tag(stem);
        if (tag)
            findings.push_back(Finding { index, Kind::EditionTag, *tag });
        groups.add(duplicate_key(stem));
    }

    auto const shared = groups.shared_groups();
    std::vector<std::string> details;
    details.reserve(shared.size());
    for (std::size_t group = 0; group < shared.size(); ++group) {
        details.push_back(duplicate_detail(shared[group].key, files, shared[group].members));
        for (auto const member : shared[group].members)
            findings.push_back(Finding { member, Kind::SuspectedDuplicate, group });
    }

    // Sorting by rank and kind number is sorting by the bytes of path and kind, with cheap comparisons.
    auto const ranks = byte_order_ranks(texts);
    std::stable_sort(findings.begin(), findings.end(), [&](Finding const& a, Finding const& b) {
        if (ranks[a.file] != ranks[b.file])
            return ranks[a.file] < ranks[b.file];
        return a.kind < b.kind;
    });
    auto const same_finding = [&](Finding const& a, Finding const& b) {
        return ranks[a.file] == ranks[b.file] && a.kind == b.kind;
    };
    findings.erase(std::unique(findings.begin(), findings.end(), same_finding), findings.end());

    return CollectionHealth { files.size(), issues_of(findings, texts, details) };
}

}
