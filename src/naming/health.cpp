#include "naming/health.h"

#include "naming/folder_scan.h"
#include "naming/movie_records.h"
#include "support/pattern.h"
#include "support/text.h"

#include "base/files.h"
#include "base/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <unordered_map>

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
    [[nodiscard]] std::string path(FoundFile const& file) const
    {
        return base::paths::join(folders[file.folder], name(file.name));
    }
};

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

// The NFO names of the walked folders, to answer whether something exists at a video's NFO path: the names of each
// folder sorted, side by side in the order of the folders.
class NfoIndex {
public:
    explicit NfoIndex(WalkResult const& walk) : m_walk(walk), m_first_of_folder(walk.folders.size() + 1)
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

    // True when something exists at the NFO path of `file`, its extension replaced by "nfo", links followed.
    [[nodiscard]] bool has_nfo(FoundFile const& file) const
    {
        std::string_view const name = m_walk.name(file.name);
        // Every walked name has an extension, after its last ".".
        auto const stem_and_dot = name.substr(0, name.rfind('.') + 1);
        auto const first = m_names.begin() + static_cast<std::ptrdiff_t>(m_first_of_folder[file.folder]);
        auto const last = m_names.begin() + static_cast<std::ptrdiff_t>(m_first_of_folder[file.folder + 1]);
        return std::binary_search(first, last, stem_and_dot);
    }

private:
    WalkResult const& m_walk;
    // The NFO names without their final "nfo".
    std::vector<std::string_view> m_names;
    // Where the names of each folder begin in m_names, and after the last folder, their end.
    std::vector<std::size_t> m_first_of_folder;
};

// `text` lower-cased into `into`, whose storage is reused from call to call; true when `text` is ASCII.
bool lower_into(std::string_view text, std::string& into)
{
    if (!text::is_ascii(text)) {
        into = text::to_lower(text);
        return false;
    }
    // ICU maps ASCII exactly as this loop does.
    into.assign(text);
    for (char& c : into)
        c = text::ascii_lower(c);
    return true;
}

// The stem of a walked file's name when it is valid UTF-8, else the empty text. Every walked name has an extension,
// so its stem ends before its last ".".
std::string_view valid_stem(std::string_view name)
{
    auto const stem = name.substr(0, name.rfind('.'));
    return text::is_valid_utf8(stem) ? stem : std::string_view {};
}

// For every byte, the tags of EDITION_TAGS that begin with it, as bits numbered by table index.
constexpr std::array<std::uint16_t, 256> TAGS_BY_FIRST_BYTE = [] {
    static_assert(EDITION_TAGS.size() <= 16);
    std::array<std::uint16_t, 256> tags {};
    for (std::size_t index = 0; index < EDITION_TAGS.size(); ++index)
        tags[static_cast<unsigned char>(EDITION_TAGS[index][0])] |= static_cast<std::uint16_t>(1U << index);
    return tags;
}();

// The index in EDITION_TAGS of the first tag that the lower-cased stem `lowered` contains, found in one pass.
std::optional<std::size_t> edition_tag(std::string_view lowered)
{
    std::optional<std::size_t> first;
    for (std::size_t pos = 0; pos < lowered.size(); ++pos) {
        for (unsigned tags = TAGS_BY_FIRST_BYTE[static_cast<unsigned char>(lowered[pos])]; tags != 0; tags &= tags - 1) {
            auto const index = static_cast<std::size_t>(std::countr_zero(tags));
            if (first && *first <= index)
                break;
            if (lowered.substr(pos).starts_with(EDITION_TAGS[index]))
                first = index;
        }
        if (first == 0)
            break;
    }
    return first;
}

std::string edition_detail(std::string_view tag)
{
    std::string detail = "Edition tag detected: \"";
    detail.append(tag);
    detail.append("\" \u2014 consider folder-based edition layout");
    return detail;
}

// The scratch texts of the duplicate key, kept from file to file so that their storage is reused.
struct KeyScratch {
    std::string spaced;
    std::string lowered;
};

// Appends the duplicate key of `stem` to `keys`. With `lowered` the stem is ASCII and already lower-cased: the
// other steps touch no letter, so lower-casing first gives the same key.
void append_duplicate_key(std::string_view stem, bool lowered, KeyScratch& scratch, std::string& keys)
{
    static Pattern const year = compile_fixed_pattern(DUPLICATE_YEAR_PATTERN);

    std::string& spaced = scratch.spaced;
    spaced.assign(stem);
    std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '.' || c == '_' || c == '-'; }, ' ');
    // A match needs "19" or "20"; without either the pattern is not run.
    auto const first_year = std::min(spaced.find("19"), spaced.find("20"));
    if (first_year != std::string::npos) {
        // Matching at a place depends only on the text after it, and the first match begins at the first "19" or
        // "20" that its digits follow, or at the white space and bracket directly before it. So the pattern runs
        // from before that white space and bracket (counting any non-ASCII byte as possible white space).
        std::size_t from = first_year;
        while (from > 0) {
            auto const byte = static_cast<unsigned char>(spaced[from - 1]);
            if (byte < 0x80 && !text::is_white_space(byte) && byte != '(' && byte != '[')
                break;
            --from;
        }
        spaced.replace(from, std::string::npos, year.replace_first(std::string_view(spaced).substr(from), ""));
    }
    if (!lowered)
        lower_into(spaced, scratch.lowered);
    // The pieces between runs of white space, joined by one space.
    std::string_view const source = lowered ? spaced : scratch.lowered;
    std::size_t const start = keys.size();
    std::size_t piece_start = 0;
    std::size_t pos = 0;
    auto const end_piece = [&](std::size_t piece_end) {
        if (piece_end == piece_start)
            return;
        if (keys.size() > start)
            keys.push_back(' ');
        keys.append(source.substr(piece_start, piece_end - piece_start));
    };
    while (pos < source.size()) {
        std::size_t const here = pos;
        auto const byte = static_cast<unsigned char>(source[pos]);
        char32_t const c = byte < 0x80 ? (++pos, char32_t { byte }) : text::next_code_point(source, pos);
        if (text::is_white_space(c)) {
            end_piece(here);
            piece_start = pos;
        }
    }
    end_piece(source.size());
}

std::string duplicate_detail(std::string_view key, WalkResult const& walk, std::vector<std::size_t> const& members)
{
    std::string detail = "Suspected duplicate of \"";
    detail.append(key);
    detail.append("\": ");
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            detail.append(", ");
        std::string_view const name = walk.name(walk.files[members[i]].name);
        if (text::is_valid_utf8(name))
            detail.append(name);
        else
            detail.append(text::lossy_utf8(name));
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

// The duplicate keys of the walked files, back to back in one text, and the groups they form, in the order
// their keys first appear, so that nothing depends on hash order.
class DuplicateGroups {
public:
    explicit DuplicateGroups(std::size_t files) { m_key_of_file.reserve(files); }

    // Takes the key of the next file, in walk order, from the stem of its name (see append_duplicate_key).
    void add(std::string_view stem, bool lowered)
    {
        std::size_t const start = m_keys.size();
        append_duplicate_key(stem, lowered, m_scratch, m_keys);
        m_key_of_file.push_back(NameRef { start, m_keys.size() - start });
    }

    // The groups of two or more files, in the order their keys first appeared, with their members in walk order.
    // The keys are views of this object's text.
    [[nodiscard]] std::vector<SharedGroup> shared_groups() const
    {
        std::unordered_map<std::string_view, std::size_t> group_of_key;
        group_of_key.reserve(m_key_of_file.size());
        std::vector<std::string_view> keys;
        std::vector<std::size_t> group_of_file;
        group_of_file.reserve(m_key_of_file.size());
        for (auto const ref : m_key_of_file) {
            auto const key = std::string_view(m_keys).substr(ref.start, ref.size);
            auto const [found, added] = group_of_key.try_emplace(key, keys.size());
            if (added)
                keys.push_back(key);
            group_of_file.push_back(found->second);
        }

        constexpr std::size_t NOT_SHARED = static_cast<std::size_t>(-1);
        std::vector<std::size_t> slot(keys.size());
        for (auto const group : group_of_file)
            ++slot[group];
        std::vector<SharedGroup> shared;
        for (std::size_t group = 0; group < keys.size(); ++group) {
            if (slot[group] < 2) {
                slot[group] = NOT_SHARED;
                continue;
            }
            shared.push_back(SharedGroup { keys[group], {} });
            shared.back().members.reserve(slot[group]);
            slot[group] = shared.size() - 1;
        }
        for (std::size_t file = 0; file < group_of_file.size(); ++file) {
            auto const index = slot[group_of_file[file]];
            if (index != NOT_SHARED)
                shared[index].members.push_back(file);
        }
        return shared;
    }

private:
    std::string m_keys;
    std::vector<NameRef> m_key_of_file;
    KeyScratch m_scratch;
};

// For every text, a number that orders the texts by their bytes; equal texts get equal numbers. Every text begins
// with its first `shared` bytes, which the comparisons skip.
std::vector<std::size_t> byte_order_ranks(std::vector<std::string> const& texts, std::size_t shared)
{
    std::vector<std::string_view> rests;
    rests.reserve(texts.size());
    for (auto const& text : texts)
        rests.push_back(std::string_view(text).substr(shared));
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rests[a] < rests[b]; });
    std::vector<std::size_t> ranks(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        ranks[order[i]] = i > 0 && rests[order[i]] == rests[order[i - 1]] ? ranks[order[i - 1]] : i;
    return ranks;
}

// The findings as the report gives them: kind names, path texts and detail texts. A path or detail text is
// copied into all but its last finding, which takes it over.
std::vector<HealthIssue> issues_of(std::vector<Finding> const& findings, std::vector<std::string>& texts,
    std::vector<std::string>& duplicate_details)
{
    std::vector<std::size_t> path_uses(texts.size());
    std::vector<std::size_t> detail_uses(duplicate_details.size());
    for (auto const& finding : findings) {
        ++path_uses[finding.file];
        if (finding.kind == Kind::SuspectedDuplicate)
            ++detail_uses[finding.detail];
    }
    auto const take = [](std::string& text, std::size_t& uses) -> std::string {
        if (--uses == 0)
            return std::move(text);
        return text;
    };

    std::array<std::string, EDITION_TAGS.size()> edition_details;
    for (std::size_t tag = 0; tag < EDITION_TAGS.size(); ++tag)
        edition_details[tag] = edition_detail(EDITION_TAGS[tag]);

    auto const detail = [&](Finding const& finding) -> std::string {
        if (finding.kind == Kind::EditionTag)
            return edition_details[finding.detail];
        if (finding.kind == Kind::MissingNfo)
            return std::string(MISSING_NFO_DETAIL);
        return take(duplicate_details[finding.detail], detail_uses[finding.detail]);
    };
    std::vector<HealthIssue> issues;
    issues.reserve(findings.size());
    for (auto const& finding : findings) {
        issues.push_back(HealthIssue { std::string(KIND_NAMES[static_cast<std::size_t>(finding.kind)]),
            take(texts[finding.file], path_uses[finding.file]), detail(finding) });
    }
    return issues;
}

// The path of every walked file in lossy UTF-8 form. A separator is ASCII and ends every ill-formed part before
// it, so the lossy form of a path is the lossy form of its folder joined with that of its name.
std::vector<std::string> path_texts(WalkResult const& walk)
{
    std::vector<std::string> folders;
    folders.reserve(walk.folders.size());
    for (auto const& folder : walk.folders)
        folders.push_back(text::lossy_utf8(folder));
    std::vector<std::string> texts;
    texts.reserve(walk.files.size());
    for (auto const& file : walk.files) {
        std::string_view const name = walk.name(file.name);
        std::string_view const folder = folders[file.folder];
        std::string const lossy_name = text::is_valid_utf8(name) ? std::string {} : text::lossy_utf8(name);
        std::string_view const text_name = lossy_name.empty() ? name : lossy_name;
        // The folder's text ends in a separator only when it is the folder as given and was given so.
        bool const separated = folder.ends_with(base::paths::SEPARATOR);
        std::string& path_text = texts.emplace_back();
        path_text.reserve(folder.size() + (separated ? 0 : 1) + text_name.size());
        path_text.append(folder);
        if (!separated)
            path_text.push_back(base::paths::SEPARATOR);
        path_text.append(text_name);
    }
    return texts;
}

}

void collect_video_files(std::string_view folder, std::vector<std::string>& into)
{
    if (base::files::contains_nul(folder))
        return;
    auto const walk = VideoWalk::run(std::string(folder));
    into.reserve(into.size() + walk.files.size());
    for (auto const& file : walk.files)
        into.push_back(walk.path(file));
}

base::Result<CollectionHealth> scan_health(std::string_view path)
{
    if (!base::files::is_folder(path))
        return base::Result<CollectionHealth>::failure("Not a directory: " + std::string(path));

    auto const walk = VideoWalk::run(std::string(path));
    auto const& files = walk.files;
    NfoIndex const nfos(walk);

    std::vector<Finding> findings;
    DuplicateGroups groups(files.size());
    std::string lowered;
    for (std::size_t index = 0; index < files.size(); ++index) {
        FoundFile const& file = files[index];
        std::string_view const stem = valid_stem(walk.name(file.name));

        if (!nfos.has_nfo(file))
            findings.push_back(Finding { index, Kind::MissingNfo, 0 });
        bool const ascii = lower_into(stem, lowered);
        auto const tag = edition_tag(lowered);
        if (tag)
            findings.push_back(Finding { index, Kind::EditionTag, *tag });
        if (ascii)
            groups.add(lowered, true);
        else
            groups.add(stem, false);
    }

    auto const shared = groups.shared_groups();
    std::vector<std::string> details;
    details.reserve(shared.size());
    for (std::size_t group = 0; group < shared.size(); ++group) {
        details.push_back(duplicate_detail(shared[group].key, walk, shared[group].members));
        for (auto const member : shared[group].members)
            findings.push_back(Finding { member, Kind::SuspectedDuplicate, group });
    }

    // Sorting by rank and kind number is sorting by the bytes of path and kind, with cheap comparisons.
    auto texts = path_texts(walk);
    // Every path begins with the folder path as given, in lossy form.
    auto const ranks = byte_order_ranks(texts, text::lossy_utf8(path).size());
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
