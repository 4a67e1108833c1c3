// Client of the local Ollama server: the list of installed models and one non-streaming generation.
//
// Neither request reports an error: each gives its result or nothing, and the caller falls back. Both run
// on the I/O loop while the calling thread waits, for at most their time limit; nothing is kept from one
// request to the next.
#pragma once

#include "support/record.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

inline constexpr long OLLAMA_LIST_TIMEOUT_MS = 2000;
inline constexpr long OLLAMA_GENERATE_TIMEOUT_MS = 15000;

struct ModelEntry {
    std::string name;
};

constexpr auto describe(json::Tag<ModelEntry>)
{
    return json::record("ModelEntry", json::field("name", &ModelEntry::name));
}

struct TagsResponse {
    std::vector<ModelEntry> models;
};

constexpr auto describe(json::Tag<TagsResponse>)
{
    return json::record("TagsResponse", json::field("models", &TagsResponse::models));
}

struct GenerateRequest {
    std::string model;
    std::string prompt;
    bool stream { false };
};

constexpr auto describe(json::Tag<GenerateRequest>)
{
    return json::record("GenerateRequest",
        json::field("model", &GenerateRequest::model),
        json::field("prompt", &GenerateRequest::prompt),
        json::field("stream", &GenerateRequest::stream));
}

struct GenerateResponse {
    std::string response;
};

constexpr auto describe(json::Tag<GenerateResponse>)
{
    return json::record("GenerateResponse", json::field("response", &GenerateResponse::response));
}

// The installed models, in the server's order (an empty list is an answer), from GET {base}/api/tags
// within OLLAMA_LIST_TIMEOUT_MS; nothing when the request fails or the reply is not a TagsResponse,
// whatever its status.
[[nodiscard]] std::optional<std::vector<ModelEntry>> ollama_list_models(std::string_view base);

// The model's whole reply, as sent, from POST {base}/api/generate (no streaming) within
// OLLAMA_GENERATE_TIMEOUT_MS; nothing when the request fails or the reply is not a GenerateResponse.
[[nodiscard]] std::optional<std::string> ollama_generate(std::string_view base, std::string_view model, std::string_view prompt);

}
