// Smart match: the correction, rule and model answers, against real SQLite files and the fake Ollama
// server through the real HTTP client.
#include "commands/command_table.h"
#include "commands/lib.h"
#include "fakes/fake_ollama.h"
#include "smart_match/corrections_store.h"
#include "smart_match/smart_match.h"
#include "support/command_call.h"
#include "support/scoped_variable.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

// These overloads sit in the types' namespace, where gtest finds them by argument-dependent lookup
// and prints failing values as JSON.
void PrintTo(Extracted const& extracted, std::ostream* out) { *out << json::to_json(extracted); }
void PrintTo(SmartMatchResult const& result, std::ostream* out) { *out << json::to_json(result); }

namespace {

using namespace std::chrono_literals;
using fakes::CannedReply;
using fakes::FakeOllama;
using fakes::FakeServer;
using testing::ScopedVariable;
using testing::TempFolder;

constexpr char MATRIX[] = "The.Matrix.1999.1080p.BluRay.x264";
// The rule answer for MATRIX; its confidence of 51 is low enough that, with the model allowed, the
// fake is asked.
SmartMatchResult const MATRIX_RULE_ANSWER { "The Matrix", "1999", 51, "regex" };

// The body of a generation request for `model`, with the stem as it stands in JSON text.
std::string generate_body(std::string const& model, std::string const& escaped_stem)
{
    return R"({"model":")" + model + R"(","prompt":"Extract movie title and year from this filename. Reply JSON only: )"
        + R"({\"title\":\"...\",\"year\":\"...\"}\nFilename: )" + escaped_stem + R"(","stream":false})";
}

// The paths the fake was asked for, in order.
std::vector<std::string> paths_asked(FakeServer const& server)
{
    // Method and target joined by a space, as in "GET /api/tags".
    std::vector<std::string> paths;
    for (auto const& request : server.requests())
        paths.push_back(request.method + " " + request.target);
    return paths;
}

// The three request sequences the tests expect: listing then generation, listing alone when the
// list fails, and no request at all.
std::vector<std::string> const LIST_AND_GENERATE { "GET /api/tags", "POST /api/generate" };
std::vector<std::string> const LIST_ONLY { "GET /api/tags" };
std::vector<std::string> const NOTHING {};

TEST(SmartMatchPrompt, IsTheFixedAsciiBeginning)
{
    // 105 bytes: the JSON template takes offsets 66 to 93 (28 bytes), and the 11 bytes from 94 are
    // the newline and "Filename: ", 94 + 11 = 105.
    EXPECT_EQ(SMART_MATCH_PROMPT.size(), 105u);
    EXPECT_EQ(SMART_MATCH_PROMPT.substr(66, 28), R"({"title":"...","year":"..."})");
    EXPECT_EQ(SMART_MATCH_PROMPT.substr(94), "\nFilename: ");
}

TEST(ChooseModel, PrefersTheFirstLlama32ElseTheFirst)
{
    struct Row {
        std::vector<std::string> names;
        std::optional<std::string> chosen;
    };
    // From the rows: the match is case-sensitive (Llama3.2:1b loses to llama3.2), a name that only
    // contains llama3.2 does not count (xllama3.2), an empty name is still chosen and an empty
    // list yields nullopt.
    Row const rows[] = {
        { { "alpha:7b", "llama3.2:1b", "llama3.2:3b" }, "llama3.2:1b" },
        { { "beta", "alpha:7b" }, "beta" },
        { { "Llama3.2:1b", "llama3.1:8b", "llama3.2" }, "llama3.2" },
        { { "Llama3.2:1b", "llama3.1:8b", "xllama3.2" }, "Llama3.2:1b" },
        { { "llama3.2x" }, "llama3.2x" },
        { { "" }, "" },
        { {}, std::nullopt },
    };
    for (auto const& row : rows) {
        std::vector<ModelEntry> models;
        for (auto const& name : row.names)
            models.push_back({ name });
        SCOPED_TRACE(json::to_json(models));
        auto const chosen = choose_model(models);
        // The choice is turned into an optional string so rows can state nullopt for no choice.
        EXPECT_EQ(chosen ? std::optional<std::string>(*chosen) : std::nullopt, row.chosen);
    }
}

TEST(ReadModelReply, TakesTheObjectBetweenTheFirstOpeningAndTheLastClosingBrace)
{
    struct Row {
        char const* name;
        std::string reply;
        std::optional<Extracted> extracted;
    };
    // From the rows: text around the braces is ignored and blanks inside values kept, a missing or
    // null year gives nullopt, other keys are skipped, while a number, a repeated key or anything
    // between the braces that is not one JSON object rejects the reply.
    Row const rows[] = {
        { "bare object", R"({"title":"Heat","year":"1995"})", Extracted { "Heat", "1995" } },
        { "explained around", "Sure! Here it is:\n{\"title\": \"Heat\", \"year\": \"1995\"}\nHope that helps.",
            Extracted { "Heat", "1995" } },
        { "blanks kept inside the values", R"({"title":"  Heat ","year":" 1995"})", Extracted { "  Heat ", " 1995" } },
        { "no year", R"({"title":"Heat"})", Extracted { "Heat", std::nullopt } },
        { "null year", R"({"title":"Heat","year":null})", Extracted { "Heat", std::nullopt } },
        { "other keys skipped", R"({"title":"Heat","year":"1995","director":{"name":"Mann"}})", Extracted { "Heat", "1995" } },
        { "escapes resolved", R"({"title":"Am\u00e9lie \"\u00c9\"","year":"2001"})", Extracted { "Amélie \"É\"", "2001" } },
        { "empty object", "{}", Extracted {} },
        { "year as a number", R"({"title":"Heat","year":1995})", std::nullopt },
        { "title as a number", R"({"title":1917})", std::nullopt },
        { "repeated key", R"({"title":"Heat","title":"Ronin"})", std::nullopt },
        { "two objects", R"({"title":"Heat"} {"title":"Ronin"})", std::nullopt },
        { "text with a brace after the object", R"({"title":"Heat"} (that is all})", std::nullopt },
        { "only closing brace before the opening one", "Sorry } I cannot {", std::nullopt },
        { "no braces", "Heat (1995)", std::nullopt },
        { "only an opening brace", "{\"title\":\"Heat\"", std::nullopt },
        { "empty reply", "", std::nullopt },
        { "not JSON inside", "{title: Heat}", std::nullopt },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read_model_reply(row.reply), row.extracted);
    }
}

// ---- smart_match_filename against the fake server ----

class SmartMatchTest : public ::testing::Test {
protected:
    // Every test starts with one installed model, so the list request succeeds unless a row
    // changes it.
    void SetUp() override { m_ollama.set_models({ "llama3.2:latest" }); }

    // Matches with this test's database path and the fake's URL; the model is allowed unless a row
    // says otherwise.
    [[nodiscard]] SmartMatchResult match(std::string_view stem, ModelUse use = ModelUse::Allowed) const
    {
        return smart_match_filename(stem, { db(), m_ollama.url(), use });
    }
    // A path under the temporary folder; nothing here creates it.
    [[nodiscard]] std::filesystem::path db() const { return m_data.root() / "tarnwick" / "corrections.db"; }

    TempFolder m_data { "tarnwick-smart-match" };
    FakeOllama m_ollama;
};

TEST_F(SmartMatchTest, AStoredCorrectionAnswersFirst)
{
    struct Row {
        std::string stem;
        std::uint64_t id;
        SmartMatchResult answer;
    };
    // A correction answers with confidence 99, an empty year and source correction_table:id; id 1
    // << 63 prints as 9223372036854775808, and an empty stem saved with id 0 is still found.
    Row const rows[] = {
        { MATRIX, 603, { "The Matrix 1999 1080p BluRay x264", "", 99, "correction_table:603" } },
        // Dots become spaces and White_Space is trimmed; nothing else is cleaned.
        { ".Heat_(1995).[x264].", 949, { "Heat_(1995) [x264]", "", 99, "correction_table:949" } },
        { "\u3000Ronin\u00a0.", 8195, { "Ronin", "", 99, "correction_table:8195" } },
        { "1917", std::uint64_t { 1 } << 63, { "1917", "", 99, "correction_table:9223372036854775808" } },
        { "", 0, { "", "", 99, "correction_table:0" } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.stem);
        // Each row saves first, then matches, and the correction wins before any rule or model.
        ASSERT_TRUE(save_correction(db(), row.stem, row.id).ok());
        EXPECT_EQ(match(row.stem), row.answer);
    }
    EXPECT_EQ(paths_asked(m_ollama), NOTHING);
}

TEST_F(SmartMatchTest, AConfidentRuleAnswerOrADisabledModelAsksNothing)
{
    struct Row {
        std::string stem;
        ModelUse use;
        SmartMatchResult answer;
    };
    // Both a confident rule answer and a disabled model end the match before any request; "1917"
    // gives only a year at confidence 30.
    Row const rows[] = {
        { "Heat", ModelUse::Allowed, { "Heat", "", 100, "regex" } },
        // 12 of 24 bytes kept: 65.
        { "Blade Runner 2049 (2017)", ModelUse::Allowed, { "Blade Runner", "2049", 65, "regex" } },
        // 9 of 20 bytes kept: 62, just above the threshold.
        { "Heat_Mann.1995.1080p", ModelUse::Allowed, { "Heat Mann", "1995", 62, "regex" } },
        { MATRIX, ModelUse::Disabled, MATRIX_RULE_ANSWER },
        { "1917", ModelUse::Disabled, { "", "1917", 30, "regex" } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.stem);
        EXPECT_EQ(match(row.stem, row.use), row.answer);
    }
    EXPECT_EQ(paths_asked(m_ollama), NOTHING);
}

TEST_F(SmartMatchTest, TheModelsAnswerReplacesAWeakRuleAnswer)
{
    struct Row {
        char const* name;
        std::string response;
        SmartMatchResult answer;
    };
    // Each row asks the model; a usable reply wins at 80 with the title and year as the text gave
    // them, blanks and mid-nineties included, while a missing, empty or null title or an
    // unreadable reply leaves MATRIX_RULE_ANSWER.
    Row const rows[] = {
        { "explained around", "Here you go:\n{\"title\": \"The Matrix\", \"year\": \"1999\"}\nEnjoy!",
            { "The Matrix", "1999", 80, "ollama" } },
        { "blanks kept", R"({"title":"  Heat ","year":" 1995"})", { "  Heat ", " 1995", 80, "ollama" } },
        { "no year", R"({"title":"Heat"})", { "Heat", "", 80, "ollama" } },
        { "year not a number", R"({"title":"Heat","year":"mid-nineties"})", { "Heat", "mid-nineties", 80, "ollama" } },
        { "year as a number", R"({"title":"Heat","year":1995})", MATRIX_RULE_ANSWER },
        { "empty title", R"({"title":"","year":"1995"})", MATRIX_RULE_ANSWER },
        { "null title", R"({"title":null,"year":"1995"})", MATRIX_RULE_ANSWER },
        { "no title", R"({"year":"1995"})", MATRIX_RULE_ANSWER },
        { "two objects", R"({"title":"Heat"} {"title":"Ronin"})", MATRIX_RULE_ANSWER },
        { "only closing brace first", "I am sorry } but I cannot {", MATRIX_RULE_ANSWER },
        { "no object", "The Matrix (1999)", MATRIX_RULE_ANSWER },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        m_ollama.clear();
        m_ollama.set_response(row.response);
        EXPECT_EQ(match(MATRIX), row.answer);
        // Both requests are made in every row, so falling back happens only after the generation
        // reply is read.
        EXPECT_EQ(paths_asked(m_ollama), LIST_AND_GENERATE);
    }
}

TEST_F(SmartMatchTest, TheRequestsAreTheExactBytes)
{
    struct Row {
        std::string stem;
        std::string escaped;
    };
    // The last row shows é written as raw UTF-8 and only the tab, quotes and backslash escaped.
    Row const rows[] = {
        { MATRIX, MATRIX },
        // The prompt then ends right after "Filename: ".
        { "", "" },
        // Escaped as JSON requires; the rest written as itself.
        { "Ré\t\"x\"\\.1999.1080p.BluRay.x264-GRP", R"(Ré\t\"x\"\\.1999.1080p.BluRay.x264-GRP)" },
    };
    // llama3.2:1b is second in the list, so the generation body must name it rather than the first
    // model.
    m_ollama.set_models({ "alpha:7b", "llama3.2:1b", "llama3.2:3b" });
    for (auto const& row : rows) {
        SCOPED_TRACE(row.stem);
        m_ollama.clear();
        (void)match(row.stem);
        auto const requests = m_ollama.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/api/tags");
        EXPECT_EQ(requests[0].body, "");
        EXPECT_EQ(requests[1].method, "POST");
        EXPECT_EQ(requests[1].target, "/api/generate");
        EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[1].body, generate_body("llama3.2:1b", row.escaped));
    }
}

TEST_F(SmartMatchTest, TheModelAskedIsTheFirstLlama32ElseTheFirst)
{
    struct Row {
        std::vector<std::string> models;
        std::string asked;
    };
    Row const rows[] = {
        { { "alpha:7b", "llama3.2:1b", "llama3.2:3b" }, "llama3.2:1b" },
        { { "beta", "alpha:7b" }, "beta" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.asked);
        m_ollama.clear();
        m_ollama.set_models(row.models);
        m_ollama.set_response(R"({"title":"The Matrix","year":"1999"})");
        // The same preference as choose_model, seen this time through the request body.
        EXPECT_EQ(match(MATRIX), (SmartMatchResult { "The Matrix", "1999", 80, "ollama" }));
        auto const requests = m_ollama.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].body, generate_body(row.asked, MATRIX));
    }
}

TEST_F(SmartMatchTest, AFailedRequestLeavesTheRuleAnswer)
{
    struct Row {
        char const* name;
        char const* path;
        std::optional<CannedReply> reply; // none: the request is never answered
        std::vector<std::string> asked;
    };
    // A failed list ends the match before generation (LIST_ONLY); among the generation failures,
    // an error object without response, a repeated key, plain text and streamed lines all leave
    // the rule answer.
    Row const rows[] = {
        { "list: no answer within 2 s", "/api/tags", std::nullopt, LIST_ONLY },
        { "list: plain-text page not found", "/api/tags", FakeOllama::page_not_found(), LIST_ONLY },
        { "list: no models installed", "/api/tags", CannedReply { 200, FakeOllama::TAGS_EMPTY }, LIST_ONLY },
        { "list: an entry without a name", "/api/tags", CannedReply { 200, FakeOllama::TAGS_ENTRY_WITHOUT_NAME }, LIST_ONLY },
        { "list: a number as a name", "/api/tags", CannedReply { 200, FakeOllama::TAGS_NUMBER_AS_NAME }, LIST_ONLY },
        { "list: models given twice", "/api/tags", CannedReply { 200, R"({"models":[{"name":"llama3.2"}],"models":[]})" }, LIST_ONLY },
        { "list: null as a name", "/api/tags", CannedReply { 200, R"({"models":[{"name":null}]})" }, LIST_ONLY },
        { "list: cut short", "/api/tags", CannedReply { 200, R"({"models":[{"name":"llama3.2")" }, LIST_ONLY },
        { "generation: no answer within 15 s", "/api/generate", std::nullopt, LIST_AND_GENERATE },
        { "generation: an error object", "/api/generate",
            CannedReply { 404, R"({"error":"model 'llama3.2:latest' not found"})" }, LIST_AND_GENERATE },
        { "generation: a response that is not text", "/api/generate", CannedReply { 200, R"({"response":{"title":"Heat"}})" },
            LIST_AND_GENERATE },
        { "generation: a null response", "/api/generate", CannedReply { 200, R"({"response":null})" }, LIST_AND_GENERATE },
        { "generation: response given twice", "/api/generate",
            CannedReply { 200, R"({"response":"{\"title\":\"Heat\"}","response":""})" }, LIST_AND_GENERATE },
        { "generation: plain text", "/api/generate", CannedReply { 500, "Internal Server Error", "text/plain" }, LIST_AND_GENERATE },
        { "generation: streamed lines", "/api/generate",
            CannedReply { 200, "{\"response\":\"{\",\"done\":false}\n{\"response\":\"}\",\"done\":true}\n" }, LIST_AND_GENERATE },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        m_ollama.clear();
        // Each row either gives its path a canned reply or stalls it, after clearing the fake.
        if (row.reply)
            m_ollama.answer(row.path, *row.reply);
        else
            m_ollama.stall(row.path);
        EXPECT_EQ(match(MATRIX), MATRIX_RULE_ANSWER);
        EXPECT_EQ(paths_asked(m_ollama), row.asked);
    }
}

TEST_F(SmartMatchTest, AReadableReplyCountsWhateverItsStatus)
{
    // Status 500 but a readable response member holding an object with a title: the model's answer
    // wins with an empty year.
    m_ollama.answer("/api/generate", { 500, R"({"error":"busy","response":"{\"title\":\"The Matrix\"}"})" });
    EXPECT_EQ(match(MATRIX), (SmartMatchResult { "The Matrix", "", 80, "ollama" }));
}

TEST_F(SmartMatchTest, WithTheServerUnreachableTheRuleAnswerStands)
{
    FakeOllama gone;
    // The URL is taken before stop(), so base points at a port where nothing listens, and both
    // stems keep their rule answers, 1917 at 30.
    std::string const base = gone.url();
    gone.stop();
    EXPECT_EQ(smart_match_filename("1917", { db(), base, ModelUse::Allowed }), (SmartMatchResult { "", "1917", 30, "regex" }));
    EXPECT_EQ(smart_match_filename(MATRIX, { db(), base, ModelUse::Allowed }), MATRIX_RULE_ANSWER);
}

TEST_F(SmartMatchTest, TheRequestsNeverGoThroughAProxy)
{
    // 0.0.0.0 reaches the fake on this machine but is no loopback name, so only the client's own
    // refusal of proxies keeps these requests from the proxy.
    FakeServer proxy;
    // Both proxy variables point at a second fake server; its request count of zero shows nothing
    // reached it.
    ScopedVariable const http_proxy { "http_proxy", proxy.url() };
    ScopedVariable const all_proxy { "ALL_PROXY", proxy.url() };
    m_ollama.set_response(R"({"title":"The Matrix","year":"1999"})");
    // Built from the fake's own port, so only the host differs from m_ollama.url().
    std::string const base = "http://0.0.0.0:" + std::to_string(m_ollama.port());
    EXPECT_EQ(smart_match_filename(MATRIX, { db(), base, ModelUse::Allowed }), (SmartMatchResult { "The Matrix", "1999", 80, "ollama" }));
    EXPECT_EQ(paths_asked(m_ollama), LIST_AND_GENERATE);
    EXPECT_EQ(proxy.request_count(), 0u);
}

// ---- The commands ----

class SmartMatchCommandTest : public ::testing::Test {
protected:
    // Every command test starts with a fake holding one model and replying The Matrix 1999, and
    // the ollama-base override points the app at it.
    void SetUp() override
    {
        m_ollama.set_models({ "llama3.2:latest" });
        m_ollama.set_response(R"({"title":"The Matrix","year":"1999"})");
        m_app.set_overrides({ { "ollama-base", m_ollama.url() } });
    }

    // One call through the dispatcher; a synchronous command answers before handle_invoke returns.
    testing::Reply invoke(std::string command, std::string arguments)
    {
        auto box = std::make_shared<testing::ReplyBox>();
        EXPECT_TRUE(handle_invoke(testing::make_request(std::move(command), testing::json_payload(std::move(arguments)), m_app, box)));
        // Exactly one reply is expected; wait(0ms) only collects it, and an empty Reply stands in
        // when there is none.
        EXPECT_EQ(box->count(), 1);
        return box->wait(0ms).value_or(testing::Reply {});
    }

    // Under the temporary home's data/tarnwick folder.
    [[nodiscard]] std::filesystem::path corrections_db() const { return m_home.root() / "data" / "tarnwick" / "corrections.db"; }

    testing::TemporaryHome m_home;
    testing::TestApp m_app;
    FakeOllama m_ollama;
    // Held at nullopt for the whole test, so a value in the surrounding environment cannot disable
    // the model; TheDisableVariableIsReadAtEveryCall sets it per row over this.
    ScopedVariable m_enabled { DISABLE_MODEL_VARIABLE, std::nullopt };
};

TEST_F(SmartMatchCommandTest, ASavedCorrectionIsTheNextAnswer)
{
    auto const before = invoke("smart_match_filename", R"({"stem":"The.Matrix.1999.1080p.BluRay.x264"})");
    EXPECT_TRUE(before.ok);
    // Before any correction the model answers at 80, on the calling thread.
    EXPECT_EQ(before.json, R"({"title":"The Matrix","year":"1999","confidence":80,"source":"ollama"})");
    EXPECT_EQ(before.thread, std::this_thread::get_id());

    EXPECT_EQ(invoke("save_correction", R"({"rawStem":"The.Matrix.1999.1080p.BluRay.x264","tmdbId":603})").json, "null");
    m_ollama.clear();
    auto const after = invoke("smart_match_filename", R"({"stem":"The.Matrix.1999.1080p.BluRay.x264"})");
    // After save_correction replies null, the same stem comes from the correction table at 99,
    // with no request to the fake.
    EXPECT_EQ(after.json, R"({"title":"The Matrix 1999 1080p BluRay x264","year":"","confidence":99,"source":"correction_table:603"})");
    EXPECT_EQ(after.thread, std::this_thread::get_id());
    EXPECT_EQ(paths_asked(m_ollama), NOTHING);
    EXPECT_TRUE(std::filesystem::is_regular_file(corrections_db()));

    // Another case or a trailing blank is another stem.
    for (auto const* stem : { "the.matrix.1999.1080p.bluray.x264", "The.Matrix.1999.1080p.BluRay.x264 " }) {
        SCOPED_TRACE(stem);
        auto const other = invoke("smart_match_filename", std::string(R"({"stem":")") + stem + "\"}");
        EXPECT_TRUE(other.json.ends_with(R"("source":"ollama"})")) << other.json;
    }
}

TEST_F(SmartMatchCommandTest, TheDisableVariableIsReadAtEveryCall)
{
    struct Row {
        std::optional<std::string> value;
        std::vector<std::string> asked;
    };
    // Any value, even empty or "0", disables the model and only an unset variable allows it; the
    // last row unsets it again to show the value is read at each call.
    Row const rows[] = {
        { std::nullopt, LIST_AND_GENERATE },
        { "", NOTHING },
        { "0", NOTHING },
        { "1", NOTHING },
        { std::nullopt, LIST_AND_GENERATE },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.value.value_or("(unset)"));
        m_ollama.clear();
        ScopedVariable const disabled { DISABLE_MODEL_VARIABLE, row.value };
        auto const reply = invoke("smart_match_filename", R"({"stem":"1917"})");
        EXPECT_TRUE(reply.ok);
        // The rule answer for 1917 must appear exactly when no request is expected.
        EXPECT_EQ(reply.json == R"({"title":"","year":"1917","confidence":30,"source":"regex"})", row.asked.empty()) << reply.json;
        EXPECT_EQ(paths_asked(m_ollama), row.asked);
    }
}

TEST_F(SmartMatchCommandTest, LearnedFilterWordsAreNotApplied)
{
    // With the server stopped only the rules answer; the word Matrix added through add_manual
    // still stands in the title at 51.
    m_ollama.stop();
    EXPECT_EQ(invoke("add_manual", R"({"word":"Matrix"})").json, "true");
    EXPECT_EQ(invoke("smart_match_filename", R"({"stem":"The.Matrix.1999.1080p.BluRay.x264"})").json,
        R"({"title":"The Matrix","year":"1999","confidence":51,"source":"regex"})");
}

TEST_F(SmartMatchCommandTest, SaveCorrectionStoresUnderTheLocalDataFolder)
{
    // The unknown member extra is ignored.
    auto const reply = invoke("save_correction", R"({"rawStem":"Heat.1995.1080p","tmdbId":949,"extra":true})");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, "null");
    EXPECT_EQ(reply.thread, std::this_thread::get_id());
    EXPECT_EQ(lookup_correction(corrections_db(), "Heat.1995.1080p"), 949u);

    // 18446744073709551615 is 2^64 − 1, the largest u64, and is read back whole.
    EXPECT_TRUE(invoke("save_correction", R"({"rawStem":"x","tmdbId":18446744073709551615})").ok);
    EXPECT_EQ(lookup_correction(corrections_db(), "x"), std::numeric_limits<std::uint64_t>::max());
}

TEST_F(SmartMatchCommandTest, ArgumentErrorsReachNeitherTheStoreNorTheModel)
{
    struct Row {
        std::string command;
        std::string arguments;
        std::string rejection;
    };
    std::string const stem = "invalid args `stem` for command `smart_match_filename`: ";
    std::string const raw_stem = "invalid args `rawStem` for command `save_correction`: ";
    std::string const id = "invalid args `tmdbId` for command `save_correction`: ";
    // Key names are case-sensitive (Stem fails), and tmdbId refuses -1, 1.5, "603" and
    // 18446744073709551616, one past the u64 maximum, which is read as the floating-point
    // 1.8446744073709552e19.
    Row const rows[] = {
        { "smart_match_filename", "{}", stem + "command smart_match_filename missing required key stem" },
        { "smart_match_filename", R"({"Stem":"Heat"})", stem + "command smart_match_filename missing required key stem" },
        { "smart_match_filename", R"({"stem":null})", stem + "invalid type: null, expected a string" },
        { "smart_match_filename", R"({"stem":1917})", stem + "invalid type: integer `1917`, expected a string" },
        { "save_correction", R"({"rawStem":"Heat","tmdbId":-1})", id + "invalid value: integer `-1`, expected u64" },
        { "save_correction", R"({"rawStem":"Heat","tmdbId":1.5})", id + "invalid type: floating point `1.5`, expected u64" },
        { "save_correction", R"({"rawStem":"Heat","tmdbId":"603"})", id + "invalid type: string \"603\", expected u64" },
        { "save_correction", R"({"rawStem":"Heat","tmdbId":18446744073709551616})",
            id + "invalid type: floating point `1.8446744073709552e19`, expected u64" },
        { "save_correction", R"({"rawStem":"Heat"})", id + "command save_correction missing required key tmdbId" },
        { "save_correction", R"({"tmdbId":603})", raw_stem + "command save_correction missing required key rawStem" },
        { "save_correction", R"({"rawStem":null,"tmdbId":603})", raw_stem + "invalid type: null, expected a string" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.command + " " + row.arguments);
        auto const reply = invoke(row.command, row.arguments);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json, testing::rejection(row.rejection));
    }
    // Rejected arguments make no request and never create the database folder.
    EXPECT_EQ(paths_asked(m_ollama), NOTHING);
    EXPECT_FALSE(std::filesystem::exists(corrections_db().parent_path()));
}

TEST_F(SmartMatchCommandTest, SaveCorrectionRejectsWithTheDatabaseError)
{
    std::filesystem::create_directories(corrections_db().parent_path());
    // Plain text where the SQLite file should be; save_correction rejects with SQLite's message
    // and leaves the text unchanged.
    std::ofstream(corrections_db()) << "not a database at all";
    auto const reply = invoke("save_correction", R"({"rawStem":"Heat","tmdbId":949})");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, testing::rejection("file is not a database"));
    std::string contents;
    std::getline(std::ifstream(corrections_db()), contents);
    EXPECT_EQ(contents, "not a database at all");
}

}

}
