// Learning engine: the learned-word file and the commands that move words between its lists.
//
// Every command takes the file's path and sees the file as it is on disk: the last file parsed is kept only while
// its inode, size and modification and change times stay the same. Every command that changes the state writes
// the whole file back before it returns. Words are compared by their full Unicode lower-case form.
#pragma once

#include "support/pattern.h"
#include "support/record.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnwick {

// Everything the engine has learned. Lists keep insertion order; nothing is enforced on load, so a word may
// stand in several lists, in several cases or more than once, and every command copes with that.
struct LearnedData {
    // Every word counted, keyed by its exact, case-sensitive text.
    std::unordered_map<std::string, std::uint32_t> candidates;
    // Filter words stripped from file names (minus the protected ones).
    std::vector<std::string> active;
    // Words that are never stripped. ("protected" itself is a C++ keyword.)
    std::vector<std::string> protected_;
    // Words found in file names, waiting for review.
    std::vector<std::string> pending;
    // Words rejected in review.
    std::vector<std::string> dismissed;

    bool operator==(LearnedData const&) const = default;
};

// The file's fields: each may be missing (it is then empty), and a key given twice makes the file unreadable.
constexpr auto describe(json::Tag<LearnedData>)
{
    return json::record("LearnedData",
        json::defaulted_field("candidates", &LearnedData::candidates),
        json::defaulted_field("active", &LearnedData::active),
        json::defaulted_field("protected", &LearnedData::protected_),
        json::defaulted_field("pending", &LearnedData::pending),
        json::defaulted_field("dismissed", &LearnedData::dismissed));
}

// The name the learned-word file has in its folder.
inline constexpr std::string_view LEARNED_FILE_NAME = ".tarnwick_learned.json";
// A file at the learned-word path that could not be read is kept under this name (then ".1", ".2", …) before
// the first write replaces it.
inline constexpr std::string_view UNREADABLE_SUFFIX = ".unreadable";
// A longer file is not read; it counts as unreadable.
inline constexpr std::size_t MAX_LEARNED_FILE_BYTES = 64 * 1024 * 1024;

// The learned-word file: LEARNED_FILE_NAME in the profile folder, or in "." when that folder is unknown.
[[nodiscard]] std::filesystem::path learned_data_path(std::optional<std::filesystem::path> const& profile_folder);

// The state in the file; a missing, unreadable or malformed file gives the empty state.
[[nodiscard]] LearnedData load_learned_data(std::filesystem::path const& file);

// Replaces the file with `data` (atomically); a failure is not reported and leaves the old file in place.
void save_learned_data(std::filesystem::path const& file, LearnedData const& data);

// The file's text for `data`: JSON indented by two spaces with the five keys in field order, no final line feed.
[[nodiscard]] std::string learned_data_text(LearnedData const& data);

// What all_patterns says about one word.
struct PatternEntry {
    std::uint32_t count { 0 };
    bool active { false };
    bool protected_ { false };
    bool pending { false };

    bool operator==(PatternEntry const&) const = default;
};

constexpr auto describe(json::Tag<PatternEntry>)
{
    return json::record("PatternEntry",
        json::field("count", &PatternEntry::count),
        json::field("active", &PatternEntry::active),
        json::field("protected", &PatternEntry::protected_),
        json::field("pending", &PatternEntry::pending));
}

using PatternMap = std::unordered_map<std::string, PatternEntry>;

// The words of `active` that are not protected in any case, in stored order.
[[nodiscard]] std::vector<std::string> get_active_filters(std::filesystem::path const& file);
[[nodiscard]] std::vector<std::string> get_pending_filters(std::filesystem::path const& file);
[[nodiscard]] std::vector<std::string> get_dismissed(std::filesystem::path const& file);
// The quality-marker pattern batch_scan requires in a stem; built on first use, then shared by every thread
// for the rest of the process.
[[nodiscard]] Pattern const& qm_pattern();

// Every known word with its count and flags.
[[nodiscard]] PatternMap all_patterns(std::filesystem::path const& file);

// Counts every token and files each one not yet known in any list: in `active` when `auto_promote` is set,
// else in `pending`.
void record_confirmed(std::filesystem::path const& file, std::vector<std::string> const& tokens, bool auto_promote);
// Learns the release-group suffixes of stems that carry a quality marker, filed as record_confirmed files
// tokens; returns the words newly learned.
[[nodiscard]] std::vector<std::string> batch_scan(std::filesystem::path const& file,
    std::vector<std::string> const& filename_stems, bool auto_promote);

void confirm_promotion(std::filesystem::path const& file, std::string_view word);
void reject_promotion(std::filesystem::path const& file, std::string_view word);
// Trims `word`; true when it was not yet protected and now is.
[[nodiscard]] bool add_protected(std::filesystem::path const& file, std::string_view word);
void remove_protected(std::filesystem::path const& file, std::string_view word);
void undismiss(std::filesystem::path const& file, std::string_view word);
// Trims `word`; true when it was not yet active and now is.
[[nodiscard]] bool add_manual(std::filesystem::path const& file, std::string_view word);
void remove_filter(std::filesystem::path const& file, std::string_view word);
void toggle_active(std::filesystem::path const& file, std::string_view word);

}
