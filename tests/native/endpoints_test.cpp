/*
 * Checks that a default Endpoints holds the built-in address of each service and that
 * endpoints_from_overrides replaces only the field named by each recognised key. Each case
 * compares all four fields against an Endpoints built from the defaults with at most one field
 * changed.
 */
#include "support/endpoints.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

TEST(Endpoints, DefaultToTheBuiltInAddresses)
{
    Endpoints const endpoints;
    EXPECT_EQ(endpoints.tmdb_api_base, "https://api.themoviedb.org/3");
    EXPECT_EQ(endpoints.tmdb_image_base, "https://image.tmdb.org/t/p");
    EXPECT_EQ(endpoints.ollama_base, "http://127.0.0.1:11434");
    EXPECT_EQ(endpoints.crash_report_dsn, CRASH_REPORT_DSN);
}

TEST(Endpoints, EachOverrideReplacesItsAddressWhole)
{
    struct Row {
        char const* name;
        std::map<std::string, std::string> overrides;
        Endpoints expected;
    };
    Endpoints const built_in;
    // Builds each row's expectation by copying the defaults and setting the one field given by the
    // member pointer, so every other field must stay at its built-in value.
    auto with = [&](auto member, std::string value) {
        Endpoints endpoints = built_in;
        endpoints.*member = std::move(value);
        return endpoints;
    };
    // An empty value still replaces its field, while unknown keys and the underscore spelling
    // "tmdb_api_base" change nothing.
    std::vector<Row> const rows = {
        { "none", {}, built_in },
        { "TMDB API", { { "tmdb-api-base", "http://127.0.0.1:4100/3" } }, with(&Endpoints::tmdb_api_base, "http://127.0.0.1:4100/3") },
        { "TMDB images", { { "tmdb-image-base", "http://127.0.0.1:4100/t/p" } }, with(&Endpoints::tmdb_image_base, "http://127.0.0.1:4100/t/p") },
        { "Ollama", { { "ollama-base", "http://127.0.0.1:4200" } }, with(&Endpoints::ollama_base, "http://127.0.0.1:4200") },
        { "Sentry", { { "sentry-dsn", "http://key@127.0.0.1:4300/42" } }, with(&Endpoints::crash_report_dsn, "http://key@127.0.0.1:4300/42") },
        { "an empty value", { { "ollama-base", "" } }, with(&Endpoints::ollama_base, "") },
        { "not an endpoint", { { "listen", "127.0.0.1:0" }, { "tmdb_api_base", "x" } }, built_in },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        Endpoints const endpoints = endpoints_from_overrides(row.overrides);
        // Each field is compared on its own, so a failure names the field that went wrong.
        EXPECT_EQ(endpoints.tmdb_api_base, row.expected.tmdb_api_base);
        EXPECT_EQ(endpoints.tmdb_image_base, row.expected.tmdb_image_base);
        EXPECT_EQ(endpoints.ollama_base, row.expected.ollama_base);
        EXPECT_EQ(endpoints.crash_report_dsn, row.expected.crash_report_dsn);
    }
    // All four keys at once: the joined result "abcd" shows that each value reached its own field
    // and that no two were swapped.
    Endpoints const all = endpoints_from_overrides({ { "tmdb-api-base", "a" }, { "tmdb-image-base", "b" }, { "ollama-base", "c" }, { "sentry-dsn", "d" } });
    EXPECT_EQ(all.tmdb_api_base + all.tmdb_image_base + all.ollama_base + all.crash_report_dsn, "abcd");
}

}
