#include "learning_engine.h"

#include "shell/known_folders.h"
#include "support/json_writer.h"
#include "support/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace tarnwick {

namespace {

constexpr std::string_view QM_PATTERN
    = "(?i)\\b(1080p|720p|480p|2160p|4k|uhd|ultraHD|bluray|blu-ray|bdrip|webrip|hdtv|dvdrip|h\\.?264|x\\.?264|hevc|"
      "h\\.?265|x\\.?265|aac|ac3|dts|amd64|x86_64|10bit|avc|vc1|mpeg2|aiff|flac|opus|vorbis|mp3|eac3|truehd|dts-hd|"
      "atmos|imax|remastered|extended|directors?cut|uncut|proper|rerip|remux|pdtv|dsr|ts|tc|r5|dvdscr|brrip|xvid|"
      "divx|h264|x264|web|web-dl|web-rip)\\b";

constexpr std::string_view RELEASE_GROUP_PATTERN = "-([A-Za-z][A-Za-z0-9]*)$";

constexpr std::string_view TEMPORARY_SUFFIX = ".tmp.XXXXXX";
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

std::optional<std::string> read_regular_file(std::filesystem::path const& path)
{
    // Non-blocking, so that a pipe put in the file's place cannot hold the caller; only regular files are read.
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 65536> buffer {};
    while (true) {
        auto const got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

LoadedFile load_file(std::filesystem::path const& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    auto const bytes = read_regular_file(path);
    if (!bytes)
        return { {}, FileState::Unreadable };
    auto data = parse_learned_data(*bytes);
    if (!data)
        return { {}, FileState::Unreadable };
    return { std::move(*data), FileState::Readable };
}

// ---- Writing ----

void append_quoted(std::string& out, std::string_view text)
{
    json::Writer writer;
    writer.string(text);
    out += writer.text();
}

void append_count(std::string& out, std::uint32_t count)
{
    std::array<char, 16> digits {};
    auto const end = std::to_chars(digits.data(), digits.data() + digits.size(), count).ptr;
    out.append(digits.data(), end);
}

void append_list(std::string& out, WordList const& list)
{
    if (list.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += "    ";
        append_quoted(out, list[i]);
        out += i + 1 < list.size() ? ",\n" : "\n";
    }
    out += "  ]";
}

void append_candidates(std::string& out, Candidates const& candidates)
{
    if (candidates.empty()) {
        out += "{}";
        return;
    }
    out += "{\n";
    std::size_t written = 0;
    for (auto const& [word, count] : candidates) {
        out += "    ";
        append_quoted(out, word);
        out += ": ";
        append_count(out, count);
        out += ++written < candidates.size() ? ",\n" : "\n";
    }
    out += "  }";
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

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

// Writes `data` to a temporary file beside the learned-word file and renames it over that file, so no failure
// leaves a truncated file. A `previous` file that could not be read is kept first; if that fails, nothing is
// replaced.
void write_file(LearnedData const& data, FileState previous)
{
    auto const path = learned_data_path();
    auto const text = learned_data_text(data);
    auto temporary = path.string() + std::string(TEMPORARY_SUFFIX);
    int const fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    // The temporary file starts private; a file it replaces passes on its permissions.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    bool written = write_all(fd, text) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || (previous == FileState::Unreadable && !keep_unreadable_file(path))
        || ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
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
    Session() : m_file(load_file(learned_data_path())) { }

    [[nodiscard]] LearnedData& data() { return m_file.data; }
    void save() const { write_file(m_file.data, m_file.state); }

private:
    LoadedFile m_file;
};

// The argument of add_protected and add_manual, trimmed of White_Space at both ends.
std::string trimmed(std::string_view word) { return std::string(text::trim(word)); }

}

// ---- The store ----

std::filesystem::path learned_data_path()
{
    auto const folder = shell::profile_folder().value_or(std::filesystem::path { "." });
    return folder / LEARNED_FILE_NAME;
}

LearnedData load_learned_data() { return load_file(learned_data_path()).data; }

void save_learned_data(LearnedData const& data) { write_file(data, load_file(learned_data_path()).state); }

std::string learned_data_text(LearnedData const& data)
{
    std::string out = "{\n  \"candidates\": ";
    append_candidates(out, data.candidates);
    out += ",\n  \"active\": ";
    append_list(out, data.active);
    out += ",\n  \"protected\": ";
    append_list(out, data.protected_);
    out += ",\n  \"pending\": ";
    append_list(out, data.pending);
    out += ",\n  \"dismissed\": ";
    append_list(out, data.dismissed);
    out += "\n}";
    return out;
}

Pattern const& qm_pattern()
{
    static Pattern const pattern = [] {
        auto compiled = Pattern::compile(QM_PATTERN);
        if (!compiled) {
            std::fputs("QM_PATTERN compile failed\n", stderr);
            std::abort();
        }
        return std::move(compiled).value();
    }();
    return pattern;
}

// ---- Reading commands ----

std::vector<std::string> get_active_filters()
{
    auto const data = load_learned_data();
    auto const protected_words = lower_set(data.protected_);
    std::vector<std::string> filters;
    for (auto const& item : data.active) {
        if (!protected_words.contains(text::to_lower(item)))
            filters.push_back(item);
    }
    return filters;
}

std::vector<std::string> get_pending_filters() { return load_learned_data().pending; }

std::vector<std::string> get_dismissed() { return load_learned_data().dismissed; }

PatternMap all_patterns()
{
    auto const data = load_learned_data();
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

void record_confirmed(std::vector<std::string> const& tokens, bool auto_promote)
{
    Session session;
    auto& data = session.data();
    auto known = known_set(data);
    for (auto const& token : tokens) {
        count_up(data.candidates, token, 1);
        if (known.insert(text::to_lower(token)).second)
            promotion_list(data, auto_promote).push_back(token);
    }
    session.save();
}

std::vector<std::string> batch_scan(std::vector<std::string> const& filename_stems, bool auto_promote)
{
    auto const& quality_marker = qm_pattern();
    auto const release_group = compile_fixed_pattern(RELEASE_GROUP_PATTERN);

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

    Session session;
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

void confirm_promotion(std::string_view word)
{
    Session session;
    auto& data = session.data();
    auto const w = text::to_lower(word);
    remove_word(data.pending, w);
    if (!holds(data.active, w))
        data.active.emplace_back(word);
    session.save();
}

void reject_promotion(std::string_view word)
{
    Session session;
    auto& data = session.data();
    auto const w = text::to_lower(word);
    remove_word(data.pending, w);
    if (!holds(data.dismissed, w))
        data.dismissed.emplace_back(word);
    remove_word(data.candidates, w);
    session.save();
}

bool add_protected(std::string_view word)
{
    auto const t = trimmed(word);
    if (t.empty())
        return false;
    Session session;
    auto& data = session.data();
    auto const w = text::to_lower(t);
    if (holds(data.protected_, w))
        return false;
    data.protected_.push_back(t);
    remove_word(data.active, w);
    remove_word(data.pending, w);
    remove_word(data.candidates, w);
    session.save();
    return true;
}

void remove_protected(std::string_view word)
{
    Session session;
    remove_word(session.data().protected_, text::to_lower(word));
    session.save();
}

void undismiss(std::string_view word)
{
    Session session;
    auto& data = session.data();
    auto const w = text::to_lower(word);
    remove_word(data.dismissed, w);
    if (!holds(data.pending, w))
        data.pending.emplace_back(word);
    session.save();
}

bool add_manual(std::string_view word)
{
    auto const t = trimmed(word);
    if (t.empty())
        return false;
    Session session;
    auto& data = session.data();
    auto const w = text::to_lower(t);
    if (holds(data.active, w))
        return false;
    data.active.push_back(t);
    remove_word(data.protected_, w);
    remove_word(data.pending, w);
    data.candidates.try_emplace(t, 1);
    session.save();
    return true;
}

void remove_filter(std::string_view word)
{
    Session session;
    auto& data = session.data();
    auto const w = text::to_lower(word);
    remove_word(data.candidates, w);
    remove_word(data.active, w);
    remove_word(data.pending, w);
    session.save();
}

void toggle_active(std::string_view word)
{
    Session session;
    auto& data = session.data();
    auto const w = text::to_lower(word);
    if (holds(data.active, w))
        remove_word(data.active, w);
    else
        data.active.emplace_back(word);
    session.save();
}

}
