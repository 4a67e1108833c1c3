// FakeOllama: a local language-model server's HTTP interface on loopback.
//
//     FakeOllama ollama;                                    // lists "llama3.2:latest"
//     ollama.set_models({ "alpha:7b", "llama3.2:1b" });
//     ollama.set_response(R"({"title": "Heat", "year": "1995"})");
//     … ollama.requests().back().body, .header("Content-Type") …
//     ollama.answer("/api/tags", { 200, FakeOllama::TAGS_NUMBER_AS_NAME });
//     ollama.stall("/api/generate");
//
// Routes, answered as the server does:
//   GET  /               200 "Ollama is running"
//   GET  /api/tags       {"models": [...]} with every member the server sends, one entry per model name
//   POST /api/generate   {"model", "prompt", "stream": false} → 200 {"model", "created_at", "response",
//                        "done": true, "done_reason", "context", durations…}; an empty body, JSON that
//                        does not parse or a missing or empty model: 400 {"error"}; a model that is not
//                        listed: 404 {"error": "model 'x' not found"}
//   anything else        404 "404 page not found" as plain text
#pragma once

#include "fakes/fake_server.h"

namespace tarnwick::fakes {

class FakeOllama : public FakeServer {
public:
    // Replies to script /api/tags with.
    static constexpr char const* TAGS_EMPTY = R"({"models":[]})";
    static constexpr char const* TAGS_ENTRY_WITHOUT_NAME = R"({"models":[{"model":"llama3.2:latest","size":2019393189}]})";
    static constexpr char const* TAGS_NUMBER_AS_NAME = R"({"models":[{"name":3,"model":"llama3.2:latest"}]})";

    FakeOllama();
    ~FakeOllama() override;

    void set_models(std::vector<std::string> names);
    // The "response" text of every generation, sent as it is.
    void set_response(std::string text);
    // The server's plain-text answer to a path it does not know.
    [[nodiscard]] static CannedReply page_not_found();

protected:
    void serve(httplib::Request const& request, httplib::Response& response) override;

private:
    void generate(httplib::Request const& request, httplib::Response& response) const;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_models { "llama3.2:latest" };
    std::string m_response;
};

}
