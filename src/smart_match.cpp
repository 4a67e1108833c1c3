#include "smart_match.h"

namespace tarnwick {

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
