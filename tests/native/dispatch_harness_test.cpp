// The command layer through the test twin's POST /invoke: the same dispatcher, threads and store as the window.
#include "fakes/fake_ollama.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

namespace {

using test::Harness;

// The default record exactly as get_settings writes it: compact, with keys in field order. Several
// tests compare whole bodies against this text, so a change to any default or to the field order
// must be made here too.
constexpr char DEFAULT_SETTINGS[] = R"json({"tmdb_api_key":"","tmdb_image_limit":40,"naming_pattern":"{title} ({year})",)json"
                                    R"json("generate_nfo":false,"media_server":null,"color_mode":"dark","crash_diagnostics_enabled":false})json";

// Builds the POST /invoke body by hand. The command name goes through nlohmann::json, so quotes
// and backslashes in it are escaped. The args text is pasted in unchanged and must already be
// JSON. For example, invoke_body("get_settings", "{}") gives {"cmd":"get_settings","args":{}}.
std::string invoke_body(std::string const& command, std::string const& args)
{
    return "{\"cmd\":" + nlohmann::json(command).dump() + ",\"args\":" + args + "}";
}

TEST(DispatchThroughHarness, UnknownNamesAreNotFound)
{
    Harness harness;
    // Each name differs from a real command only by case or by a leading or trailing space, or is
    // a name the command table lacks. All of them must come back as not found: names are neither
    // trimmed nor case-folded.
    for (std::string const name : { "Get_settings", " get_settings", "get_settings ", "GET_SETTINGS", "undo_last", "clean_folders" }) {
        SCOPED_TRACE(name);
        auto const answer = harness.invoke(name);
        EXPECT_FALSE(answer.ok);
        // The rejection text is built from the name exactly as sent, spaces and case included.
        EXPECT_EQ(answer.value, "Command " + name + " not found");
    }
}

TEST(DispatchThroughHarness, ArgumentErrorsAndResults)
{
    Harness harness;
    struct Row {
        std::string command;
        std::string args;
        std::string error;
    };
    // Each row holds a call and the exact error the harness hands back. The frame names the
    // argument key and the command, then gives the reader's own message. Only the last row is
    // well-formed; it reaches the body, which refuses with its own text.
    Row const rows[] = {
        { "save_settings", "{}", "invalid args `settings` for command `save_settings`: command save_settings missing required key settings" },
        { "save_settings", "[1,2]", "invalid args `settings` for command `save_settings`: command save_settings missing required key settings" },
        { "save_settings", R"({"settings":{"tmdb_api_key":""}})", "invalid args `settings` for command `save_settings`: missing field `tmdb_image_limit`" },
        { "test_media_server", R"({"config":{"server_type":"plex","url":"u"}})", "invalid args `config` for command `test_media_server`: missing field `token`" },
        { "test_media_server", R"({"config":{"server_type":"Plex","url":"u","token":"t"}})",
            "invalid args `config` for command `test_media_server`: unknown variant `Plex`, expected one of `plex`, `jellyfin`, `emby`, `kodi`" },
        { "test_media_server", R"({"config":{"server_type":"plex","url":"u","token":"t"}})", "Media server connection is temporarily disabled." },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.command + " " + row.args);
        auto const answer = harness.invoke(row.command, row.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, row.error);
    }

    // A keyed argument cannot be read from a bytes payload, so test_media_server fails before its
    // body runs. The bytes-payload message appears inside the usual frame.
    auto const bytes = harness.invoke_bytes("test_media_server", "AAEC");
    EXPECT_FALSE(bytes.ok);
    EXPECT_EQ(bytes.value, "invalid args `config` for command `test_media_server`: command test_media_server expected a value for key config "
                           "but the IPC call used a bytes payload");

    // refresh_media_server reads no keys and answers JSON null on success.
    auto const refresh = harness.invoke("refresh_media_server");
    EXPECT_TRUE(refresh.ok);
    EXPECT_TRUE(refresh.value.is_null());

    // The record goes out as compact JSON in field order.
    auto const reply = harness.post("/invoke", invoke_body("get_settings", "{}"));
    // The raw POST is used so the exact bytes are checked: the success envelope is {"ok": then the
    // record, then a closing brace, with no spaces anywhere.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, std::string("{\"ok\":") + DEFAULT_SETTINGS + "}");
}

TEST(DispatchThroughHarness, SavedSettingsSurviveInTheStoreFile)
{
    Harness harness;
    auto const folder = harness.home() / ".config";
    // media_server is given as a three-element array and tmdb_image_limit as 0. The read-back
    // below shows the array turned into an object with server_type, url and token, and the limit
    // raised to 1.
    std::string const settings = R"({"tmdb_api_key":"k","tmdb_image_limit":0,"naming_pattern":"{title}","generate_nfo":true,)"
                                 R"("media_server":["emby","http://e","t"],"color_mode":"light","crash_diagnostics_enabled":false})";
    auto const saved = harness.invoke("save_settings", std::string(R"({"settings":)") + settings + "}");
    // On failure the answer value holds the error, dumped here to show why the save was refused.
    ASSERT_TRUE(saved.ok) << saved.value.dump();
    EXPECT_TRUE(saved.value.is_null());
    auto const got = harness.post("/invoke", invoke_body("get_settings", "{}"));
    EXPECT_EQ(got.body,
        R"json({"ok":{"tmdb_api_key":"k","tmdb_image_limit":1,"naming_pattern":"{title}","generate_nfo":true,)json"
        R"json("media_server":{"server_type":"emby","url":"http://e","token":"t"},"color_mode":"light","crash_diagnostics_enabled":false}})json");

    // The store file sits in the application-data folder of the identifier.
    bool found = false;
    // No exact subfolder is fixed: any settings.json at any depth under the harness home's .config
    // passes.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder))
        found = found || entry.path().filename() == "settings.json";
    EXPECT_TRUE(found);
}

TEST(DispatchThroughHarness, SmartMatchUsesTheCorrectionsStoreAndTheModelServerGiven)
{
    fakes::FakeOllama ollama;
    // The fake lists this one model and answers every generation request with the JSON set below.
    ollama.set_models({ "llama3.2:1b" });
    ollama.set_response(R"({"title":"The Matrix","year":"1999"})");
    ::unsetenv("TWK_DISABLE_OLLAMA");
    Harness harness({ "--ollama-base", ollama.url() });

    auto const modelled = harness.invoke("smart_match_filename", R"({"stem":"The.Matrix.1999.1080p.BluRay.x264"})");
    EXPECT_TRUE(modelled.ok);
    // Keys come out sorted here, unlike the settings record. The model's title and year pass
    // through with confidence 80 and source "ollama".
    EXPECT_EQ(modelled.value.dump(), R"({"confidence":80,"source":"ollama","title":"The Matrix","year":"1999"})");
    // Two requests reach the fake for this single match. The count is checked again at the end to
    // show that the corrected match adds none.
    EXPECT_EQ(ollama.request_count(), 2u);

    // This command's keys are camelCase: rawStem and tmdbId.
    auto const saved = harness.invoke("save_correction", R"({"rawStem":"The.Matrix.1999.1080p.BluRay.x264","tmdbId":603})");
    EXPECT_TRUE(saved.ok);
    EXPECT_TRUE(saved.value.is_null());
    EXPECT_TRUE(std::filesystem::is_regular_file(harness.home() / ".local" / "share" / "tarnwick" / "corrections.db"));
    auto const corrected = harness.invoke("smart_match_filename", R"({"stem":"The.Matrix.1999.1080p.BluRay.x264"})");
    // The stored correction wins over the model. It reports confidence 99 and a source carrying
    // the id 603, uses the stem with its dots replaced by spaces as the title, and leaves the year
    // empty.
    EXPECT_EQ(corrected.value.dump(),
        R"({"confidence":99,"source":"correction_table:603","title":"The Matrix 1999 1080p BluRay x264","year":""})");
    // The count is still two, so the corrected match sent nothing to the model server.
    EXPECT_EQ(ollama.request_count(), 2u);
}

// Synchronous calls run one at a time: a load never sees half of a save, whichever threads send them.
TEST(DispatchThroughHarness, SynchronousCallsNeverOverlap)
{
    Harness harness;
    // The two records differ in every field, so a read that mixed parts of both would match no
    // entry of whole.
    std::string const first = R"({"tmdb_api_key":"a","tmdb_image_limit":1,"naming_pattern":"a","generate_nfo":true,)"
                              R"("media_server":null,"color_mode":"a","crash_diagnostics_enabled":true})";
    std::string const second = R"({"tmdb_api_key":"b","tmdb_image_limit":2,"naming_pattern":"b","generate_nfo":false,)"
                               R"("media_server":["kodi","b","b"],"color_mode":"b","crash_diagnostics_enabled":false})";
    // These are the only bodies a reader may see: the default, read before any save lands, or one
    // of the two saved records in full, as get_settings writes them.
    std::set<std::string> const whole = {
        DEFAULT_SETTINGS,
        R"({"tmdb_api_key":"a","tmdb_image_limit":1,"naming_pattern":"a","generate_nfo":true,"media_server":null,"color_mode":"a","crash_diagnostics_enabled":true})",
        R"({"tmdb_api_key":"b","tmdb_image_limit":2,"naming_pattern":"b","generate_nfo":false,"media_server":{"server_type":"kodi","url":"b","token":"b"},"color_mode":"b","crash_diagnostics_enabled":false})",
    };
    // torn counts bad reads. first_torn keeps the first bad body for the failure message and is
    // guarded by the mutex, since both readers may set it.
    std::atomic<int> torn { 0 };
    std::mutex first_torn_mutex;
    std::string first_torn;
    std::vector<std::thread> threads;
    // Two writers each save their own record 40 times while two readers load 40 times, all on
    // separate threads.
    for (int writer = 0; writer < 2; ++writer) {
        threads.emplace_back([&, writer] {
            for (int i = 0; i < 40; ++i)
                (void)harness.invoke("save_settings", std::string(R"({"settings":)") + (writer == 0 ? first : second) + "}");
        });
    }
    for (int reader = 0; reader < 2; ++reader) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                auto const body = harness.post("/invoke", invoke_body("get_settings", "{}")).body;
                // Strips the 6-byte {"ok": prefix and the closing brace; a 100-byte body, for
                // example, leaves its middle 93 bytes. An error envelope, or a body shorter than 7
                // bytes, cannot match and counts as torn.
                if (body.size() < 7 || !whole.contains(body.substr(6, body.size() - 7))) {
                    ++torn;
                    std::lock_guard lock(first_torn_mutex);
                    if (first_torn.empty())
                        first_torn = body;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(torn, 0) << "first torn answer: " << first_torn;
}

TEST(DispatchThroughHarness, AsynchronousCallsAllAnswer)
{
    Harness harness;
    std::vector<std::future<test::Answer>> answers;
    for (int i = 0; i < 16; ++i) {
        // 16 calls start at once on their own threads through the same harness. Even indices call
        // refresh_media_server; odd ones call test_media_server with the config as a three-element
        // array.
        answers.push_back(std::async(std::launch::async, [&, i] {
            return i % 2 == 0 ? harness.invoke("refresh_media_server")
                              : harness.invoke("test_media_server", R"({"config":["jellyfin","u","t"]})");
        }));
    }
    for (int i = 0; i < 16; ++i) {
        // get() blocks until that call has its answer, so every one of the 16 must answer for the
        // loop to finish.
        auto const answer = answers[static_cast<std::size_t>(i)].get();
        if (i % 2 == 0) {
            EXPECT_TRUE(answer.ok);
        } else {
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.value, "Media server connection is temporarily disabled.");
        }
    }
}

}

}
