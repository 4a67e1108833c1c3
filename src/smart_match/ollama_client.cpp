#include "smart_match/ollama_client.h"

#include "support/http_client.h"

#include <chrono>

namespace tarnwick {

namespace {

// Each request gets a client of its own. None goes through a proxy: the prompt holds the user's file name,
// and the server is the user's own.
std::optional<http::HttpClient> new_client()
{
    auto client = http::HttpClient::create(http::ProxyUse::Never);
    if (!client)
        return std::nullopt;
    return std::move(client).value();
}

template<typename Record>
std::optional<Record> read_reply(base::Result<http::Reply> const& reply)
{
    // The status is not looked at: a body of the right shape is an answer, whatever it came with.
    if (!reply)
        return std::nullopt;
    auto record = json::read_text<Record>(reply.value().body, { json::Duplicates::Refuse });
    if (!record)
        return std::nullopt;
    return std::move(record).value();
}

}

std::optional<std::vector<ModelEntry>> ollama_list_models(std::string_view base)
{
    auto client = new_client();
    if (!client)
        return std::nullopt;
    auto const reply = wait(client->get_async(std::string(base) + "/api/tags", {}, { std::chrono::milliseconds(OLLAMA_LIST_TIMEOUT_MS) }));
    auto tags = read_reply<TagsResponse>(reply);
    if (!tags)
        return std::nullopt;
    return std::move(tags->models);
}

std::optional<std::string> ollama_generate(std::string_view base, std::string_view model, std::string_view prompt)
{
    auto client = new_client();
    if (!client)
        return std::nullopt;
    http::Body body { "application/json", json::to_json(GenerateRequest { std::string(model), std::string(prompt), false }) };
    auto const reply = wait(client->post_async(std::string(base) + "/api/generate", std::move(body),
        { std::chrono::milliseconds(OLLAMA_GENERATE_TIMEOUT_MS) }));
    auto generated = read_reply<GenerateResponse>(reply);
    if (!generated)
        return std::nullopt;
    return std::move(generated->response);
}

}
