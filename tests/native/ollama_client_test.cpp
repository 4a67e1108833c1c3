// The Ollama client through the real HTTP client against the fake server.
#include "fakes/fake_ollama.h"
#include "smart_match/ollama_client.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

namespace {

using fakes::CannedReply;
using fakes::FakeOllama;
using Names = std::vector<std::string>;

// Keeps only the names of the listed models so that rows can compare plain lists; a missing list
// stays nullopt, which keeps "no answer" apart from "an empty list" in the expectations below.
std::optional<Names> names_of(std::optional<std::vector<ModelEntry>> const& models)
{
    if (!models)
        return std::nullopt;
    Names names;
    for (auto const& model : *models)
        names.push_back(model.name);
    return names;
}

TEST(OllamaListModels, ReadsTheListInTheServersOrder)
{
    FakeOllama ollama;
    // The fake's entries carry every member the server sends; only "name" is read.
    ollama.set_models({ "llama3.2:latest", "alpha:7b", "llama3.2:1b" });
    // The expected names are in exactly the order given to set_models, not sorted, so the client
    // must keep the order in which the server lists them.
    EXPECT_EQ(names_of(ollama_list_models(ollama.url())), (Names { "llama3.2:latest", "alpha:7b", "llama3.2:1b" }));

    struct Row {
        char const* name;
        CannedReply reply;
        std::optional<Names> names;
    };
    // The rows show that the status code is not checked, since 503 still gives "beta". A single
    // bad entry, a duplicated member, trailing text, an empty body or bytes that are not UTF-8
    // discard the whole list, not just that entry.
    Row const rows[] = {
        { "no models: an empty list, not nothing", { 200, FakeOllama::TAGS_EMPTY }, Names {} },
        { "any status", { 503, R"({"models":[{"name":"beta"}]})" }, Names { "beta" } },
        { "array forms", { 200, R"([[["beta"],{"name":"gamma"}]])" }, Names { "beta", "gamma" } },
        { "blanks around", { 200, " \t\r\n{\"models\":[]}\n" }, Names {} },
        { "plain-text page not found", FakeOllama::page_not_found(), std::nullopt },
        { "entry without a name", { 200, FakeOllama::TAGS_ENTRY_WITHOUT_NAME }, std::nullopt },
        { "number as a name", { 200, FakeOllama::TAGS_NUMBER_AS_NAME }, std::nullopt },
        { "name given twice", { 200, R"({"models":[{"name":"a","name":"b"}]})" }, std::nullopt },
        { "models not a list", { 200, R"({"models":{"name":"a"}})" }, std::nullopt },
        { "no models member", { 200, R"({"error":"unavailable"})" }, std::nullopt },
        { "text after the value", { 200, R"({"models":[]} {})" }, std::nullopt },
        { "empty body", { 200, "" }, std::nullopt },
        { "not UTF-8", { 200, "{\"models\":[{\"name\":\"\xFF\"}]}" }, std::nullopt },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Each pass installs the row's canned reply for /api/tags before the call, so the fake
        // answers that request with it.
        ollama.answer("/api/tags", row.reply);
        EXPECT_EQ(names_of(ollama_list_models(ollama.url())), row.names);
    }
}

TEST(OllamaListModels, GivesNothingWhenTheServerDoesNotAnswer)
{
    FakeOllama gone;
    // The URL is copied before stop(), so the request goes to an address where the fake no longer
    // listens.
    std::string const refused = gone.url();
    gone.stop();
    EXPECT_EQ(ollama_list_models(refused), std::nullopt);

    FakeOllama silent;
    // A stalled reply and a closed connection both end in nullopt, just as a refused connection
    // does, so the call returns rather than waiting forever.
    silent.stall("/api/tags");
    EXPECT_EQ(ollama_list_models(silent.url()), std::nullopt);
    FakeOllama closing;
    closing.close("/api/tags");
    EXPECT_EQ(ollama_list_models(closing.url()), std::nullopt);
}

TEST(OllamaGenerate, GivesTheResponseAsSent)
{
    FakeOllama ollama;
    ollama.set_models({ "llama3.2:1b" });
    // The leading blanks and trailing newline must come back unchanged: the response text is
    // handed over without trimming or parsing.
    ollama.set_response("  {\"title\": \"Heat\"}\n");
    EXPECT_EQ(ollama_generate(ollama.url(), "llama3.2:1b", "Filename: Heat"), "  {\"title\": \"Heat\"}\n");

    // The fake records one request, so generate sends a single POST and nothing else.
    auto const requests = ollama.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/generate");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The body is compared byte for byte, so it must stay compact JSON with the members in the
    // order model, prompt, stream, and with stream false.
    EXPECT_EQ(requests[0].body, R"({"model":"llama3.2:1b","prompt":"Filename: Heat","stream":false})");

    struct Row {
        char const* name;
        CannedReply reply;
        std::optional<std::string> response;
    };
    // Only a string "response" member counts, whatever the status: a missing, null or duplicated
    // one, or a body that is not JSON, gives nullopt.
    Row const rows[] = {
        { "any status", { 404, R"({"response":"x","error":"odd"})" }, "x" },
        { "without a response", { 404, R"({"error":"model 'llama3.2:1b' not found"})" }, std::nullopt },
        { "null response", { 200, R"({"response":null})" }, std::nullopt },
        { "response given twice", { 200, R"({"response":"a","response":"b"})" }, std::nullopt },
        { "plain text", { 500, "Internal Server Error", "text/plain" }, std::nullopt },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        ollama.answer("/api/generate", row.reply);
        EXPECT_EQ(ollama_generate(ollama.url(), "llama3.2:1b", "p"), row.response);
    }

    FakeOllama closing;
    closing.close("/api/generate");
    // A connection the fake closes during generate gives nullopt, as it does for the model list.
    EXPECT_EQ(ollama_generate(closing.url(), "llama3.2:latest", "p"), std::nullopt);
}

}

}
