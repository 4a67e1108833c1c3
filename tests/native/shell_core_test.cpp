// The shell core with a back end of the test's own: key and origin checks, routing, payloads,
// answers from other threads, plugins and the ready sequence.
#include "core/core.h"
#include "core/json_members.h"

#include "shell/builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace shell::detail {
namespace {

constexpr char const* APP_ORIGIN = "test://app";

// A back end that keeps everything in memory and runs "main thread" work on the caller.
class TestBackend final : public Backend {
public:
    base::Result<void> build(Context const&, BackendHost&) override { return {}; }
    void run_loop() override { }
    // Runs the task at once on the calling thread instead of queuing it, so anything handed to it
    // has finished before that caller goes on.
    void post_to_main(std::function<void()> task) override { task(); }
    // Records "window " plus the label in events, so CreatesTheStartWindowsBeforeTheSetupHook can
    // check which windows were made and in what order.
    base::Result<void> create_window(WindowConfig const& window) override
    {
        events.push_back("window " + window.label);
        return {};
    }
    std::string app_origin() const override { return APP_ORIGIN; }
    // Records the URL and reports success at once; ChecksPluginOperationsAgainstTheCallingWindow
    // reads opened to see which URLs actually reached the back end.
    void open_url(std::string const& url, std::function<void(base::Result<void>)> done) override
    {
        opened.push_back(url);
        done(base::Result<void> {});
    }
    // Answers with whatever dialog_answer holds at the time, so a test chooses the dialog's result
    // by setting dialog_answer before the call.
    void open_dialog(DialogOptions const&, std::function<void(DialogAnswer)> done) override { done(dialog_answer); }
    void message_box(MessageBoxOptions const&, std::function<void(bool)> done) override { done(true); }
    std::map<std::string, std::string> const& overrides() const override { return m_overrides; }

    // Ordered log shared by create_window and the setup hook that
    // CreatesTheStartWindowsBeforeTheSetupHook installs.
    std::vector<std::string> events;
    std::vector<std::string> opened;
    DialogAnswer dialog_answer;

private:
    std::map<std::string, std::string> m_overrides;
};

// What sink gathers from the envelopes sent for one call: how many arrived, the id and value as
// raw JSON text, whether the answer was ok, and the thread that delivered it.
struct Reply {
    // A handled call is expected to raise this to exactly 1, and a refused call to leave it at 0.
    int count { 0 };
    std::string call_id;
    bool ok { false };
    std::string json;
    std::thread::id thread;
};

class CoreTest : public ::testing::Test {
protected:
    // Twenty characters, the length make_bridge_key gives; the refusal test changes only its last
    // letter's case or cuts it to ten characters.
    static constexpr char const* KEY = "0123456789abcdefghij";

    // Every core shares m_backend, which the fixture owns, so tests can read events, opened and
    // dialog_answer after the core has acted.
    Core make_core(InvokeHandler handler, SetupHook setup = nullptr)
    {
        Context context;
        context.config.identifier = "org.example.core-test";
        // "main" and "later" differ in their last flag, and the ready test expects only "main" to
        // be created at start.
        context.config.windows.push_back(WindowConfig { "main", "index.html", "Test", 800, 600, true, true });
        context.config.windows.push_back(WindowConfig { "later", "index.html", "Later", 800, 600, true, false });
        context.capabilities.push_back(Capability { "default", { "main" },
            { Permission { "dialog:allow-open", {} }, Permission { "opener:allow-open-url", { "https://*" } } } });
        return Core { std::move(context), { plugins::url_opener(), plugins::settings_store(), plugins::file_dialog() },
            std::move(setup), std::move(handler), KEY, m_backend };
    }

    // Id "1" and no byte payload; the key defaults to KEY, so passing another key builds a call
    // that should be refused.
    static PageCall call(std::string const& command, std::string const& arguments = "{}", std::string const& key = KEY)
    {
        return PageCall { "1", key, command, arguments, std::nullopt };
    }

    // Carries the base64 text in the bytes member with "{}" as arguments, the shape read_page_call
    // yields for a call with "bytes".
    static PageCall bytes_call(std::string const& command, std::string const& base64)
    {
        return PageCall { "1", KEY, command, "{}", base64 };
    }

    // Takes each envelope apart into the call's id and the answer's value, as written.
    ReplySink sink(Reply& reply)
    {
        // Captures reply by reference, so the Reply must outlive every answer; the thread test
        // joins its worker before reply goes out of scope.
        return [&reply](std::string envelope) {
            reply.count++;
            reply.thread = std::this_thread::get_id();
            // Values stay as written, so reply.json holds an error text with its quotes and
            // escapes, for example "\"own error\"".
            auto const members = top_level_members(envelope);
            // A failed ASSERT inside this void lambda only leaves the lambda, so a malformed
            // envelope stops its own processing but not the test.
            ASSERT_TRUE(members) << envelope;
            for (JsonMember const& member : members.value()) {
                if (member.key == "id") {
                    reply.call_id = member.value;
                } else {
                    // Any member other than "id" must be "ok" or "error", and it decides both ok
                    // and json.
                    ASSERT_TRUE(member.key == "ok" || member.key == "error") << envelope;
                    reply.ok = member.key == "ok";
                    reply.json = member.value;
                }
            }
        };
    }

    TestBackend m_backend;
};

// The handler counts every call it sees; 0 after all rows shows each refusal happened before
// routing, and reply.count 0 shows a refused call gets no envelope at all.
TEST_F(CoreTest, RefusesCallsWithoutTheKeyOrFromAnotherOrigin)
{
    int handled = 0;
    Core core = make_core([&](CommandRequest&&) { return ++handled, true; });
    struct Row {
        char const* name;
        std::string origin;
        PageCall call;
    };
    std::vector<Row> const rows {
        { "wrong key", APP_ORIGIN, call("x", "{}", "0123456789abcdefghiJ") },
        { "short key", APP_ORIGIN, call("x", "{}", "0123456789") },
        { "missing key", APP_ORIGIN, call("x", "{}", "") },
        { "another origin", "http://localhost:1430", call("x") },
        { "opaque origin", "null", call("x") },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        Reply reply;
        EXPECT_FALSE(core.on_page_call("main", row.origin, row.call, sink(reply)));
        EXPECT_EQ(reply.count, 0);
    }
    EXPECT_EQ(handled, 0);
}

TEST_F(CoreTest, HandsTheCallIdToTheBackEnd)
{
    Core core = make_core([](CommandRequest&& request) {
        request.responder.resolve("null");
        return true;
    });
    // Ids are raw JSON: an integer, a negative fraction, a string with an escaped quote and a
    // string holding a closing script tag; each must come back byte for byte.
    for (std::string const id : { "7", "-2.5", R"("a\"b")", R"("</script>")" }) {
        SCOPED_TRACE(id);
        PageCall with_id = call("x");
        with_id.id = id;
        Reply reply;
        EXPECT_TRUE(core.on_page_call("main", APP_ORIGIN, with_id, sink(reply)));
        EXPECT_EQ(reply.count, 1);
        EXPECT_EQ(reply.call_id, id);
    }
}

TEST_F(CoreTest, HandsTheArgumentsTextOverUnchanged)
{
    std::string received;
    // The handler checks the command, the calling window's label and that the window's app is this
    // core as App.
    Core core = make_core([&](CommandRequest&& request) {
        received = std::get<JsonPayload>(request.payload).text;
        EXPECT_EQ(request.command, "scan_folder");
        EXPECT_EQ(request.window.label, "main");
        EXPECT_EQ(request.window.app, static_cast<App*>(&core));
        request.responder.resolve("[1,2]");
        return true;
    });
    // Duplicate keys, odd spacing and "1.50" must reach the handler byte for byte, so the
    // arguments text is not parsed and rewritten on the way.
    std::string const arguments = R"({ "path":"/a", "path" : "/b",  "n":1.50 })";
    Reply reply;
    EXPECT_TRUE(core.on_page_call("main", APP_ORIGIN, call("scan_folder", arguments), sink(reply)));
    EXPECT_EQ(received, arguments);
    EXPECT_EQ(reply.count, 1);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, "[1,2]");
}

TEST_F(CoreTest, DeliversRawBytePayloads)
{
    // Starts non-empty so the empty-payload case proves the handler overwrote it.
    std::vector<std::uint8_t> received { 9 };
    Core core = make_core([&](CommandRequest&& request) {
        received = std::get<BytePayload>(request.payload);
        request.responder.resolve("null");
        return true;
    });
    Reply reply;
    // "AAH+/w==" uses both "+" and "/" of the standard alphabet and decodes to the four bytes
    // checked below.
    EXPECT_TRUE(core.on_page_call("main", APP_ORIGIN, bytes_call("upload", "AAH+/w=="), sink(reply)));
    EXPECT_EQ(received, (std::vector<std::uint8_t> { 0x00, 0x01, 0xfe, 0xff }));

    Reply empty;
    EXPECT_TRUE(core.on_page_call("main", APP_ORIGIN, bytes_call("upload", ""), sink(empty)));
    EXPECT_TRUE(received.empty());

    Reply bad;
    // Malformed base64 still counts as handled: on_page_call returns true and the page gets an
    // error naming the command.
    EXPECT_TRUE(core.on_page_call("main", APP_ORIGIN, bytes_call("upload", "AA="), sink(bad)));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.json, R"("the byte payload of upload is not valid base64")");
}

TEST_F(CoreTest, AnswersUnknownNamesAsNotFoundWithTheNameAsSent)
{
    // Returning false for every command sends each name to the not-found answer.
    Core core = make_core([](CommandRequest&&) { return false; });
    // Wrong case, a leading space, non-ASCII letters, an unknown plugin and a plugin name with no
    // operation must all be reported with the name exactly as sent.
    for (std::string const name : { "nope", "Get_Settings", " scan_folder", "ünï code", "plugin:nothing|open", "plugin:dialog" }) {
        SCOPED_TRACE(name);
        Reply reply;
        EXPECT_TRUE(core.on_page_call("main", APP_ORIGIN, call(name), sink(reply)));
        EXPECT_EQ(reply.count, 1);
        EXPECT_FALSE(reply.ok);
        // Comparing the parsed value makes the check independent of how non-ASCII characters are
        // escaped in the envelope.
        EXPECT_EQ(nlohmann::json::parse(reply.json), "Command " + name + " not found");
    }
}

TEST_F(CoreTest, TakesOneAnswerFromAnyThread)
{
    std::thread worker;
    Core core = make_core([&](CommandRequest&& request) {
        // The worker owns the moved responder and answers three times; only the first answer, 42,
        // may reach the page.
        worker = std::thread([responder = std::move(request.responder)]() mutable {
            responder.resolve("42");
            responder.reject("late");
            responder.resolve("43");
        });
        return true;
    });
    Reply reply;
    EXPECT_TRUE(core.on_page_call("main", APP_ORIGIN, call("slow"), sink(reply)));
    // Joining first ensures the worker's answers are done before the reply is read.
    worker.join();
    EXPECT_EQ(reply.count, 1);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, "42");
    // The envelope must be delivered on the worker thread, because TestBackend runs main-thread
    // work on whichever thread posts it.
    EXPECT_NE(reply.thread, std::this_thread::get_id());
}

TEST_F(CoreTest, AHandlerThatAnsweredAndSaysNotMineAnswersOnce)
{
    // Rejects and then disowns the call; the core must not add a not-found answer to the one
    // already given.
    Core core = make_core([](CommandRequest&& request) {
        request.responder.reject("own error");
        return false;
    });
    Reply reply;
    EXPECT_TRUE(core.on_page_call("main", APP_ORIGIN, call("x"), sink(reply)));
    EXPECT_EQ(reply.count, 1);
    EXPECT_EQ(reply.json, R"("own error")");
}

TEST_F(CoreTest, ChecksPluginOperationsAgainstTheCallingWindow)
{
    Core core = make_core([](CommandRequest&&) { return false; });
    struct Row {
        char const* window;
        char const* command;
        char const* arguments;
        bool ok;
        std::string json;
    };
    std::vector<Row> const rows {
        { "main", "plugin:opener|open_url", R"({"url":"https://example.org/"})", true, "null" },
        { "other", "plugin:opener|open_url", R"({"url":"https://example.org/"})", false,
            R"("plugin:opener|open_url is not allowed for the window \"other\": the permission opener:allow-open-url is not granted")" },
        { "main", "plugin:opener|open_url", R"({"url":"http://example.org/"})", false,
            R"x("not allowed to open the URL \"http://example.org/\": it matches none of the opener's scopes (https://*)")x" },
        { "main", "plugin:opener|open_url", R"({"url":"https://example.org/a b"})", false,
            R"("not allowed to open the URL \"https://example.org/a b\": it contains spaces or control characters")" },
        { "main", "plugin:opener|open_url", R"({"address":"https://example.org/"})", false,
            R"("plugin:opener|open_url needs the argument \"url\" as a text")" },
        { "main", "plugin:dialog|open", R"({"options":{"directory":"yes"}})", false,
            R"("plugin:dialog|open: \"options.directory\" must be true or false")" },
        { "main", "plugin:dialog|open", R"({"options":{"directory":true}})", true, "null" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string { row.window } + " " + row.command + " " + row.arguments);
        Reply reply;
        EXPECT_TRUE(core.on_page_call(row.window, APP_ORIGIN, call(row.command, row.arguments), sink(reply)));
        EXPECT_EQ(reply.ok, row.ok);
        EXPECT_EQ(reply.json, row.json);
    }
    // Only the first row's URL reaches the back end; every refused row must stop before open_url.
    EXPECT_EQ(m_backend.opened, std::vector<std::string> { "https://example.org/" });
}

TEST_F(CoreTest, AnswersTheOpenDialogAsNothingOnePathOrAList)
{
    Core core = make_core([](CommandRequest&&) { return false; });
    struct Row {
        DialogAnswer answer;
        bool multiple;
        std::string json;
    };
    // No answer and an empty list both give null; one path gives a bare text without "multiple"
    // and a one-element list with it; non-ASCII paths stay unescaped UTF-8.
    std::vector<Row> const rows {
        { std::nullopt, false, "null" },
        { std::vector<std::string> {}, true, "null" },
        { std::vector<std::string> { "/a b" }, false, R"("/a b")" },
        { std::vector<std::string> { "/a" }, true, R"(["/a"])" },
        { std::vector<std::string> { "/a", "/ü" }, true, R"(["/a","/ü"])" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.json);
        m_backend.dialog_answer = row.answer;
        Reply reply;
        std::string const arguments = std::string { R"({"options":{"directory":false,"multiple":)" } + (row.multiple ? "true" : "false") + "}}";
        EXPECT_TRUE(core.on_page_call("main", APP_ORIGIN, call("plugin:dialog|open", arguments), sink(reply)));
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.json, row.json);
    }
}

TEST_F(CoreTest, CreatesTheStartWindowsBeforeTheSetupHook)
{
    // The hook writes into the same events log as create_window, so the log's order shows windows
    // come before setup.
    Core core = make_core([](CommandRequest&&) { return false; }, [&](App& app) {
        m_backend.events.push_back("setup " + app.config().identifier);
        return base::Result<void> {};
    });
    core.on_ready();
    EXPECT_EQ(m_backend.events, (std::vector<std::string> { "window main", "setup org.example.core-test" }));
}

TEST_F(CoreTest, PutsTheKeyIntoTheBridgeScriptAsJsonText)
{
    Core core = make_core([](CommandRequest&&) { return false; });
    // The transport text is given as a placeholder so its position in the finished script can be
    // found.
    std::string const script = core.init_script("/* transport */");
    // The key appears as a JSON string literal in a const declaration, and the "BRIDGE_KEY"
    // placeholder must be gone.
    EXPECT_NE(script.find("const KEY = \"0123456789abcdefghij\";"), std::string::npos);
    EXPECT_EQ(script.find("BRIDGE_KEY"), std::string::npos);
    // The transport must come before the assignment to bridge.invoke.
    EXPECT_LT(script.find("/* transport */"), script.find("bridge.invoke ="));
    EXPECT_NE(script.find("plugin:opener|open_url"), std::string::npos);
    EXPECT_NE(script.find("window.confirm"), std::string::npos);
}

}
}
