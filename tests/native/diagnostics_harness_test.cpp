// Crash diagnostics through the test twin: the stored consent starting and stopping the crash-report
// client, the capture commands, what every event carries and what is scrubbed from it, against the fake
// project on loopback (--sentry-dsn).
#include "crash_report/client.h"
#include "fakes/fake_sentry.h"
#include "support/harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarnwick {

namespace {

using namespace std::chrono_literals;
using fakes::CannedReply;
using fakes::FakeSentry;
using test::Harness;
using test::HomeFile;
using Json = nlohmann::json;

constexpr char SETTINGS_FILE[] = ".config/org.tarnwick.desktop.movierenamer.ui/settings.json";
constexpr auto ARRIVAL_LIMIT = 10s;

struct Stored {
    bool consent { false };
    std::string tmdb_api_key {};
    std::optional<std::string> token {};
    std::string server_url { "http://media.local" };
};

Json settings_record(Stored const& stored)
{
    Json record = { { "tmdb_api_key", stored.tmdb_api_key }, { "tmdb_image_limit", 40 }, { "naming_pattern", "{title} ({year})" },
        { "generate_nfo", false }, { "media_server", nullptr }, { "color_mode", "dark" }, { "crash_diagnostics_enabled", stored.consent } };
    if (stored.token)
        record["media_server"] = { { "server_type", "jellyfin" }, { "url", stored.server_url }, { "token", *stored.token } };
    return record;
}

HomeFile settings_file(Stored const& stored)
{
    return { SETTINGS_FILE, settings_record(stored).dump() };
}

std::vector<std::string> dsn_option(FakeSentry const& sentry)
{
    return { "--sentry-dsn", sentry.dsn("42") };
}

void expect_null(test::Answer const& answer)
{
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_TRUE(answer.value.is_null()) << answer.value.dump();
}

// Saves the settings without applying them.
void save(Harness& harness, Stored const& stored)
{
    expect_null(harness.invoke("save_settings", Json { { "settings", settings_record(stored) } }.dump()));
}

// Saves the settings and applies them, as the settings dialog does.
void save_and_apply(Harness& harness, Stored const& stored)
{
    save(harness, stored);
    expect_null(harness.invoke("update_crash_diagnostics", Json { { "settings", settings_record(stored) } }.dump()));
}

void capture_error(Harness& harness, std::string const& message)
{
    expect_null(harness.invoke("capture_error", Json { { "message", message } }.dump()));
}

void capture_exception(Harness& harness, std::string const& message, std::optional<std::string> const& context)
{
    Json args = { { "message", message } };
    if (context)
        args["context"] = *context;
    expect_null(harness.invoke("capture_exception", args.dump()));
}

// The running clients of a process: its threads named as the sender.
int sender_threads(pid_t pid)
{
    int count = 0;
    for (auto const& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == crash_report::SENDER_THREAD_NAME ? 1 : 0;
    }
    return count;
}

std::string host_name()
{
    char name[256] {};
    gethostname(name, sizeof name - 1);
    return name;
}

// The events the fake accepted, in order, each checked for what every event carries.
std::vector<Json> events_of(FakeSentry const& sentry)
{
    std::vector<Json> events;
    for (auto const& envelope : sentry.envelopes()) {
        EXPECT_EQ(envelope.project, "42");
        EXPECT_EQ(envelope.items.size(), 1u);
        if (envelope.items.empty())
            continue;
        EXPECT_EQ(envelope.items[0].header["type"], "event");
        Json event = Json::parse(envelope.items[0].payload);
        SCOPED_TRACE(event.dump());
        EXPECT_EQ(envelope.header["event_id"], event["event_id"]);
        EXPECT_TRUE(std::regex_match(event["event_id"].get<std::string>(), std::regex("[0-9a-f]{32}")));
        EXPECT_TRUE(std::regex_match(event["timestamp"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
        EXPECT_EQ(event["platform"], "native");
        EXPECT_EQ(event["release"], "tarnwick-desktop@0.3.1");
        EXPECT_EQ(event["environment"], "production");
        EXPECT_EQ(event["server_name"], host_name());
        EXPECT_EQ(event["tags"], Json({ { "app", "tarnwick" } }));
        for (char const* member : { "name", "version", "kernel_version" })
            EXPECT_FALSE(event["contexts"]["os"][member].get<std::string>().empty()) << member;
        EXPECT_EQ(event["contexts"]["runtime"]["name"], "glibc");
        EXPECT_FALSE(event["contexts"]["runtime"]["version"].get<std::string>().empty());
        EXPECT_FALSE(event["contexts"]["device"]["arch"].get<std::string>().empty());
        EXPECT_FALSE(event.contains("user"));
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<std::string> messages_of(std::vector<Json> const& events)
{
    std::vector<std::string> messages;
    for (auto const& event : events)
        messages.push_back(event["message"].is_object() ? event["message"]["formatted"].get<std::string>() : "");
    return messages;
}

Json context_of(Json const& event)
{
    return event["extra"].contains("context") ? event["extra"]["context"] : Json {};
}

TEST(CrashDiagnostics, ConsentAtStartStartsOneClient)
{
    FakeSentry sentry;
    Harness harness(dsn_option(sentry), {}, { settings_file({ .consent = true }) });
    capture_error(harness, "first");
    EXPECT_EQ(sender_threads(harness.pid()), 1);
    ASSERT_TRUE(sentry.wait_for_envelopes(1, ARRIVAL_LIMIT));
    // The stored consent decides: a record that says off changes nothing, and no second client starts.
    expect_null(harness.invoke("update_crash_diagnostics", Json { { "settings", settings_record({ .consent = false }) } }.dump()));
    expect_null(harness.invoke("update_crash_diagnostics", Json { { "settings", settings_record({ .consent = true }) } }.dump()));
    EXPECT_EQ(sender_threads(harness.pid()), 1);
    capture_error(harness, "second");
    ASSERT_TRUE(sentry.wait_for_envelopes(2, ARRIVAL_LIMIT));

    auto const events = events_of(sentry);
    EXPECT_EQ(messages_of(events), (std::vector<std::string> { "first", "second" }));
    for (auto const& event : events) {
        EXPECT_EQ(event["level"], "error");
        EXPECT_TRUE(event["exception"].is_null());
        EXPECT_EQ(event["extra"], Json::object());
    }
    auto const requests = sentry.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/42/envelope/");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-sentry-envelope");
    EXPECT_TRUE(std::regex_match(requests[0].header("X-Sentry-Auth").value_or(""),
        std::regex(R"(Sentry sentry_key=key, sentry_version=7, sentry_client=tarnwick\.crash-report/0\.3\.1)")))
        << requests[0].header("X-Sentry-Auth").value_or("");
    EXPECT_EQ(harness.stop(), 0);
}

TEST(CrashDiagnostics, StoredConsentOffKeepsReportingOff)
{
    FakeSentry sentry;
    Harness harness(dsn_option(sentry));
    expect_null(harness.invoke("update_crash_diagnostics", Json { { "settings", settings_record({ .consent = true }) } }.dump()));
    EXPECT_EQ(sender_threads(harness.pid()), 0);
    capture_error(harness, "dropped");
    capture_exception(harness, "dropped too", "lost context");

    // Turned on later, the client does not bring back the context given while it was off.
    save_and_apply(harness, { .consent = true });
    EXPECT_EQ(sender_threads(harness.pid()), 1);
    capture_error(harness, "marker");
    ASSERT_TRUE(sentry.wait_for_envelopes(1, ARRIVAL_LIMIT));
    auto const events = events_of(sentry);
    EXPECT_EQ(messages_of(events), std::vector<std::string> { "marker" });
    EXPECT_TRUE(context_of(events.at(0)).is_null());
}

TEST(CrashDiagnostics, StopSendsNothingAndANewStartSendsAgain)
{
    FakeSentry sentry;
    Harness harness(dsn_option(sentry), {}, { settings_file({ .consent = true }) });
    capture_error(harness, "before the stop");
    ASSERT_TRUE(sentry.wait_for_envelopes(1, ARRIVAL_LIMIT));

    save_and_apply(harness, { .consent = false });
    EXPECT_EQ(sender_threads(harness.pid()), 0);
    capture_error(harness, "while off");
    capture_exception(harness, "while off too", "off context");
    save_and_apply(harness, { .consent = false });

    save_and_apply(harness, { .consent = true });
    EXPECT_EQ(sender_threads(harness.pid()), 1);
    capture_error(harness, "after the new start");
    ASSERT_TRUE(sentry.wait_for_envelopes(2, ARRIVAL_LIMIT));
    EXPECT_EQ(harness.stop(), 0);
    auto const events = events_of(sentry);
    EXPECT_EQ(messages_of(events), (std::vector<std::string> { "before the stop", "after the new start" }));
    EXPECT_TRUE(context_of(events.at(1)).is_null());
}

TEST(CrashDiagnostics, TheContextExtraStaysOnTheScope)
{
    FakeSentry sentry;
    Harness harness(dsn_option(sentry), {}, { settings_file({ .consent = true }) });
    capture_exception(harness, "one", "{\"view\":\"main\"}");
    capture_error(harness, "two");
    capture_exception(harness, "three", std::nullopt);
    expect_null(harness.invoke("capture_exception", R"({"message":"four","context":null})"));
    capture_exception(harness, "five", "second context");
    capture_error(harness, "six");
    ASSERT_TRUE(sentry.wait_for_envelopes(6, ARRIVAL_LIMIT));

    auto const events = events_of(sentry);
    EXPECT_EQ(messages_of(events), (std::vector<std::string> { "one", "two", "three", "four", "five", "six" }));
    std::vector<Json> const contexts { "{\"view\":\"main\"}", "{\"view\":\"main\"}", "{\"view\":\"main\"}", "{\"view\":\"main\"}",
        "second context", "second context" };
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(context_of(events[i]), contexts[i]);
        EXPECT_EQ(events[i]["level"], "error");
    }
}

// A stop waits about 2 s for a stalled project, then drops its queue for good: a later client sends only
// its own events.
TEST(CrashDiagnostics, StopAgainstAStalledProjectIsBoundedAndDropsTheQueue)
{
    FakeSentry sentry;
    sentry.stall(FakeSentry::envelope_path("42"));
    Harness harness(dsn_option(sentry), {}, { settings_file({ .consent = true }) });
    capture_error(harness, "stalled");
    capture_error(harness, "queued one");
    capture_error(harness, "queued two");
    ASSERT_TRUE(sentry.wait_for_requests(1, ARRIVAL_LIMIT));

    // The stop answers: a stop that waited on the stalled project for good would leave the call unanswered.
    save_and_apply(harness, { .consent = false });

    sentry.restore(FakeSentry::envelope_path("42"));
    save_and_apply(harness, { .consent = true });
    capture_error(harness, "marker");
    ASSERT_TRUE(sentry.wait_for_envelopes(1, ARRIVAL_LIMIT));
    EXPECT_EQ(harness.stop(), 0);
    EXPECT_EQ(messages_of(events_of(sentry)), std::vector<std::string> { "marker" });
    EXPECT_EQ(sentry.request_count(), 2u);
}

// The end of the run neither closes nor flushes a running client, even one stuck on a stalled project.
TEST(CrashDiagnostics, TheProcessEndsWithoutClosingTheClient)
{
    FakeSentry sentry;
    sentry.stall(FakeSentry::envelope_path("42"));
    Harness harness(dsn_option(sentry), {}, { settings_file({ .consent = true }) });
    capture_error(harness, "stalled");
    capture_error(harness, "queued");
    ASSERT_TRUE(sentry.wait_for_requests(1, ARRIVAL_LIMIT));
    EXPECT_EQ(harness.stop(), 0);
}

TEST(CrashDiagnostics, ScrubsSecretsAndTheHomeFolder)
{
    FakeSentry sentry;
    Harness harness(dsn_option(sentry), {}, { settings_file({ .consent = true, .tmdb_api_key = " tmdb-key-1234 ", .token = "media-token-9" }) });
    std::string const home = harness.home().string();
    capture_exception(harness,
        "GET /3/search/movie?api_key=0a1b2c3d&query=Heat failed; key tmdb-key-1234, stored ' tmdb-key-1234 ', token media-token-9, file "
            + home + "/Movies/Heat.mkv",
        "{\"folder\":\"" + home + "\",\"other\":\"" + home + "x/y\"}");
    ASSERT_TRUE(sentry.wait_for_envelopes(1, ARRIVAL_LIMIT));

    // A stored secret stays filtered after it is replaced; a secret under 4 bytes is left alone.
    save_and_apply(harness, { .consent = true, .tmdb_api_key = "new-key-5678", .token = "abc" });
    EXPECT_EQ(sender_threads(harness.pid()), 1);
    capture_error(harness, "new-key-5678, tmdb-key-1234, abc, media-token-9");
    save_and_apply(harness, { .consent = true });
    capture_error(harness, "new-key-5678 with no key stored");
    ASSERT_TRUE(sentry.wait_for_envelopes(3, ARRIVAL_LIMIT));

    auto const events = events_of(sentry);
    EXPECT_EQ(messages_of(events),
        (std::vector<std::string> {
            "GET /3/search/movie?api_key=[Filtered]&query=Heat failed; key [Filtered], stored '[Filtered]', token [Filtered], file ~/Movies/Heat.mkv",
            "[Filtered], [Filtered], abc, [Filtered]",
            "[Filtered] with no key stored",
        }));
    EXPECT_EQ(context_of(events[0]), "{\"folder\":\"~\",\"other\":\"" + home + "x/y\"}");
    EXPECT_EQ(context_of(events[2]), context_of(events[0]));
}

// Every secret the process has held, from the moment the store holds it, stays out of every byte sent: the
// keys and tokens stored at start and saved since (as stored and trimmed), the password of a media-server
// address and the user information of any address, in messages, in the context kept on the scope, in an
// event queued before its secret was saved, and in the report of a fatal signal.
TEST(CrashDiagnostics, NoSecretEverHeldIsSent)
{
    std::vector<std::string> const secrets { "  first-key-1111\t", "first-key-1111", "first-token-aaaa", "pass#word-1",
        "second-key-2222", "second-token-bbbb", "third-key-3333", "fourth-key-4444", "viewer:pass-2" };
    FakeSentry sentry;
    Harness harness(dsn_option(sentry), {},
        { settings_file({ .consent = true, .tmdb_api_key = "  first-key-1111\t", .token = "first-token-aaaa",
            .server_url = "http://admin:pass#word-1@media.local:8096" }) });
    // What is held before the first capture, and the key saved after it.
    std::string const held = "first-key-1111 first-token-aaaa pass#word-1 second-key-2222 second-token-bbbb";
    std::string const addresses = " http://admin:pass#word-1@media.local:8096/x https://viewer:pass-2@other.local?q=1";

    // Two key changes, saved only: the dialog has not applied them.
    save(harness, { .consent = true, .tmdb_api_key = "second-key-2222", .token = "second-token-bbbb" });
    capture_exception(harness, "first " + held, "context " + held + addresses);
    save(harness, { .consent = true, .tmdb_api_key = "third-key-3333" });
    capture_error(harness, "second " + held + " third-key-3333" + addresses);
    ASSERT_TRUE(sentry.wait_for_envelopes(2, ARRIVAL_LIMIT));

    // An event queued behind a slow delivery leaves after its secret was saved: it is scrubbed again as it is sent.
    sentry.delay(FakeSentry::envelope_path("42"), 3s);
    capture_error(harness, "in flight");
    ASSERT_TRUE(sentry.wait_for_requests(3, ARRIVAL_LIMIT));
    capture_error(harness, "queued fourth-key-4444");
    save(harness, { .consent = true, .tmdb_api_key = "fourth-key-4444" });
    sentry.restore(FakeSentry::envelope_path("42"));
    ASSERT_TRUE(sentry.wait_for_envelopes(4, ARRIVAL_LIMIT));

    harness.signal(SIGSEGV);
    int const status = harness.wait_for_end();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;

    auto const events = events_of(sentry);
    ASSERT_EQ(events.size(), 5u);
    std::string const filtered = "[Filtered] [Filtered] [Filtered] [Filtered] [Filtered]";
    std::string const filtered_addresses = " http://[Filtered]@media.local:8096/x https://[Filtered]@other.local?q=1";
    EXPECT_EQ(messages_of(events),
        (std::vector<std::string> { "first " + filtered, "second " + filtered + " [Filtered]" + filtered_addresses, "in flight",
            "queued [Filtered]", "" }));
    EXPECT_EQ(events[4]["level"], "fatal");
    for (auto const& event : events)
        EXPECT_EQ(context_of(event), "context " + filtered + filtered_addresses) << event.dump();
    for (auto const& request : sentry.requests())
        for (auto const& secret : secrets)
            EXPECT_EQ(request.text().find(secret), std::string::npos) << secret << " in\n" << request.text();
}

// Only the options given count: the client's own environment variables never set the endpoint, release or
// environment.
TEST(CrashDiagnostics, IgnoresTheClientsEnvironmentVariables)
{
    FakeSentry sentry;
    FakeSentry elsewhere("other");
    std::vector<std::pair<std::string, std::string>> const environment {
        { "SENTRY_DSN", elsewhere.dsn("7") }, { "SENTRY_RELEASE", "bogus@9.9.9" }, { "SENTRY_ENVIRONMENT", "staging" } };
    {
        Harness harness(dsn_option(sentry), environment, { settings_file({ .consent = true }) });
        capture_error(harness, "to the given project");
        ASSERT_TRUE(sentry.wait_for_envelopes(1, ARRIVAL_LIMIT));
        EXPECT_EQ(harness.stop(), 0);
    }
    EXPECT_EQ(messages_of(events_of(sentry)), std::vector<std::string> { "to the given project" });

    // Without a DSN of its own the application reports nowhere.
    Harness harness({}, environment, { settings_file({ .consent = true }) });
    capture_error(harness, "nowhere");
    EXPECT_EQ(sender_threads(harness.pid()), 0);
    EXPECT_EQ(harness.stop(), 0);
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST(CrashDiagnostics, WithoutAUsableDsnNothingRuns)
{
    FakeSentry sentry;
    std::string const port = std::to_string(sentry.port());
    for (std::string const& dsn : std::vector<std::string> { "", "not a dsn", "http://127.0.0.1:" + port + "/42", "ftp://key@127.0.0.1:" + port + "/42" }) {
        SCOPED_TRACE(dsn);
        Harness harness({ "--sentry-dsn", dsn }, {}, { settings_file({ .consent = true }) });
        capture_error(harness, "nowhere");
        EXPECT_EQ(sender_threads(harness.pid()), 0);
        capture_exception(harness, "nowhere", "context");
        save_and_apply(harness, { .consent = false });
        save_and_apply(harness, { .consent = true });
        EXPECT_EQ(sender_threads(harness.pid()), 0);
        EXPECT_EQ(harness.stop(), 0);
    }
    EXPECT_EQ(sentry.request_count(), 0u);
}

// A reply asking for silence keeps later events from being sent; other refusals drop only their envelope.
TEST(CrashDiagnostics, HonoursTheProjectsRateLimits)
{
    struct Row {
        char const* name;
        CannedReply reply;
        bool later_event_sent;
    };
    std::vector<Row> const rows = {
        { "429 with Retry-After", FakeSentry::rate_limited(3600), false },
        { "bare 429", { 429, "", "text/plain", {} }, false },
        { "429 limiting every category", { 429, "", "text/plain", { { "X-Sentry-Rate-Limits", "3600::organization" } } }, false },
        { "200 limiting errors", { 200, R"({"id":"0"})", "application/json", { { "X-Sentry-Rate-Limits", "3600:error;default:key" } } }, false },
        { "429 limiting other categories", { 429, "", "text/plain", { { "X-Sentry-Rate-Limits", "3600:transaction:key" }, { "Retry-After", "0" } } }, true },
        { "400", { 400, R"({"detail":"bad"})", "application/json", { { "X-Sentry-Error", "bad" } } }, true },
        { "413", { 413, "", "text/plain", {} }, true },
        { "500", { 500, "", "text/plain", {} }, true },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSentry sentry;
        sentry.answer(FakeSentry::envelope_path("42"), row.reply);
        Harness harness(dsn_option(sentry), {}, { settings_file({ .consent = true }) });
        capture_error(harness, "answered");
        ASSERT_TRUE(sentry.wait_for_requests(1, ARRIVAL_LIMIT));
        capture_error(harness, "later");
        // The stop sends or drops what is queued before it returns.
        save_and_apply(harness, { .consent = false });
        std::vector<std::string> sent;
        for (auto const& request : sentry.requests()) {
            auto const envelope = FakeSentry::parse_envelope(request.body);
            ASSERT_TRUE(envelope.has_value());
            sent.push_back(Json::parse(envelope->items.at(0).payload)["message"]["formatted"]);
        }
        std::vector<std::string> const expected = row.later_event_sent ? std::vector<std::string> { "answered", "later" } : std::vector<std::string> { "answered" };
        EXPECT_EQ(sent, expected);
    }
}

TEST(CrashDiagnostics, ArgumentErrorsRejectTheCallAndApplyNothing)
{
    FakeSentry sentry;
    Harness harness(dsn_option(sentry));
    expect_null(harness.invoke("save_settings", Json { { "settings", settings_record({ .consent = true }) } }.dump()));
    struct Row {
        char const* command;
        std::string args;
        std::string error;
    };
    std::vector<Row> const rows = {
        { "update_crash_diagnostics", "{}",
            "invalid args `settings` for command `update_crash_diagnostics`: command update_crash_diagnostics missing required key settings" },
        { "update_crash_diagnostics", R"({"settings":{"tmdb_api_key":""}})",
            "invalid args `settings` for command `update_crash_diagnostics`: missing field `tmdb_image_limit`" },
        { "update_crash_diagnostics", R"({"settings":[""]})",
            "invalid args `settings` for command `update_crash_diagnostics`: invalid length 1, expected struct AppSettings with 7 elements" },
        { "capture_error", "{}", "invalid args `message` for command `capture_error`: command capture_error missing required key message" },
        { "capture_error", R"({"message":5})", "invalid args `message` for command `capture_error`: invalid type: integer `5`, expected a string" },
        { "capture_exception", R"({"context":"c"})",
            "invalid args `message` for command `capture_exception`: command capture_exception missing required key message" },
        { "capture_exception", R"({"message":"m","context":5})",
            "invalid args `context` for command `capture_exception`: invalid type: integer `5`, expected a string" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.command + std::string(" ") + row.args);
        auto const answer = harness.invoke(row.command, row.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, row.error);
    }
    EXPECT_EQ(sender_threads(harness.pid()), 0);
    expect_null(harness.invoke("update_crash_diagnostics", Json { { "settings", settings_record({ .consent = true }) } }.dump()));
    EXPECT_EQ(sender_threads(harness.pid()), 1);
}

}

}
