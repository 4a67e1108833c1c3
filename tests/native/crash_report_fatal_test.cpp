// Fatal errors while a crash-report client runs, in real child processes: each reaches the fake project
// as a fatal event with its stack trace before the process dies as it would have without the client.
#include "fakes/fake_sentry.h"
#include "support/child_process.h"
#include "support/harness.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace tarnwick {

namespace {

using namespace std::chrono_literals;
using fakes::FakeSentry;
using test::ChildProcess;
using Json = nlohmann::json;

// Passed to each child as the secret it learns; the "[Filtered]" in the terminate row's expected
// value stands where it would have appeared.
constexpr char SECRET[] = "child-secret-77";

// Expects exactly one envelope with one item; otherwise it returns null JSON so that callers skip
// or assert instead of indexing past the end. The EXPECT has already recorded the failure.
Json only_event(FakeSentry const& sentry)
{
    auto const envelopes = sentry.envelopes();
    EXPECT_EQ(envelopes.size(), 1u);
    if (envelopes.size() != 1 || envelopes[0].items.size() != 1)
        return {};
    return Json::parse(envelopes[0].items[0].payload);
}

// Every frame needs a hex instruction address; frames that name a package also need a hex image
// address, and at least one package must end with the child program's file name.
void expect_fatal_event(Json const& event, std::string const& type, std::string const& mechanism)
{
    SCOPED_TRACE(event.dump());
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["tags"], Json({ { "app", "tarnwick" } }));
    EXPECT_EQ(event["environment"], "production");
    EXPECT_TRUE(event["message"].is_null());
    ASSERT_EQ(event["exception"]["values"].size(), 1u);
    Json const& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], type);
    EXPECT_EQ(exception["mechanism"], Json({ { "type", mechanism }, { "handled", false } }));
    Json const& frames = exception["stacktrace"]["frames"];
    ASSERT_FALSE(frames.empty());
    bool names_the_program = false;
    for (auto const& frame : frames) {
        EXPECT_TRUE(frame["instruction_addr"].get<std::string>().starts_with("0x"));
        // Frames with no package carry no image address to check.
        if (!frame["package"].is_string())
            continue;
        EXPECT_TRUE(frame["image_addr"].get<std::string>().starts_with("0x"));
        names_the_program = names_the_program || frame["package"].get<std::string>().ends_with("/tarnwick-crash-child");
    }
    EXPECT_TRUE(names_the_program);
}

// The raw wait status, to be read with WIFSIGNALED and WTERMSIG, together with the child's
// captured error output.
struct Ending {
    int status { 0 };
    std::string output;
};

Ending run_child(FakeSentry const& sentry, std::string const& mode, std::string const& home)
{
    // Arguments are the child program, the DSN for project 42, the failure mode and the secret;
    // HOME points at the temporary folder.
    ChildProcess child({ TARNWICK_CRASH_CHILD, sentry.dsn("42"), mode, SECRET }, { { "HOME", home } }, test::ErrorOutput::Captured);
    Ending ending;
    // The output is read to its end first, then the exit status is collected.
    ending.output = child.read_output();
    ending.status = child.wait_for_end();
    return ending;
}

TEST(CrashReportFatal, EveryFatalErrorIsReportedBeforeTheProcessDies)
{
    struct Row {
        char const* mode;
        int signal_number;
        char const* type;
        char const* mechanism;
        char const* value_start;
    };
    // "terminate" dies by SIGABRT but is reported as the uncaught exception's type, with the
    // terminate mechanism. The bus row checks only the "at 0x" prefix because its address varies.
    std::vector<Row> const rows = {
        { "segv", SIGSEGV, "SIGSEGV", "signalhandler", "Segmentation fault at 0x0" },
        { "segv-thread", SIGSEGV, "SIGSEGV", "signalhandler", "Segmentation fault at 0x0" },
        { "bus", SIGBUS, "SIGBUS", "signalhandler", "Bus error at 0x" },
        { "abort", SIGABRT, "SIGABRT", "signalhandler", "Aborted" },
        { "fpe", SIGFPE, "SIGFPE", "signalhandler", "Floating-point exception" },
        { "ill", SIGILL, "SIGILL", "signalhandler", "Illegal instruction" },
        { "terminate", SIGABRT, "std::runtime_error", "terminate", "failed in ~/Movies with [Filtered]" },
    };
    // One home serves all the rows; each row gets its own fake project, so no events mix between
    // rows.
    testing::TempFolder home;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.mode);
        FakeSentry sentry;
        auto const ending = run_child(sentry, row.mode, home.path());
        // The child must die by the very signal it would have died by without the client, not exit
        // normally.
        EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == row.signal_number) << ending.status << "\n" << ending.output;
        Json const event = only_event(sentry);
        // A missing or extra event has already failed in only_event; the field checks would only
        // add noise.
        if (event.is_null())
            continue;
        expect_fatal_event(event, row.type, row.mechanism);
        EXPECT_TRUE(event["exception"]["values"][0]["value"].get<std::string>().starts_with(row.value_start)) << event.dump();
    }
}

TEST(CrashReportFatal, AnOverflowIsReportedAndStillPrintsItsLine)
{
    testing::TempFolder home;
    FakeSentry sentry;
    auto const ending = run_child(sentry, "overflow", home.path());
    // The overflow ends with SIGABRT but is reported as SIGSEGV, and the usual overflow message
    // must still reach the error output.
    EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGABRT) << ending.status;
    EXPECT_NE(ending.output.find("thread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n"), std::string::npos) << ending.output;
    expect_fatal_event(only_event(sentry), "SIGSEGV", "signalhandler");
}

// Secrets learnt one after another, as keys changed twice: the fatal report names none of them, neither in
// the scope's context nor in the failure's own text, in any byte that reaches the project.
TEST(CrashReportFatal, TheReportCarriesNoSecretLearntBefore)
{
    // Three secrets are passed after the mode, in the order they were learnt.
    std::vector<std::string> const secrets { "old-key-1111", "new-key-2222", "newest-key-3333" };
    testing::TempFolder home;
    for (char const* mode : { "segv", "terminate" }) {
        SCOPED_TRACE(mode);
        FakeSentry sentry;
        std::vector<std::string> arguments { TARNWICK_CRASH_CHILD, sentry.dsn("42"), mode };
        arguments.insert(arguments.end(), secrets.begin(), secrets.end());
        ChildProcess child(arguments, { { "HOME", home.path() } }, test::ErrorOutput::Captured);
        child.read_output();
        child.wait_for_end();
        Json const event = only_event(sentry);
        ASSERT_FALSE(event.is_null());
        // Each secret shows up as "[Filtered]" in the context; for terminate, also in the
        // exception's value.
        EXPECT_EQ(event["extra"], Json({ { "context", "~/Movies with [Filtered] [Filtered] [Filtered]" } }));
        if (std::string(mode) == "terminate") {
            EXPECT_EQ(event["exception"]["values"][0]["value"], "failed in ~/Movies with [Filtered] [Filtered] [Filtered]");
        }
        // The raw text of every request is searched, not just the parsed event, so no secret may
        // leak in any byte sent.
        for (auto const& request : sentry.requests())
            for (auto const& secret : secrets)
                EXPECT_EQ(request.text().find(secret), std::string::npos) << secret << " in\n" << request.text();
    }
}

// The failing process waits a bounded time for a project that never answers, then dies all the same.
TEST(CrashReportFatal, AStalledProjectDoesNotKeepTheProcessAlive)
{
    testing::TempFolder home;
    FakeSentry sentry;
    // The envelope endpoint accepts the request but never answers it.
    sentry.stall(FakeSentry::envelope_path("42"));
    ChildProcess child({ TARNWICK_CRASH_CHILD, sentry.dsn("42"), "abort", SECRET }, { { "HOME", home.path() } }, test::ErrorOutput::Captured);
    // The child must die by SIGABRT within ten seconds despite the silent project.
    int const status = child.wait_for_end(10s);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    // Exactly one request was sent, and the stalled project recorded no envelope.
    EXPECT_EQ(sentry.request_count(), 1u);
    EXPECT_TRUE(sentry.envelopes().empty());
}

// The application itself: a fatal signal while reporting is on reaches the project with the scope's data.
TEST(CrashReportFatal, TheApplicationReportsFatalSignals)
{
    // Each signal runs with a fresh project and a fresh application.
    for (int const signal_number : { SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL }) {
        SCOPED_TRACE(signal_number);
        FakeSentry sentry;
        // A settings file in the harness home turns crash diagnostics on before the application
        // starts.
        test::Harness harness({ "--sentry-dsn", sentry.dsn("42") }, {},
            { { ".config/org.tarnwick.desktop.movierenamer.ui/settings.json", R"({"crash_diagnostics_enabled":true})" } });
        // This call sets the scope's context and sends the first envelope; waiting for that
        // envelope makes sure the context is in place before the signal arrives.
        auto const context = harness.invoke("capture_exception", R"({"message":"first","context":"the context"})");
        ASSERT_TRUE(context.ok) << context.value.dump();
        ASSERT_TRUE(sentry.wait_for_envelopes(1, 10s));
        harness.signal(signal_number);
        int const status = harness.wait_for_end();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        auto const envelopes = sentry.envelopes();
        // The first envelope is the captured exception and the second is the fatal one, which
        // carries the release, the tags and the earlier context.
        ASSERT_EQ(envelopes.size(), 2u);
        Json const event = Json::parse(envelopes[1].items.at(0).payload);
        SCOPED_TRACE(event.dump());
        EXPECT_EQ(event["level"], "fatal");
        EXPECT_EQ(event["release"], "tarnwick-desktop@0.3.1");
        EXPECT_EQ(event["tags"], Json({ { "app", "tarnwick" } }));
        EXPECT_EQ(event["extra"], Json({ { "context", "the context" } }));
        Json const& exception = event["exception"]["values"][0];
        EXPECT_EQ(exception["mechanism"], Json({ { "type", "signalhandler" }, { "handled", false } }));
        EXPECT_FALSE(exception["stacktrace"]["frames"].empty());
    }
}

}

}
