// The command dispatcher: name matching, argument reading and its error frames, modes and answers.
#include "commands/command_table.h"
#include "commands/lib.h"
#include "commands/settings.h"
#include "core/backend.h"
#include "support/command_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

namespace {

using namespace std::chrono_literals;
using testing::json_payload;
using testing::make_request;
using testing::rejection;
using testing::Reply;
using testing::ReplyBox;
using testing::TemporaryHome;
using testing::TestApp;

// Calls handle_invoke and waits for the answer.
struct Invoked {
    // True when handle_invoke took the command. When false, the request is left for the shell and
    // no reply is awaited.
    bool handled { false };
    // The first answer put in the box; empty when the call was not handled.
    std::optional<Reply> reply;
    // How many answers the box received in all, read after invoke's short pause.
    int answers { 0 };
};

// Dispatches through the real command table with a fresh reply box. When the call is taken, it
// waits for the first answer, then pauses 5 ms so that a stray second answer would also be
// counted. Unhandled calls skip both the wait and the pause.
Invoked invoke(shell::App& app, std::string command, shell::Payload payload)
{
    auto box = std::make_shared<ReplyBox>();
    Invoked invoked;
    invoked.handled = handle_invoke(make_request(std::move(command), std::move(payload), app, box));
    if (invoked.handled)
        invoked.reply = box->wait();
    // A second answer, if there were one, would have come with the first from the same code path.
    std::this_thread::sleep_for(invoked.handled ? 5ms : 0ms);
    invoked.answers = box->count();
    return invoked;
}

Invoked invoke(shell::App& app, std::string command, std::string json)
{
    // The text is not checked here, so text that is not JSON reaches the dispatcher exactly as
    // given.
    return invoke(app, std::move(command), json_payload(std::move(json)));
}

class DispatchTest : public ::testing::Test {
protected:
    // Each test gets its own temporary home, under which the settings store file is looked for.
    TemporaryHome m_home;
    TestApp m_app;
};

TEST_F(DispatchTest, UnknownNamesAreLeftToTheShell)
{
    // Names a lookup must not match: case changes, a surrounding space or newline, a hyphen
    // instead of an underscore, a shorter prefix, the empty name, and names absent from the table.
    // One entry is built with length 13 so that the trailing NUL is part of the string.
    std::string const names[] = {
        "Get_settings",
        "GET_SETTINGS",
        " get_settings",
        "get_settings ",
        "get_settings\n",
        "get-settings",
        "get_setting",
        "",
        std::string("get_settings\0", 13),
        "set_default_folder",
        "get_default_folder",
        "undo_last",
        "clean_folders",
    };
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        auto box = std::make_shared<ReplyBox>();
        auto request = make_request(name, json_payload("{}"), m_app, box);
        // A false return means the dispatcher neither answered the request nor consumed it.
        EXPECT_FALSE(handle_invoke(std::move(request)));
        // The request stays whole for the shell, which answers "Command {} not found" with it.
        EXPECT_EQ(request.command, name);
        // Plays the shell's part. The box must then hold exactly this rejection, showing that the
        // responder was still live after the dispatcher gave the request back.
        request.responder.reject("Command " + name + " not found");
        auto const reply = box->wait(1s);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->json, rejection("Command " + name + " not found"));
    }
}

TEST_F(DispatchTest, ArgumentErrorFrames)
{
    struct Row {
        std::string command;
        shell::Payload payload;
        std::string error;
    };
    // The shared tail of the two save_settings rows that send a bytes payload.
    std::string const settings_bytes = "command save_settings expected a value for key settings but the IPC call used a bytes payload";
    // For a keyed command, a payload that is not an object (an array, null or a number), or an
    // object without the exact key, reads as a missing key; keys that differ by case or by a
    // trailing space do not count. Once the key is found, the value reader's own error follows the
    // frame, for struct, array-form and enum readers alike. Empty and non-empty byte payloads fail
    // the same way.
    Row const rows[] = {
        { "save_settings", json_payload("{}"),
            "invalid args `settings` for command `save_settings`: command save_settings missing required key settings" },
        { "save_settings", json_payload("[]"),
            "invalid args `settings` for command `save_settings`: command save_settings missing required key settings" },
        { "save_settings", json_payload("null"),
            "invalid args `settings` for command `save_settings`: command save_settings missing required key settings" },
        { "save_settings", json_payload("5"),
            "invalid args `settings` for command `save_settings`: command save_settings missing required key settings" },
        { "save_settings", json_payload(R"({"Settings":{}, "settings ":{}})"),
            "invalid args `settings` for command `save_settings`: command save_settings missing required key settings" },
        { "save_settings", shell::BytePayload { 1, 2, 3 }, "invalid args `settings` for command `save_settings`: " + settings_bytes },
        { "save_settings", shell::BytePayload {}, "invalid args `settings` for command `save_settings`: " + settings_bytes },
        { "save_settings", json_payload(R"({"settings":5})"),
            "invalid args `settings` for command `save_settings`: invalid type: integer `5`, expected struct AppSettings" },
        { "save_settings", json_payload(R"({"settings":{}})"),
            "invalid args `settings` for command `save_settings`: missing field `tmdb_api_key`" },
        { "save_settings", json_payload(R"({"settings":["",40,"",false,null,"dark"]})"),
            "invalid args `settings` for command `save_settings`: invalid length 6, expected struct AppSettings with 7 elements" },
        { "test_media_server", json_payload("{}"),
            "invalid args `config` for command `test_media_server`: command test_media_server missing required key config" },
        { "test_media_server", shell::BytePayload { 0 },
            "invalid args `config` for command `test_media_server`: command test_media_server expected a value for key config but the IPC call used a bytes payload" },
        { "test_media_server", json_payload(R"({"config":{"server_type":"jellyfin","url":"http://x"}})"),
            "invalid args `config` for command `test_media_server`: missing field `token`" },
        { "test_media_server", json_payload(R"({"config":{"server_type":"Plex","url":"u","token":"t"}})"),
            "invalid args `config` for command `test_media_server`: unknown variant `Plex`, expected one of `plex`, `jellyfin`, `emby`, `kodi`" },
        { "test_media_server", json_payload(R"({"config":null})"),
            "invalid args `config` for command `test_media_server`: invalid type: null, expected struct MediaServerConfig" },
        { "test_media_server", json_payload(R"({"config":["kodi","u"]})"),
            "invalid args `config` for command `test_media_server`: invalid length 2, expected struct MediaServerConfig with 3 elements" },
        { "test_media_server", json_payload(R"({"config":["kodi","u","t","x"]})"),
            "invalid args `config` for command `test_media_server`: invalid length 4, expected fewer elements in array" },
        { "test_media_server", json_payload(R"({"config":{"server_type":{},"url":"u","token":"t"}})"),
            "invalid args `config` for command `test_media_server`: invalid value: map, expected map with a single key" },
        { "test_media_server", json_payload(R"({"config":{"server_type":7,"url":"u","token":"t"}})"),
            "invalid args `config` for command `test_media_server`: invalid type: integer `7`, expected string or map" },
        { "test_media_server", json_payload(R"({"config":{"server_type":"emby","url":1.5,"token":"t"}})"),
            "invalid args `config` for command `test_media_server`: invalid type: floating point `1.5`, expected a string" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.error);
        // Every row must be taken by the dispatcher and answered with the framed rejection.
        auto const invoked = invoke(m_app, row.command, row.payload);
        ASSERT_TRUE(invoked.handled);
        ASSERT_TRUE(invoked.reply.has_value());
        EXPECT_FALSE(invoked.reply->ok);
        EXPECT_EQ(invoked.reply->json, rejection(row.error));
        // Exactly one answer, counted after invoke's pause.
        EXPECT_EQ(invoked.answers, 1);
    }
    // No failed save reached the store: the settings file was never created in the app folder.
    EXPECT_FALSE(std::filesystem::exists(m_home.app_folder() / SETTINGS_STORE_PATH));
}

TEST_F(DispatchTest, ArgumentsThatAreNotJson)
{
    // The JSON is cut short. The frame then carries a parser message after a fixed prefix, so only
    // the prefix is checked; rfind at position 0 acts as a starts-with test.
    auto const invoked = invoke(m_app, "save_settings", "{\"settings\":");
    ASSERT_TRUE(invoked.reply.has_value());
    EXPECT_FALSE(invoked.reply->ok);
    EXPECT_EQ(invoked.reply->json.rfind("\"invalid args `settings` for command `save_settings`: the arguments are not valid JSON: ", 0), 0u)
        << invoked.reply->json;
}

TEST_F(DispatchTest, CommandsWithoutKeysIgnoreThePayload)
{
    // get_settings and refresh_media_server read no keys. An array, text that is not JSON and a
    // bytes payload therefore all succeed, because the payload is never parsed.
    for (auto const& payload : { json_payload("{}"), json_payload("[1]"), json_payload("not json"), shell::Payload { shell::BytePayload { 9 } } }) {
        auto const settings = invoke(m_app, "get_settings", payload);
        ASSERT_TRUE(settings.reply.has_value());
        EXPECT_TRUE(settings.reply->ok);
        auto const refresh = invoke(m_app, "refresh_media_server", payload);
        ASSERT_TRUE(refresh.reply.has_value());
        EXPECT_TRUE(refresh.reply->ok);
        EXPECT_EQ(refresh.reply->json, "null");
    }
}

TEST_F(DispatchTest, MediaServerCommands)
{
    struct Row {
        std::string_view config;
    };
    // These rows use the object form, the array form with empty strings, and a server_type given
    // as a single-key map with a null value, with keys in any order plus an unknown key. All of
    // them read without error, so the answer comes from the body.
    Row const rows[] = {
        { R"({"server_type":"jellyfin","url":"http://127.0.0.1:8096","token":"secret"})" },
        { R"(["kodi","",""])" },
        { R"({"token":"t","server_type":{"emby":null},"url":"u","extra":[1,2]})" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.config);
        auto const invoked = invoke(m_app, "test_media_server", std::string(R"({"config":)") + std::string(row.config) + "}");
        ASSERT_TRUE(invoked.reply.has_value());
        EXPECT_FALSE(invoked.reply->ok);
        EXPECT_EQ(invoked.reply->json, rejection("Media server connection is temporarily disabled."));
        // The rejection comes from a thread other than the caller's, as for an asynchronous
        // command.
        EXPECT_NE(invoked.reply->thread, std::this_thread::get_id());
    }
    // 48 is the length of "Media server connection is temporarily disabled.", the text the rows
    // above expect; this ties the constant to that text.
    EXPECT_EQ(std::string_view(MEDIA_SERVER_DISABLED).size(), 48u);

    // refresh_media_server answers null whether or not a media server is stored, and reads nothing.
    auto const saved = invoke(m_app, "save_settings",
        R"({"settings":{"tmdb_api_key":"","tmdb_image_limit":40,"naming_pattern":"p","generate_nfo":false,)"
        R"("media_server":{"server_type":"plex","url":"http://127.0.0.1:32400","token":"t"},"color_mode":"dark","crash_diagnostics_enabled":false}})");
    ASSERT_TRUE(saved.reply.has_value());
    ASSERT_TRUE(saved.reply->ok) << saved.reply->json;
    // Even with a media server now saved, refresh still answers null.
    auto const refresh = invoke(m_app, "refresh_media_server", "{}");
    ASSERT_TRUE(refresh.reply.has_value());
    EXPECT_TRUE(refresh.reply->ok);
    EXPECT_EQ(refresh.reply->json, "null");
    EXPECT_NE(refresh.reply->thread, std::this_thread::get_id());
}

TEST_F(DispatchTest, GetSettingsWritesTheRecordInFieldOrder)
{
    auto const invoked = invoke(m_app, "get_settings", "{}");
    ASSERT_TRUE(invoked.reply.has_value());
    EXPECT_TRUE(invoked.reply->ok);
    // Compact output with keys in the struct's field order rather than sorted, showing the
    // defaults of a store nothing has been saved to.
    EXPECT_EQ(invoked.reply->json,
        R"json({"tmdb_api_key":"","tmdb_image_limit":40,"naming_pattern":"{title} ({year})","generate_nfo":false,)json"
        R"json("media_server":null,"color_mode":"dark","crash_diagnostics_enabled":false})json");
    // As a synchronous command, it answers on the calling thread.
    EXPECT_EQ(invoked.reply->thread, std::this_thread::get_id());
}

TEST(CommandTable, RowsKeepTheOrderAndModesOfTheCommandSet)
{
    struct Row {
        std::string_view name;
        Mode mode;
    };
    // Every command the table may hold, in table order, with its mode.
    constexpr Row ALL[] = {
        { "rename_files", Mode::Async },
        { "tmdb_search", Mode::Async },
        { "tmdb_images", Mode::Async },
        { "scan_folder", Mode::Sync },
        { "preview_renames", Mode::Sync },
        { "preview_renames_tmdb", Mode::Async },
        { "get_settings", Mode::Sync },
        { "save_settings", Mode::Sync },
        { "refresh_media_server", Mode::Async },
        { "test_media_server", Mode::Async },
        { "get_active_filters", Mode::Sync },
        { "get_pending_filters", Mode::Sync },
        { "all_patterns", Mode::Sync },
        { "record_confirmed", Mode::Sync },
        { "batch_scan", Mode::Sync },
        { "confirm_promotion", Mode::Sync },
        { "reject_promotion", Mode::Sync },
        { "add_protected", Mode::Sync },
        { "remove_protected", Mode::Sync },
        { "get_dismissed", Mode::Sync },
        { "undismiss", Mode::Sync },
        { "add_manual", Mode::Sync },
        { "remove_filter", Mode::Sync },
        { "toggle_active", Mode::Sync },
        { "smart_match_filename", Mode::Sync },
        { "save_correction", Mode::Sync },
        { "scan_health", Mode::Sync },
        { "update_crash_diagnostics", Mode::Sync },
        { "capture_error", Mode::Sync },
        { "capture_exception", Mode::Sync },
    };
    // The index in ALL just past the last matched row. Searching only from there rejects a name
    // that repeats or comes before an earlier one. Rows of ALL may be skipped, so the table can
    // hold a subset in this order.
    std::size_t next = 0;
    for (auto const& command : command_table()) {
        SCOPED_TRACE(command.name);
        auto const* found = std::find_if(std::begin(ALL) + static_cast<std::ptrdiff_t>(next), std::end(ALL),
            [&](Row const& row) { return row.name == command.name; });
        ASSERT_NE(found, std::end(ALL)) << "unknown, repeated or out of order";
        EXPECT_EQ(found->mode, command.mode);
        next = static_cast<std::size_t>(found - std::begin(ALL)) + 1;
    }
    // The four commands that the other tests call must be present, whatever else the table skips.
    for (std::string_view name : { "get_settings", "save_settings", "refresh_media_server", "test_media_server" }) {
        EXPECT_TRUE(std::any_of(command_table().begin(), command_table().end(), [&](Command const& command) { return command.name == name; }))
            << name;
    }
}

// Bodies of a table made for these tests.
std::atomic<int> g_body_runs { 0 };

// Joins its arguments with colons and counts its runs, so tests can show that an argument failure
// stopped the call before the body. A missing third gives "none": ("a", 5, nullopt) becomes
// "a:5:none".
std::string two_arguments(std::string first, std::uint64_t second, std::optional<std::string> third)
{
    ++g_body_runs;
    return first + ":" + std::to_string(second) + ":" + third.value_or("none");
}

base::Result<std::vector<std::string>> failing_body(bool fail)
{
    // When fail is true, the dispatcher passes this text on as the rejection, with no invalid-args
    // frame.
    if (fail)
        return base::Result<std::vector<std::string>>::failure("the body's own text");
    return std::vector<std::string> { "a", "b" };
}

std::map<std::string, bool> map_body()
{
    // std::map keeps its keys sorted, so the answer is {"x":true,"y":false} whatever the order
    // written here.
    return { { "y", false }, { "x", true } };
}

// Synchronous bodies count how many run at once.
std::atomic<int> g_sync_running { 0 };
// The most sync bodies seen running at the same time. It is global, so each test that reads it
// resets it first.
std::atomic<int> g_sync_peak { 0 };

void sync_body(std::uint64_t milliseconds)
{
    // Counts this run in, then raises the peak to now. compare_exchange_weak reloads seen on each
    // failure, so the loop ends once the stored peak is at least now or this store succeeds.
    int const now = ++g_sync_running;
    int seen = g_sync_peak.load();
    while (now > seen && !g_sync_peak.compare_exchange_weak(seen, now)) { }
    // Keeps the body running long enough that an overlapping call would push the peak above 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    --g_sync_running;
}

// Asynchronous bodies that wait for each other: a gate opened by name.
class Gates {
public:
    // Marks name open for good and wakes every waiter; the notify comes after the lock is
    // released. Gates are never closed, so each test uses names of its own.
    void open(std::string const& name)
    {
        {
            std::lock_guard lock { m_mutex };
            m_open.push_back(name);
        }
        m_changed.notify_all();
    }
    bool wait(std::string const& name)
    {
        std::unique_lock lock { m_mutex };
        // Waits up to 10 s for the name to be opened. It returns false on timeout, so a body whose
        // gate never opens still answers instead of holding its worker forever.
        return m_changed.wait_for(lock, 10s, [&] { return std::find(m_open.begin(), m_open.end(), name) != m_open.end(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_open;
};

// One set of gates for the whole process, shared by every gated call.
Gates g_gates;

// Opens the gate `open`, then waits for the gate `wait` (empty: no wait); answers whether it opened.
bool gated_body(std::string open, std::string wait)
{
    if (!open.empty())
        g_gates.open(open);
    // An empty wait name returns true at once. Otherwise the answer reports whether the gate
    // opened within the wait.
    return wait.empty() || g_gates.wait(wait);
}

// Writes its answer itself, after what the writer was begun with.
json::WrittenJson written_body(json::Writer writer, std::string text)
{
    // The writer reaches the body already begun. The array is written after whatever it holds, and
    // take() returns the finished text as the answer.
    writer.begin_array();
    writer.string(text);
    writer.end_array();
    return { writer.take() };
}

// The test-only table. two and two_async share a body and differ only in mode; written takes an
// AnswerWriter ahead of its one keyed argument.
constexpr Command TEST_COMMANDS[] = {
    command<two_arguments, Arg<"first", std::string>, Arg<"second", std::uint64_t>, Arg<"third", std::optional<std::string>>>("two", Mode::Sync),
    command<two_arguments, Arg<"first", std::string>, Arg<"second", std::uint64_t>, Arg<"third", std::optional<std::string>>>("two_async", Mode::Async),
    command<failing_body, Arg<"fail", bool>>("fails", Mode::Sync),
    command<map_body>("map", Mode::Sync),
    command<sync_body, Arg<"ms", std::uint64_t>>("sync", Mode::Sync),
    command<gated_body, Arg<"open", std::string>, Arg<"wait", std::string>>("gated", Mode::Async),
    command<written_body, AnswerWriter, Arg<"text", std::string>>("written", Mode::Async),
};

// Dispatches against TEST_COMMANDS with a fresh reply box and returns the box without waiting.
// Every name used is in that table, so each call must be taken.
std::shared_ptr<ReplyBox> send(shell::App& app, std::string command, std::string json, Stage stage = Stage::Run)
{
    auto box = std::make_shared<ReplyBox>();
    EXPECT_TRUE(dispatch(TEST_COMMANDS, make_request(std::move(command), json_payload(std::move(json)), app, box), stage));
    return box;
}

TEST_F(DispatchTest, ArgumentsAreReadInOrderAndTheFirstFailureStops)
{
    struct Row {
        std::string command;
        std::string json;
        bool ok;
        std::string answer;
    };
    // These rows cover several rules. JSON key order does not matter, extra keys are ignored, a
    // null optional is the same as an absent one, and a repeated key keeps its last value.
    // Arguments are read in declared order and stop at the first failure, so {"second":"x"}
    // reports first. u64 rejects negative and fractional numbers but takes its maximum. A body's
    // own failure text is passed on bare. map reads no keys, so a null payload works.
    Row const rows[] = {
        { "two", R"({"second":5,"first":"a"})", true, R"("a:5:none")" },
        { "two", R"({"first":"a","second":5,"third":null,"fourth":1})", true, R"("a:5:none")" },
        { "two", R"({"first":"a","second":5,"third":"c"})", true, R"("a:5:c")" },
        { "two", R"({"first":"a","first":"b","second":5})", true, R"("b:5:none")" },
        { "two", R"({})", false, "invalid args `first` for command `two`: command two missing required key first" },
        { "two", R"({"second":"x"})", false, "invalid args `first` for command `two`: command two missing required key first" },
        { "two", R"({"first":"a","second":-1})", false, "invalid args `second` for command `two`: invalid value: integer `-1`, expected u64" },
        { "two", R"({"first":"a","second":1.5})", false, "invalid args `second` for command `two`: invalid type: floating point `1.5`, expected u64" },
        { "two", R"({"first":"a","second":5,"third":5})", false, "invalid args `third` for command `two`: invalid type: integer `5`, expected a string" },
        { "two_async", R"({"first":1})", false, "invalid args `first` for command `two_async`: invalid type: integer `1`, expected a string" },
        { "two_async", R"({"first":"a","second":18446744073709551615})", true, R"("a:18446744073709551615:none")" },
        { "fails", R"({"fail":true})", false, "the body's own text" },
        { "fails", R"({"fail":false})", true, R"(["a","b"])" },
        { "fails", R"({"fail":"true"})", false, "invalid args `fail` for command `fails`: invalid type: string \"true\", expected a boolean" },
        { "map", "null", true, R"({"x":true,"y":false})" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.command + " " + row.json);
        int const runs_before = g_body_runs;
        auto const reply = send(m_app, row.command, row.json)->wait();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->ok, row.ok);
        EXPECT_EQ(reply->json, row.ok ? row.answer : rejection(row.answer));
        // For the two-argument commands, the run counter must not move when reading failed.
        if (!row.ok && row.command.starts_with("two")) {
            EXPECT_EQ(g_body_runs, runs_before) << "the body ran after an argument failure";
        }
    }
}

// Through a channel that writes envelopes, every kind of answer arrives as the envelope of the value that a
// channel of bare values gets, written in one piece.
TEST_F(DispatchTest, AnswersArriveInTheEnvelopeOfTheCall)
{
    struct Row {
        std::string command;
        std::string json;
        Stage stage;
    };
    // Every kind of answer: sync and async results, an arguments-only read, an argument error, a
    // body failure and a body success, a map, a void body, and a self-written answer with good and
    // bad text.
    Row const rows[] = {
        { "two", R"({"first":"a","second":5})", Stage::Run },
        { "two_async", R"({"first":"a","second":5})", Stage::Run },
        { "two", R"({"first":"a","second":5})", Stage::ArgumentsOnly },
        { "two", R"({})", Stage::Run },
        { "fails", R"({"fail":true})", Stage::Run },
        { "fails", R"({"fail":false})", Stage::Run },
        { "map", "{}", Stage::Run },
        { "sync", R"({"ms":0})", Stage::Run },
        { "written", R"({"text":"q\"é"})", Stage::Run },
        { "written", R"({"text":1})", Stage::Run },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.command + " " + row.json);
        // First, the same call through a box that receives bare values.
        auto const bare = send(m_app, row.command, row.json, row.stage)->wait();
        ASSERT_TRUE(bare.has_value());
        auto box = std::make_shared<ReplyBox>();
        // A channel with call id "7". Its callback gets the whole envelope text at once and files
        // it in the box.
        auto channel = std::make_shared<shell::detail::ReplyChannel>("7", [box](bool ok, std::string envelope) { box->put(ok, std::move(envelope)); });
        ASSERT_TRUE(dispatch(TEST_COMMANDS, shell::CommandRequest {
            row.command,
            json_payload(row.json),
            shell::CallingWindow { "main", &m_app },
            shell::Responder { std::move(channel) },
        }, row.stage));
        auto const enveloped = box->wait();
        ASSERT_TRUE(enveloped.has_value());
        EXPECT_EQ(enveloped->ok, bare->ok);
        // The envelope must equal what answer_envelope builds from the bare answer for id 7, for
        // every row and stage.
        EXPECT_EQ(enveloped->json, shell::detail::answer_envelope(bare->ok, bare->json, "7"));
    }
    // The bare form of the written answer: the quote is escaped, while é is kept as is.
    EXPECT_EQ(send(m_app, "written", R"({"text":"q\"é"})")->wait()->json, R"(["q\"é"])");
}

TEST_F(DispatchTest, ArgumentsOnlyStageReadsWithoutRunningTheBody)
{
    int const runs_before = g_body_runs;
    auto const good = send(m_app, "two", R"({"first":"a","second":5})", Stage::ArgumentsOnly)->wait();
    ASSERT_TRUE(good.has_value());
    EXPECT_TRUE(good->ok);
    // Arguments that read correctly give a null answer, because the body is skipped.
    EXPECT_EQ(good->json, "null");
    auto const bad = send(m_app, "two_async", R"({"first":"a"})", Stage::ArgumentsOnly)->wait();
    ASSERT_TRUE(bad.has_value());
    // A failed read in this stage still names the first missing key.
    EXPECT_EQ(bad->json, rejection("invalid args `second` for command `two_async`: command two_async missing required key second"));
    // Neither call ran the body, not even the one whose arguments read correctly.
    EXPECT_EQ(g_body_runs, runs_before);
}

TEST_F(DispatchTest, SynchronousCallsRunInsideTheDispatcherOneAtATime)
{
    g_sync_peak = 0;
    std::vector<std::shared_ptr<ReplyBox>> boxes;
    // Asynchronous calls keep workers busy while the synchronous ones run.
    auto const blocked = send(m_app, "gated", R"({"open":"","wait":"sync-done"})");
    for (int i = 0; i < 5; ++i) {
        auto box = send(m_app, "sync", R"({"ms":20})");
        // Answered before the dispatcher returned, on this thread.
        ASSERT_EQ(box->count(), 1);
        EXPECT_EQ(box->wait(0ms)->thread, std::this_thread::get_id());
        boxes.push_back(box);
    }
    // Five 20 ms bodies ran, and none of them overlapped another.
    EXPECT_EQ(g_sync_peak, 1);
    // The async call is still held, so the synchronous calls did not wait for it.
    EXPECT_EQ(blocked->count(), 0);
    g_gates.open("sync-done");
    ASSERT_TRUE(blocked->wait().has_value());
    // The gate opened within the wait, so the body answered true.
    EXPECT_EQ(blocked->wait()->json, "true");
}

TEST_F(DispatchTest, AsynchronousCallsRunInParallelAndAnswerInEitherOrder)
{
    // Each of the two calls below finishes only once the other has started, so they need two
    // workers at the same time.
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "the runtime has a single worker on this machine";
    // The first call waits for the second to have started, so both run at once; the first answers last.
    auto const first = send(m_app, "gated", R"({"open":"first-started","wait":"second-started"})");
    // first cannot answer yet, because second has not been sent.
    EXPECT_EQ(first->count(), 0);
    auto const second = send(m_app, "gated", R"({"open":"second-started","wait":"first-started"})");
    auto const first_reply = first->wait();
    auto const second_reply = second->wait();
    ASSERT_TRUE(first_reply && second_reply);
    EXPECT_EQ(first_reply->json, "true");
    EXPECT_EQ(second_reply->json, "true");
    EXPECT_NE(first_reply->thread, std::this_thread::get_id());
    // Two different workers ran the calls, and neither ran on the test thread.
    EXPECT_NE(first_reply->thread, second_reply->thread);

    // A call that waits for a later one answers after it.
    auto const waiting = send(m_app, "gated", R"({"open":"","wait":"later-answered"})");
    auto const later = send(m_app, "gated", R"({"open":"","wait":""})");
    auto const later_reply = later->wait();
    ASSERT_TRUE(later_reply.has_value());
    g_gates.open("later-answered");
    auto const waiting_reply = waiting->wait();
    ASSERT_TRUE(waiting_reply.has_value());
    // sequence orders answers across all boxes; the waiting call must come after the later one.
    EXPECT_GT(waiting_reply->sequence, later_reply->sequence);
    // Each box got exactly one answer, even though the two calls answered in reverse order.
    EXPECT_EQ(waiting->count(), 1);
    EXPECT_EQ(later->count(), 1);
}

}

}
