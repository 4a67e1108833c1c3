// The test twin's command line: --listen and the names the application declares, in both forms.
#include "http/options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Overrides = std::map<std::string, std::string>;

// Builds an argv the way main receives it: the program name is put in front as argv[0], each
// pointer aims into this function's own copy of the strings so they stay valid for the call, and a
// null pointer ends the array.
base::Result<shell::http::HarnessOptions> parse(std::vector<std::string> arguments, std::vector<std::string> const& names)
{
    arguments.insert(arguments.begin(), "tarnwick-harness");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // argc comes from the strings alone, so it does not count the trailing null pointer; with no
    // arguments it is 1.
    return shell::http::parse_options(static_cast<int>(arguments.size()), argv.data(), names);
}

// The only names besides --listen that these tests let the parser accept.
std::vector<std::string> const DECLARED { "tmdb-api-base", "sentry-dsn" };

TEST(HarnessOptions, TakesTheListenAddressAndTheDeclaredNames)
{
    struct Row {
        std::vector<std::string> arguments;
        std::uint16_t port;
        Overrides overrides;
    };
    // Each row gives the expected port and overrides. No --listen means port 0. A value is split
    // at the first '=' only ("a=b" stays whole), may be empty, may look like an option when it
    // follows as the next argument, and a repeated name keeps its last value.
    std::vector<Row> const rows {
        { {}, 0, {} },
        { { "--listen", "127.0.0.1:8080" }, 8080, {} },
        { { "--listen=127.0.0.1:0" }, 0, {} },
        { { "--tmdb-api-base", "http://127.0.0.1:9/3" }, 0, { { "tmdb-api-base", "http://127.0.0.1:9/3" } } },
        { { "--sentry-dsn=http://key@127.0.0.1:9/42", "--listen", "127.0.0.1:1" }, 1, { { "sentry-dsn", "http://key@127.0.0.1:9/42" } } },
        { { "--tmdb-api-base=a=b" }, 0, { { "tmdb-api-base", "a=b" } } },
        { { "--tmdb-api-base=" }, 0, { { "tmdb-api-base", "" } } },
        { { "--tmdb-api-base", "--sentry-dsn" }, 0, { { "tmdb-api-base", "--sentry-dsn" } } },
        { { "--tmdb-api-base", "x", "--tmdb-api-base", "y" }, 0, { { "tmdb-api-base", "y" } } },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        auto const options = parse(row.arguments, DECLARED);
        ASSERT_TRUE(options.ok()) << options.error();
        EXPECT_EQ(options.value().port, row.port);
        EXPECT_EQ(options.value().overrides, row.overrides);
    }
}

TEST(HarnessOptions, RefusesWhatIsNotDeclaredOrHasNoValue)
{
    struct Row {
        std::vector<std::string> arguments;
        std::vector<std::string> names;
        char const* error;
    };
    std::vector<Row> const rows {
        { { "--ollama-base", "http://127.0.0.1:9" }, DECLARED, "unknown option --ollama-base" },
        { { "--tmdb-api-base", "x" }, {}, "unknown option --tmdb-api-base" },
        { { "--tmdb-api", "x" }, DECLARED, "unknown option --tmdb-api" },
        { { "--TMDB-API-BASE", "x" }, DECLARED, "unknown option --TMDB-API-BASE" },
        { { "--tmdb-api-base" }, DECLARED, "--tmdb-api-base needs a value" },
        { { "tmdb-api-base", "x" }, DECLARED, "unexpected argument \"tmdb-api-base\"" },
        { { "--listen", "0.0.0.0:1" }, DECLARED, "--listen takes 127.0.0.1:PORT, not \"0.0.0.0:1\"" },
        { { "--listen", "127.0.0.1:65536" }, DECLARED, "--listen takes 127.0.0.1:PORT, not \"127.0.0.1:65536\"" },
        { { "--listen", "127.0.0.1:" }, DECLARED, "--listen takes 127.0.0.1:PORT, not \"127.0.0.1:\"" },
        { { "--listen=127.0.0.1:80x" }, DECLARED, "--listen takes 127.0.0.1:PORT, not \"127.0.0.1:80x\"" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        auto const options = parse(row.arguments, row.names);
        ASSERT_FALSE(options.ok());
        EXPECT_EQ(options.error(), row.error);
    }
}

}
