// The crash-report client's pure parts: DSN parsing, the envelope and event forms, the host facts and
// the scrubbing of the user's secrets and home folder.
#include "crash_report/dsn.h"
#include "crash_report/event.h"
#include "crash_report/scrub.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::crash_report;

namespace {

TEST(CrashReportDsn, ParsesTheProjectAddress)
{
    struct Row {
        char const* dsn;
        char const* envelope_url;
        char const* auth;
    };
    std::vector<Row> const rows = {
        { "http://key@127.0.0.1:9000/42", "http://127.0.0.1:9000/api/42/envelope/",
            "Sentry sentry_key=key, sentry_version=7, sentry_client=c/1" },
        { "https://abc@o1.ingest.example.io/123", "https://o1.ingest.example.io/api/123/envelope/",
            "Sentry sentry_key=abc, sentry_version=7, sentry_client=c/1" },
        { "https://abc:shh@example.io/prefix/deeper/7", "https://example.io/prefix/deeper/api/7/envelope/",
            "Sentry sentry_key=abc, sentry_version=7, sentry_client=c/1, sentry_secret=shh" },
        { "http://k@[::1]:8080/5", "http://[::1]:8080/api/5/envelope/", "Sentry sentry_key=k, sentry_version=7, sentry_client=c/1" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.dsn);
        auto const dsn = parse_dsn(row.dsn);
        ASSERT_TRUE(dsn.has_value());
        EXPECT_EQ(dsn->text, row.dsn);
        EXPECT_EQ(dsn->envelope_url(), row.envelope_url);
        EXPECT_EQ(dsn->auth_header("c/1"), row.auth);
    }
}

TEST(CrashReportDsn, RefusesWhatIsNotADsn)
{
    for (char const* text : { "", " ", "key@127.0.0.1/42", "ftp://key@host/42", "http://host/42", "http://@host/42",
             "http://key@/42", "http://key@host", "http://key@host/", "http://key@host/abc", "http://key@host:0/42",
             "http://key@host:65536/42", "http://key@host:9x/42", "http://key@host:/42", "http://key@host/42?x=1",
             "http://key@host/42#f", " http://key@host/42", "http://key@host/42\n", "http://a@b@host/42",
             "http://key@[::1/42", "http://key@host//42" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_dsn(text).has_value());
    }
}

TEST(CrashReportEvent, EnvelopeCarriesOneEventItem)
{
    auto const dsn = parse_dsn("http://key@127.0.0.1:9/42");
    ASSERT_TRUE(dsn.has_value());
    Event event;
    event.event_id = new_event_id();
    event.timestamp = "2024-05-01T12:34:56.789Z";
    event.message = EventMessage { "héllo \"quoted\"\nline" };
    event.release = "tarnwick-desktop@0.3.1";
    event.environment = "production";
    event.tags = { { "app", "tarnwick" } };
    std::string const text = envelope(*dsn, event, "2024-05-01T12:34:57.000Z");

    ASSERT_TRUE(text.ends_with('\n'));
    std::size_t const first = text.find('\n');
    std::size_t const second = text.find('\n', first + 1);
    auto const header = nlohmann::json::parse(text.substr(0, first));
    auto const item = nlohmann::json::parse(text.substr(first + 1, second - first - 1));
    std::string const payload = text.substr(second + 1, text.size() - second - 2);
    EXPECT_EQ(header, nlohmann::json({ { "event_id", event.event_id }, { "sent_at", "2024-05-01T12:34:57.000Z" }, { "dsn", dsn->text } }));
    EXPECT_EQ(item, nlohmann::json({ { "type", "event" }, { "length", payload.size() } }));
    auto const body = nlohmann::json::parse(payload);
    EXPECT_EQ(body["level"], "error");
    EXPECT_EQ(body["platform"], "native");
    EXPECT_EQ(body["message"]["formatted"], "héllo \"quoted\"\nline");
    EXPECT_EQ(body["tags"]["app"], "tarnwick");
    EXPECT_TRUE(body["exception"].is_null());
}

TEST(CrashReportEvent, IdsAndTimestampsHaveTheirForms)
{
    std::string const id = new_event_id();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << id;
    EXPECT_NE(id, new_event_id());
    EXPECT_EQ(rfc3339({ 0, 0 }), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(rfc3339({ 1714566896, 789'999'999 }), "2024-05-01T12:34:56.789Z");
    EXPECT_TRUE(std::regex_match(now_rfc3339(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
}

TEST(CrashReportEvent, ReadsTheDistributionFromOsRelease)
{
    struct Row {
        char const* text;
        char const* name;
        char const* version;
    };
    std::vector<Row> const rows = {
        { "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "Debian GNU/Linux", "12" },
        { "NAME=Fedora\r\nVERSION_ID=40\r\n", "Fedora", "40" },
        { "# NAME=Commented\nNAME='Single quoted'\n", "Single quoted", "" },
        { "NAME=\"Quote \\\" and \\\\ escaped\"\n", "Quote \" and \\ escaped", "" },
        { "", "", "" },
        { "garbage without equals\nVERSION_ID=1", "", "1" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        auto const os = read_os_release(row.text);
        EXPECT_EQ(os.name, row.name);
        EXPECT_EQ(os.version, row.version);
    }
}

TEST(CrashReportEvent, HostFactsDescribeThisComputer)
{
    auto const facts = read_host_facts();
    EXPECT_FALSE(facts.server_name.empty());
    EXPECT_FALSE(facts.contexts.os.name.empty());
    EXPECT_FALSE(facts.contexts.os.version.empty());
    EXPECT_FALSE(facts.contexts.os.kernel_version.empty());
    EXPECT_EQ(facts.contexts.runtime.name, "glibc");
    EXPECT_FALSE(facts.contexts.runtime.version.empty());
    EXPECT_FALSE(facts.contexts.device.arch.empty());
}

TEST(CrashReportScrub, FiltersSecretsApiKeysAndTheHomeFolder)
{
    Scrubber const scrubber({ "  secret-key ", "secret-key", "tok3n", "abc", "" }, "/home/alice/");
    struct Row {
        char const* text;
        char const* scrubbed;
    };
    std::vector<Row> const rows = {
        { "key secret-key in text", "key [Filtered] in text" },
        { "padded '  secret-key ' too", "padded '[Filtered]' too" },
        { "token tok3ntok3n", "token [Filtered][Filtered]" },
        { "short abc stays", "short abc stays" },
        { "GET /3/search/movie?api_key=0123abcd&query=x", "GET /3/search/movie?api_key=[Filtered]&query=x" },
        { "url?api_key=zzzz#frag and api_key=yyyy", "url?api_key=[Filtered]#frag and api_key=[Filtered]" },
        { "empty api_key=&x", "empty api_key=&x" },
        { "quoted \"api_key=q1q1\"", "quoted \"api_key=[Filtered]\"" },
        { "/home/alice/Movies/a.mkv", "~/Movies/a.mkv" },
        { "open '/home/alice': denied", "open '~': denied" },
        { "/home/alice", "~" },
        { "/home/alicex/a and /home/alice.bak and /home/alice-2 and /home/alice_b", "/home/alicex/a and /home/alice.bak and /home/alice-2 and /home/alice_b" },
        { "/home/aliceé/a", "/home/aliceé/a" },
        { "/mnt/home/alice/x and x/home/alice", "/mnt/home/alice/x and x/home/alice" },
        { "file:///home/alice/a /home/alice/b", "file://~/a ~/b" },
        { "GET http://admin:hunter2@media.local:8096/x", "GET http://[Filtered]@media.local:8096/x" },
        { "two: https://u@a.example and ftp://c:d@b.example/", "two: https://[Filtered]@a.example and ftp://[Filtered]@b.example/" },
        { "'http://me:p@ss@host?q=1'", "'http://[Filtered]@host?q=1'" },
        { "{\"url\":\"http://u:pw@h\"}", "{\"url\":\"http://[Filtered]@h\"}" },
        { "http://host/path?mail=a@b.example and http://host?mail=a@b.example", "http://host/path?mail=a@b.example and http://host?mail=a@b.example" },
        { "http://@host, mailto:a@b.example, user@host", "http://@host, mailto:a@b.example, user@host" },
        { "http://user:secret-key@host", "http://[Filtered]@host" },
        { "nothing here", "nothing here" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(scrubber.scrub(row.text), row.scrubbed);
    }
}

TEST(CrashReportScrub, GuardsAgainstEmptyShortSecretsAndARootHome)
{
    struct Row {
        std::vector<std::string> secrets;
        std::string home;
        char const* text;
        char const* scrubbed;
    };
    std::vector<Row> const rows = {
        { { "" }, "", "an empty secret filters nothing", "an empty secret filters nothing" },
        { { "abc", "ab", "a" }, "", "abc ab a", "abc ab a" },
        { { "abcd" }, "", "abcd is exactly four", "[Filtered] is exactly four" },
        { {}, "/", "/usr/lib/x", "/usr/lib/x" },
        { {}, "///", "/usr/lib/x", "/usr/lib/x" },
        { {}, "", "/usr/lib/x", "/usr/lib/x" },
        { {}, "/root", "/root/x", "~/x" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Scrubber(row.secrets, row.home).scrub(row.text), row.scrubbed);
    }
}

// Secrets learnt one by one: each is looked for from then on, the longer first whatever the order learnt.
// Past MAX_SECRETS the one held longest ago is forgotten: learning a known secret again makes it recent.
TEST(CrashReportScrub, LearnsSecretsUpToItsBound)
{
    Scrubber scrubber;
    scrubber.add_secret("abcd");
    scrubber.add_secret("abcdef");
    scrubber.add_secret("abc");
    EXPECT_EQ(scrubber.scrub("abcdef abcd abc"), "[Filtered] [Filtered] abc");

    scrubber.add_secret("first-learnt");
    std::vector<std::string> later;
    while (scrubber.scrub("first-learnt") != "first-learnt") {
        ASSERT_LT(later.size(), MAX_SECRETS);
        scrubber.add_secret("abcd");
        char name[16];
        std::snprintf(name, sizeof name, "later-%03zu", later.size());
        later.push_back(name);
        scrubber.add_secret(later.back());
    }
    // Three were known before the later ones; "abcd", learnt again each time, was not forgotten, and of the
    // forgotten "abcdef" only the "abcd" in it is filtered.
    EXPECT_EQ(later.size(), MAX_SECRETS - 1);
    EXPECT_EQ(scrubber.scrub("abcdef"), "[Filtered]ef");
    EXPECT_EQ(scrubber.scrub(later.front() + " " + later.back()), "[Filtered] [Filtered]");
}

TEST(CrashReportScrub, ScrubsTheTextsOfAnEvent)
{
    Scrubber const scrubber({ "secret-key" }, "/home/bob");
    Event event;
    event.message = EventMessage { "failed with secret-key" };
    event.extra = { { "context", "{\"path\":\"/home/bob/m.mkv\"}" } };
    event.server_name = "host";
    event.tags = { { "app", "tarnwick" } };
    ExceptionValue exception { "secret-key", "at /home/bob/x", Mechanism { "signalhandler", false }, {} };
    exception.stacktrace.frames.push_back(Frame { "0x1", "0x0", "/home/bob/bin/tarnwick", "f(secret-key)" });
    exception.stacktrace.frames.push_back(Frame { "0x2", std::nullopt, std::nullopt, std::nullopt });
    event.exception = ExceptionList { { exception } };
    scrubber.scrub(event);

    EXPECT_EQ(event.message->formatted, "failed with [Filtered]");
    EXPECT_EQ(event.extra.at("context"), "{\"path\":\"~/m.mkv\"}");
    auto const& scrubbed = event.exception->values.at(0);
    EXPECT_EQ(scrubbed.type, "[Filtered]");
    EXPECT_EQ(scrubbed.value, "at ~/x");
    EXPECT_EQ(scrubbed.stacktrace.frames[0].package, "~/bin/tarnwick");
    EXPECT_EQ(scrubbed.stacktrace.frames[0].function, "f([Filtered])");
    EXPECT_EQ(scrubbed.stacktrace.frames[1].package, std::nullopt);
    EXPECT_EQ(event.server_name, "host");
}

}
