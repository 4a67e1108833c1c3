/*
 * Resolves a file stem in three tiers: a stored correction, then the cleaning rules, then the
 * local model. smart_match_filename tries them in that order and returns the first answer it
 * accepts. The rule answer is computed whenever the correction lookup finds nothing. It is what
 * returns when the model is disabled, not needed or fails.
 */
#include "smart_match/smart_match.h"

#include "naming/title_cleaning.h"
#include "smart_match/corrections_store.h"
#include "smart_match/rule_confidence.h"
#include "support/text.h"

#include <algorithm>
#include <cstdlib>

namespace tarnwick {

namespace {

constexpr std::string_view CORRECTION_SOURCE_PREFIX = "correction_table:";

// A stored correction names no title, so the stem itself stands in, with its dots as spaces.
SmartMatchResult correction_answer(std::string_view stem, std::uint64_t id)
{
    // Example: stem "Heat.1995" with id 949 gives title "Heat 1995", year "", confidence 99 and
    // source "correction_table:949"; the trim drops the spaces left by leading or trailing dots.
    std::string spaced(stem);
    std::replace(spaced.begin(), spaced.end(), '.', ' ');
    return { std::string(text::trim(spaced)), "", CORRECTION_CONFIDENCE,
        std::string(CORRECTION_SOURCE_PREFIX) + std::to_string(id) };
}

SmartMatchResult rule_answer(std::string_view stem)
{
    auto title = clean_stem(stem, LearnedWords {});
    // Example: a 13-byte title from a 20-byte stem gives 75, which is kept; 4 of 10 bytes give 58,
    // below MODEL_CONFIDENCE_THRESHOLD, so the model is asked.
    auto const confidence = rule_confidence(title.size(), stem.size());
    // The year is taken from the raw stem, not from the cleaned title.
    return { std::move(title), detect_year(stem).value_or(""), confidence, "regex" };
}

std::optional<SmartMatchResult> model_answer(std::string_view stem, std::string const& ollama_base)
{
    auto const models = ollama_list_models(ollama_base);
    if (!models)
        return std::nullopt;
    // model views into models, which stays alive in this scope through the generate call.
    auto const model = choose_model(*models);
    if (!model)
        return std::nullopt;
    auto const reply = ollama_generate(ollama_base, *model, std::string(SMART_MATCH_PROMPT) + std::string(stem));
    if (!reply)
        return std::nullopt;
    auto extracted = read_model_reply(*reply);
    // A reply with no title or an empty one is no answer; a missing year becomes "".
    if (!extracted || !extracted->title || extracted->title->empty())
        return std::nullopt;
    return SmartMatchResult { std::move(*extracted->title), extracted->year.value_or(""), MODEL_CONFIDENCE, "ollama" };
}

}

ModelUse model_use_from_environment()
{
    return std::getenv(DISABLE_MODEL_VARIABLE) ? ModelUse::Disabled : ModelUse::Allowed;
}

SmartMatchResult smart_match_filename(std::string_view stem, SmartMatchSources const& sources)
{
    // lookup_correction opens the database anew on each call.
    if (auto const id = lookup_correction(sources.corrections_db, stem))
        return correction_answer(stem, *id);
    auto rule = rule_answer(stem);
    if (rule.confidence >= MODEL_CONFIDENCE_THRESHOLD || sources.model_use == ModelUse::Disabled)
        return rule;
    if (auto model = model_answer(stem, sources.ollama_base))
        return std::move(*model);
    return rule;
}

std::optional<std::string_view> choose_model(std::vector<ModelEntry> const& models)
{
    if (models.empty())
        return std::nullopt;
    for (auto const& model : models) {
        if (model.name.starts_with(PREFERRED_MODEL_PREFIX))
            return model.name;
    }
    return models.front().name;
}

std::optional<Extracted> read_model_reply(std::string_view reply)
{
    // Blanks around the reply cannot hold a brace, so the object is taken from the reply as it came.
    auto const first = reply.find('{');
    auto const last = reply.rfind('}');
    if (first == std::string_view::npos || last == std::string_view::npos || last < first)
        return std::nullopt;
    auto extracted = json::read_text<Extracted>(reply.substr(first, last - first + 1), { json::Duplicates::Refuse });
    if (!extracted)
        return std::nullopt;
    return std::move(extracted).value();
}

}
