// Smart match: one raw file stem resolved into a title and a year. A correction stored for exactly that
// stem answers first; otherwise the cleaning rules answer, and when their answer is weak the local language
// model is asked, whose usable reply replaces it. Every failure falls back to the next way; none is reported.
#pragma once

#include "smart_match/ollama_client.h"
#include "support/record.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct SmartMatchResult {
    std::string title;
    // The year as text, or "" when unknown.
    std::string year;
    std::uint8_t confidence { 0 };
    // "correction_table:{id}", "regex" or "ollama".
    std::string source;

    bool operator==(SmartMatchResult const&) const = default;
};

constexpr auto describe(json::Tag<SmartMatchResult>)
{
    return json::record("SmartMatchResult",
        json::field("title", &SmartMatchResult::title),
        json::field("year", &SmartMatchResult::year),
        json::field("confidence", &SmartMatchResult::confidence),
        json::field("source", &SmartMatchResult::source));
}

// What the model's reply names; absent and null read alike.
struct Extracted {
    std::optional<std::string> title;
    std::optional<std::string> year;

    bool operator==(Extracted const&) const = default;
};

constexpr auto describe(json::Tag<Extracted>)
{
    return json::record("Extracted", json::field("title", &Extracted::title), json::field("year", &Extracted::year));
}

// The beginning of the prompt; the stem follows it as received.
inline constexpr std::string_view SMART_MATCH_PROMPT
    = "Extract movie title and year from this filename. Reply JSON only: {\"title\":\"...\",\"year\":\"...\"}\n"
      "Filename: ";

inline constexpr std::uint8_t CORRECTION_CONFIDENCE = 99;
inline constexpr std::uint8_t MODEL_CONFIDENCE = 80;
// The model is asked only for a rule answer below this confidence.
inline constexpr std::uint8_t MODEL_CONFIDENCE_THRESHOLD = 60;
inline constexpr std::string_view PREFERRED_MODEL_PREFIX = "llama3.2";
// Present with any value, the empty one included, it keeps the model from being asked.
inline constexpr char DISABLE_MODEL_VARIABLE[] = "TWK_DISABLE_OLLAMA";

enum class ModelUse {
    Allowed,
    Disabled,
};

// Whether DISABLE_MODEL_VARIABLE is set now.
[[nodiscard]] ModelUse model_use_from_environment();

// Where smart match looks.
struct SmartMatchSources {
    std::filesystem::path corrections_db;
    std::string ollama_base;
    ModelUse model_use { ModelUse::Allowed };
};

// Resolves `stem` (a file name without its last extension, uncleaned): the stored correction for exactly
// this stem, else the rule answer, which the model's answer replaces when the rule confidence is below
// MODEL_CONFIDENCE_THRESHOLD, the model is allowed and its reply names a title. Blocks the calling thread
// for the database and for each model request up to its time limit.
[[nodiscard]] SmartMatchResult smart_match_filename(std::string_view stem, SmartMatchSources const& sources);

// The model asked: the first whose name begins with PREFERRED_MODEL_PREFIX (bytes, case counts), else the
// first of all; nothing for an empty list.
[[nodiscard]] std::optional<std::string_view> choose_model(std::vector<ModelEntry> const& models);

// What the model's reply names: the text from its first "{" to its last "}", read as one Extracted (a
// repeated key, a value that is neither text nor null, or anything but blanks after the object refuse it).
// Nothing when the reply holds no such object.
[[nodiscard]] std::optional<Extracted> read_model_reply(std::string_view reply);

}
