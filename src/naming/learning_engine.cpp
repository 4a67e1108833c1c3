#include "naming/learning_engine.h"

#include "support/text.h"

#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace tarnwick {

namespace {

constexpr std::string_view QM_PATTERN
    = "(?i)\\b(1080p|720p|480p|2160p|4k|uhd|ultraHD|bluray|blu-ray|bdrip|webrip|hdtv|dvdrip|h\\.?264|x\\.?264|hevc|"
      "h\\.?265|x\\.?265|aac|ac3|dts|amd64|x86_64|10bit|avc|vc1|mpeg2|aiff|flac|opus|vorbis|mp3|eac3|truehd|dts-hd|"
      "atmos|imax|remastered|extended|directors?cut|uncut|proper|rerip|remux|pdtv|dsr|ts|tc|r5|dvdscr|brrip|xvid|"
      "divx|h264|x264|web|web-dl|web-rip)\\b";

constexpr std::string_view RELEASE_GROUP_PATTERN = "-([A-Za-z][A-Za-z0-9]*)$";

// Numbered copies of unreadable files beyond this many are not made; the unreadable file is then left alone.
constexpr unsigned MAX_UNREADABLE_COPIES = 100;

using Candidates = decltype(LearnedData::candidates);
using WordList = std::vector<std::string>;
using LowerSet = std::unordered_set<std::string>;

// ---- Reading ----

enum class FileState {
    Missing,
    Readable,
    Unreadable,
};

struct LoadedFile {
    LearnedData data;
    FileState state { FileState::Missing };
};

// The state held by `bytes` in one of the accepted forms, or nothing.
std::optional<LearnedData> parse_learned_data(std::string_view bytes)
{
    if (!text::is_valid_utf8(bytes))
        return std::nullopt;
    auto data = json::read_text<LearnedData>(bytes, { json::Duplicates::Refuse });
    if (!data)
        return std::nullopt;
    return std::move(data).value();
}

LoadedFile read_file(std::filesystem::path const& path)
{
    auto const bytes = base::files::read_regular_file(path.string(), MAX_LEARNED_FILE_BYTES);
    if (!bytes)
        return { {}, FileState::Unreadable };
    auto data = parse_learned_data(bytes.value());
    if (!data)
        return { {}, FileState::Unreadable };
    return { std::move(*data), FileState::Readable };
}

// What tells one version of a file from another: a replacement has another inode, a change in place another
// modification or change time.
struct FileVersion {
    dev_t device { 0 };
    ino_t inode { 0 };
    off_t size { 0 };
    std::int64_t modified_ns { 0 };
    std::int64_t changed_ns { 0 };

    bool operator==(FileVersion const&) const = default;
};

std::int64_t nanoseconds(timespec const& time) { return std::int64_t { time.tv_sec } * 1000000000 + time.tv_nsec; }

FileVersion file_version(struct stat const& info)
{
    return { info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim) };
}

// The last readable file parsed, kept while its version on disk stays the same.
class ParsedFileCache {
public:
    [[nodiscard]] std::shared_ptr<LoadedFile const> find(std::string const& path, FileVersion const& version)
    {
        std::lock_guard lock(m_mutex);
        if (m_file && m_path == path && m_version == version)
            return m_file;
        return nullptr;
    }

    void keep(std::string path, FileVersion const& version, std::shared_ptr<LoadedFile const> file)
    {
        std::lock_guard lock(m_mutex);
        m_path = std::move(path);
        m_version = version;
        m_file = std::move(file);
    }

    void forget(std::string const& path)
    {
        std::lock_guard lock(m_mutex);
        if (m_path == path)
            m_file = nullptr;
    }

private:
    std::mutex m_mutex;
    std::string m_path;
    FileVersion m_version;
    std::shared_ptr<LoadedFile const> m_file;
};

ParsedFileCache& parsed_file_cache()
{
    static ParsedFileCache cache;
    return cache;
}

// True when a later change to a file read at `version` must show in its times: the file system's clock has
// moved past the modification time, so a write now stamps a later one.
bool times_settled(FileVersion const& version)
{
    timespec now {};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
        return false;
    return version.modified_ns < nanoseconds(now) && version.changed_ns < nanoseconds(now);
}

// The file as it is on disk; a readable file that has not changed since it was last parsed is not parsed again.
std::shared_ptr<LoadedFile const> load_shared(std::filesystem::path const& path)
{
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0)
        return std::make_shared<LoadedFile const>();
    auto const version = file_version(before);
    auto& cache = parsed_file_cache();
    if (auto cached = cache.find(path.string(), version))
        return cached;
    auto file = std::make_shared<LoadedFile const>(read_file(path));
    struct stat after {};
    if (file->state == FileState::Readable && ::stat(path.c_str(), &after) == 0 && file_version(after) == version
        && times_settled(version))
        cache.keep(path.string(), version, file);
    return file;
}

LoadedFile load_file(std::filesystem::path const& path) { return *load_shared(path); }

// ---- Writing ----

// Gives the unreadable file at `path` a name of its own beside it, never replacing an existing copy: the first
// free one of ".unreadable", ".unreadable.1", …. A hard link keeps `path` in place until the new file replaces
// it; where links are refused the file is moved instead. False when the file could not be kept.
bool keep_unreadable_file(std::filesystem::path const& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    // A folder or a device in the file's place holds no learned words; the rename then fails or replaces it.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return true;
    for (unsigned number = 0; number < MAX_UNREADABLE_COPIES; ++number) {
        auto copy = path.string() + std::string(UNREADABLE_SUFFIX);
        if (number > 0)
            copy += "." + std::to_string(number);
        if (::link(path.c_str(), copy.c_str()) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Replaces the learned-word file with `data` atomically; a file it replaces passes on its permissions, a new one
// starts private. A `previous` file that could not be read is kept first; if that fails, nothing is replaced.
void write_file(std::filesystem::path const& path, LearnedData const& data, FileState previous)
{
    auto pending = base::files::PendingReplacement::write(path.string(), learned_data_text(data), { 0600, true });
    if (!pending)
        return;
    if (previous == FileState::Unreadable && !keep_unreadable_file(path))
        return;
    (void)std::move(pending).value().commit();
    parsed_file_cache().forget(path.string());
}

// ---- Word sets and list operations ----

LowerSet lower_set(WordList const& list)
{
    LowerSet set;
    set.reserve(list.size());
    for (auto const& item : list)
        set.insert(text::to_lower(item));
    return set;
}

// A list holds `w` when one of its items has `w` as its lower form.
bool holds(WordList const& list, std::string_view w)
{
    return std::any_of(list.begin(), list.end(), [&](std::string const& item) { return text::to_lower(item) == w; });
}

// Drops every item whose lower form is `w`, every case variant and every repetition.
void remove_word(WordList& list, std::string_view w)
{
    std::erase_if(list, [&](std::string const& item) { return text::to_lower(item) == w; });
}

void remove_word(Candidates& candidates, std::string_view w)
{
    std::erase_if(candidates, [&](auto const& entry) { return text::to_lower(entry.first) == w; });
}

// Adds `n` to the count under exactly `word`; counts stop at the largest 32-bit value rather than wrap to zero.
void count_up(Candidates& candidates, std::string const& word, std::uint64_t n)
{
    auto& count = candidates[word];
    auto const limit = std::numeric_limits<std::uint32_t>::max();
    count = n >= limit - count ? limit : static_cast<std::uint32_t>(count + n);
}

LowerSet known_set(LearnedData const& data)
{
    LowerSet known;
    for (auto const* list : { &data.active, &data.protected_, &data.pending, &data.dismissed }) {
        for (auto const& item : *list)
            known.insert(text::to_lower(item));
    }
    return known;
}

// Where the collecting commands file a word they have not met before.
WordList& promotion_list(LearnedData& data, bool auto_promote)
{
    return auto_promote ? data.active : data.pending;
}

// One command's view of the file: loaded at its start, written back (when it changes something) at its end.
class Session {
public:
    explicit Session(std::filesystem::path const& path) : m_path(path), m_file(load_file(path)) { }

    [[nodiscard]] LearnedData& data() { return m_file.data; }
    void save() const { write_file(m_path, m_file.data, m_file.state); }

private:
    std::filesystem::path const& m_path;
    LoadedFile m_file;
};

// The step of the commands that move one word: the file loaded, `change(data, word, w)` made with `w` the
// word's lower form, and the file written back, whether anything changed or not.
template<typename Change>
void change_word(std::filesystem::path const& file, std::string_view word, Change change)
{
    Session session(file);
    change(session.data(), word, text::to_lower(word));
    session.save();
}

// Takes every case variant of `w` out of the list `from` and files `word` in the list `to`, unless a case
// variant stands there already.
void move_word(LearnedData& data, std::string_view word, std::string_view w, WordList LearnedData::*from,
    WordList LearnedData::*to)
{
    remove_word(data.*from, w);
    if (!holds(data.*to, w))
        (data.*to).emplace_back(word);
}

// The adding commands: `word` trimmed of White_Space at both ends, unless that leaves nothing, goes into the list
// `into` when no case variant stands there yet; `clear(data, trimmed, lower)` then takes it out of the other
// places, and the file is written. True when the word was added.
template<typename Clear>
bool add_trimmed(std::filesystem::path const& file, std::string_view word, WordList LearnedData::*into, Clear clear)
{
    std::string const trimmed(text::trim(word));
    if (trimmed.empty())
        return false;
    Session session(file);
    auto& data = session.data();
    auto const w = text::to_lower(trimmed);
    if (holds(data.*into, w))
        return false;
    (data.*into).push_back(trimmed);
    clear(data, trimmed, w);
    session.save();
    return true;
}

}

// ---- The store ----

std::filesystem::path learned_data_path(std::optional<std::filesystem::path> const& profile_folder)
{
    return profile_folder.value_or(std::filesystem::path { "." }) / LEARNED_FILE_NAME;
}

LearnedData load_learned_data(std::filesystem::path const& file) { return load_shared(file)->data; }

void save_learned_data(std::filesystem::path const& file, LearnedData const& data)
{
    write_file(file, data, load_file(file).state);
}

std::string learned_data_text(LearnedData const& data) { return json::to_json(data, json::Indent { 2 }); }

Pattern const& qm_pattern()
{
    static Pattern const pattern = compile_fixed_pattern(QM_PATTERN);
    return pattern;
}

// ---- Reading commands ----

std::vector<std::string> get_active_filters(std::filesystem::path const& file)
{
    auto const loaded = load_shared(file);
    auto const& data = loaded->data;
    auto const protected_words = lower_set(data.protected_);
    std::vector<std::string> filters;
    for (auto const& item : data.active) {
        if (!protected_words.contains(text::to_lower(item)))
            filters.push_back(item);
    }
    return filters;
}

std::vector<std::string> get_pending_filters(std::filesystem::path const& file)
{
    return load_shared(file)->data.pending;
}

std::vector<std::string> get_dismissed(std::filesystem::path const& file)
{
    return load_shared(file)->data.dismissed;
}

PatternMap all_patterns(std::filesystem::path const& file)
{
    auto const loaded = load_shared(file);
    auto const& data = loaded->data;
    auto const active = lower_set(data.active);
    auto const protected_words = lower_set(data.protected_);
    auto const pending = lower_set(data.pending);

    PatternMap patterns;
    for (auto const& [word, count] : data.candidates) {
        auto const lower = text::to_lower(word);
        patterns.emplace(word,
            PatternEntry { count, active.contains(lower), protected_words.contains(lower), pending.contains(lower) });
    }
    for (auto const& item : data.active)
        patterns.try_emplace(item, PatternEntry { 0, true, false, false });
    for (auto const& item : data.protected_)
        patterns.try_emplace(item, PatternEntry { 0, false, true, false });
    for (auto const& item : data.pending)
        patterns.try_emplace(item, PatternEntry { 1, false, false, true });
    return patterns;
}

// ---- Collecting commands ----

void record_confirmed(std::filesystem::path const& file, std::vector<std::string> const& tokens, bool auto_promote)
{
    Session session(file);
    auto& data = session.data();
    auto known = known_set(data);
    for (auto const& token : tokens) {
        count_up(data.candidates, token, 1);
        if (known.insert(text::to_lower(token)).second)
            promotion_list(data, auto_promote).push_back(token);
    }
    session.save();
}

std::vector<std::string> batch_scan(std::filesystem::path const& file, std::vector<std::string> const& filename_stems,
    bool auto_promote)
{
    auto const& quality_marker = qm_pattern();
    static Pattern const release_group = compile_fixed_pattern(RELEASE_GROUP_PATTERN);

    std::unordered_map<std::string, std::uint64_t> groups;
    for (auto const& stem : filename_stems) {
        if (!quality_marker.is_match(stem))
            continue;
        auto const match = release_group.find(stem);
        if (!match)
            continue;
        if (auto const group = match->group(1))
            ++groups[std::string(*group)];
    }

    Session session(file);
    auto& data = session.data();
    auto known = known_set(data);
    std::vector<std::string> learned;
    for (auto const& [group, seen] : groups) {
        if (!known.insert(text::to_lower(group)).second)
            continue;
        count_up(data.candidates, group, seen);
        promotion_list(data, auto_promote).push_back(group);
        learned.push_back(group);
    }
    session.save();
    return learned;
}

// ---- Moving commands ----

void confirm_promotion(std::filesystem::path const& file, std::string_view word)
{
    change_word(file, word, [](LearnedData& data, std::string_view word, std::string const& w) {
        move_word(data, word, w, &LearnedData::pending, &LearnedData::active);
    });
}

void reject_promotion(std::filesystem::path const& file, std::string_view word)
{
    change_word(file, word, [](LearnedData& data, std::string_view word, std::string const& w) {
        move_word(data, word, w, &LearnedData::pending, &LearnedData::dismissed);
        remove_word(data.candidates, w);
    });
}

bool add_protected(std::filesystem::path const& file, std::string_view word)
{
    auto const clear = [](LearnedData& data, std::string const&, std::string const& w) {
        remove_word(data.active, w);
        remove_word(data.pending, w);
        remove_word(data.candidates, w);
    };
    return add_trimmed(file, word, &LearnedData::protected_, clear);
}

void remove_protected(std::filesystem::path const& file, std::string_view word)
{
    change_word(file, word, [](LearnedData& data, std::string_view, std::string const& w) {
        remove_word(data.protected_, w);
    });
}

void undismiss(std::filesystem::path const& file, std::string_view word)
{
    change_word(file, word, [](LearnedData& data, std::string_view word, std::string const& w) {
        move_word(data, word, w, &LearnedData::dismissed, &LearnedData::pending);
    });
}

bool add_manual(std::filesystem::path const& file, std::string_view word)
{
    auto const clear = [](LearnedData& data, std::string const& trimmed, std::string const& w) {
        remove_word(data.protected_, w);
        remove_word(data.pending, w);
        data.candidates.try_emplace(trimmed, 1);
    };
    return add_trimmed(file, word, &LearnedData::active, clear);
}

void remove_filter(std::filesystem::path const& file, std::string_view word)
{
    change_word(file, word, [](LearnedData& data, std::string_view, std::string const& w) {
        remove_word(data.candidates, w);
        remove_word(data.active, w);
        remove_word(data.pending, w);
    });
}

void toggle_active(std::filesystem::path const& file, std::string_view word)
{
    change_word(file, word, [](LearnedData& data, std::string_view word, std::string const& w) {
        if (holds(data.active, w))
            remove_word(data.active, w);
        else
            data.active.emplace_back(word);
    });
}

}
