/*
 * Answers the language-model server's routes from state that tests change while server threads
 * read it. serve picks the route by method and path, turning each name in m_models into a full
 * model entry for the tag list and handing generation to generate, which checks the body before it
 * copies the canned response text. m_models and m_response are read and written only under
 * m_mutex. FakeServer::handle reaches serve only for requests that no script answers, stalls or
 * closes first.
 */
#include "fakes/fake_ollama.h"

#include <algorithm>

namespace tarnwick::fakes {

namespace {

using Ordered = nlohmann::ordered_json;

// Every JSON reply, errors included, carries this one content type.
constexpr char const* OLLAMA_JSON = "application/json; charset=utf-8";

// Only "name" and "model" vary, both set to the given name; size, digest and details are the same
// fixed values for every listed model.
Ordered model_entry(std::string const& name)
{
    return Ordered {
        { "name", name }, { "model", name }, { "modified_at", "2024-09-25T14:18:27.512345678+02:00" },
        { "size", 2019393189 }, { "digest", "a80c4f17acd55265feec403c7aef86be0c25983ab279d83f3bcd3abbcb5b8b72" },
        { "details", { { "parent_model", "" }, { "format", "gguf" }, { "family", "llama" }, { "families", { "llama" } },
                         { "parameter_size", "3.2B" }, { "quantization_level", "Q4_K_M" } } },
    };
}

// Errors take the shape {"error": message} with the given status, so a client reads them the same
// way for 400 and 404.
void send_error(httplib::Response& response, int status, std::string const& message)
{
    response.status = status;
    response.set_content(Ordered { { "error", message } }.dump(), OLLAMA_JSON);
}

}

FakeOllama::FakeOllama() = default;

// Stopping here, before the members are destroyed, keeps a server thread from calling serve or
// generate on an m_mutex or m_models that no longer exists.
FakeOllama::~FakeOllama() { stop(); }

void FakeOllama::set_models(std::vector<std::string> names)
{
    std::lock_guard lock { m_mutex };
    m_models = std::move(names);
}

void FakeOllama::set_response(std::string text)
{
    std::lock_guard lock { m_mutex };
    m_response = std::move(text);
}

CannedReply FakeOllama::page_not_found() { return { 404, "404 page not found", "text/plain" }; }

void FakeOllama::serve(httplib::Request const& request, httplib::Response& response)
{
    if (request.method == "GET" && request.path == "/") {
        response.set_content("Ollama is running", "text/plain; charset=utf-8");
        return;
    }
    if (request.method == "GET" && request.path == "/api/tags") {
        // Starting from array() makes an empty model list dump as [] instead of null.
        Ordered models = Ordered::array();
        {
            // The lock is held only while the names are copied out, not while the reply is
            // written.
            std::lock_guard lock { m_mutex };
            for (auto const& name : m_models)
                models.push_back(model_entry(name));
        }
        response.set_content(Ordered { { "models", models } }.dump(), OLLAMA_JSON);
        return;
    }
    if (request.method == "POST" && request.path == "/api/generate") {
        generate(request, response);
        return;
    }
    CannedReply const missing = page_not_found();
    response.status = missing.status;
    response.set_content(missing.body, missing.content_type);
}

void FakeOllama::generate(httplib::Request const& request, httplib::Response& response) const
{
    if (request.body.empty()) {
        send_error(response, 400, "missing request body");
        return;
    }
    // With exceptions off, text that does not parse comes back as a discarded value instead of
    // throwing on a server thread.
    nlohmann::json const body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        // The message quotes only the body's first byte; for a body of "xyz" it reads "invalid
        // character 'x' …".
        send_error(response, 400, "invalid character '" + request.body.substr(0, 1) + "' looking for beginning of value");
        return;
    }
    auto const model = body.find("model");
    // A model member that is missing, is not a string or is an empty string all get the same 400.
    if (model == body.end() || !model->is_string() || model->get<std::string>().empty()) {
        send_error(response, 400, "invalid model name");
        return;
    }
    std::string const name = *model;
    std::string text;
    {
        std::lock_guard lock { m_mutex };
        // The lookup and the copy of m_response share one lock, so a reply never mixes a model
        // list and a response text from two different settings.
        if (std::find(m_models.begin(), m_models.end(), name) == m_models.end()) {
            send_error(response, 404, "model '" + name + "' not found");
            return;
        }
        text = m_response;
    }
    // The ordered type keeps the members in the written order; "done" is true because the whole
    // answer goes out as one reply.
    Ordered const reply {
        { "model", name }, { "created_at", "2024-09-25T12:31:05.123456789Z" }, { "response", text }, { "done", true },
        { "done_reason", "stop" }, { "context", { 128006, 9125, 128007 } }, { "total_duration", 5043500667 },
        { "load_duration", 5025959 }, { "prompt_eval_count", 26 }, { "prompt_eval_duration", 325953000 },
        { "eval_count", 290 }, { "eval_duration", 4709213000 },
    };
    response.set_content(reply.dump(), OLLAMA_JSON);
}

}
