// Smart match: the model choice and the reading of the model's reply.
#include "smart_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

void PrintTo(Extracted const& extracted, std::ostream* out) { *out << json::to_json(extracted); }

namespace {

TEST(SmartMatchPrompt, IsTheFixedAsciiBeginning)
{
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

}

}
