// The settings record against a real store file: load_settings's rules, get_settings and save_settings.
#include "commands/lib.h"
#include "commands/settings.h"
#include "support/command_call.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace tarnwick {

namespace {

using namespace std::chrono_literals;
using testing::json_payload;
using testing::make_request;
using testing::rejection;
using testing::Reply;
using testing::ReplyBox;
using testing::StorelessApp;
using testing::TemporaryHome;
using testing::TestApp;

// Sends one command through handle_invoke with a fresh ReplyBox and waits on that box for the
// answer. If no reply arrives, the EXPECT records the failure and an empty Reply is returned, so
// callers fail on their own checks instead of touching an absent value.
Reply invoke(shell::App& app, std::string command, std::string json)
{
    auto box = std::make_shared<ReplyBox>();
    EXPECT_TRUE(handle_invoke(make_request(std::move(command), json_payload(std::move(json)), app, box)));
    auto reply = box->wait();
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(Reply {});
}

// Splices the text in unescaped, so it must already be JSON. For example, save_call("[1]") gives
// {"settings":[1]}, the argument shape that save_settings reads.
std::string save_call(std::string_view settings)
{
    return std::string(R"({"settings":)") + std::string(settings) + "}";
}

// Holds all seven fields. The key " key " keeps its spaces, so later checks can show the value is
// stored verbatim.
constexpr std::string_view VALID_SETTINGS = R"({"tmdb_api_key":" key ","tmdb_image_limit":12,"naming_pattern":"{title}",)"
                                            R"("generate_nfo":true,"media_server":null,"color_mode":"light","crash_diagnostics_enabled":true})";

// m_home is declared before m_app, so the temporary home is constructed before the app and
// destroyed after it.
class SettingsTest : public ::testing::Test {
protected:
    std::filesystem::path store_file() const { return m_home.app_folder() / SETTINGS_STORE_PATH; }

    void write_store_file(std::string const& text) const
    {
        std::filesystem::create_directories(m_home.app_folder());
        // Binary mode writes the text byte for byte. The folders are created first because an
        // ofstream does not create missing directories.
        std::ofstream(store_file(), std::ios::binary) << text;
    }

    nlohmann::ordered_json read_store_file() const
    {
        std::ifstream input(store_file(), std::ios::binary);
        std::stringstream text;
        text << input.rdbuf();
        // Passing false for exceptions makes malformed text yield a discarded value instead of
        // throwing. Checks such as is_object then fail as ordinary assertions.
        return nlohmann::ordered_json::parse(text.str(), nullptr, false);
    }

    TemporaryHome m_home;
    TestApp m_app;
};

TEST_F(SettingsTest, DefaultsWithoutAStoreFile)
{
    auto const settings = load_settings(m_app);
    EXPECT_EQ(settings, AppSettings {});
    EXPECT_EQ(settings.tmdb_api_key, "");
    EXPECT_EQ(settings.tmdb_image_limit, 40u);
    EXPECT_EQ(settings.naming_pattern, "{title} ({year})");
    EXPECT_FALSE(settings.generate_nfo);
    EXPECT_FALSE(settings.media_server.has_value());
    EXPECT_EQ(settings.color_mode, "dark");
    EXPECT_FALSE(settings.crash_diagnostics_enabled);
    // Loading with no file must not create one.
    EXPECT_FALSE(std::filesystem::exists(store_file())) << "a load wrote the store";
}

// Each row reads a store file of its own, written before the first open of the process.
TEST(StoredSettings, EachKeyReadsByItsRule)
{
    struct Row {
        std::string file;
        AppSettings expected;
    };
    // Starts from the defaults and applies one change, so each row names only the fields that
    // differ from AppSettings {}.
    auto with = [](auto change) {
        AppSettings settings;
        change(settings);
        return settings;
    };
    // The rows pin these rules. An integer limit keeps its low 32 bits and a zero becomes 1:
    // 4294967336 is 2^32 + 40, giving 40, and 4294967296 gives 0, then 1. Negatives, -0,
    // fractions, 12.0, 1e2, strings, null and arrays leave the default, and nothing is coerced. A
    // mistyped key falls back alone, and the last duplicate key wins. media_server takes the array
    // or the object form with lowercase types, and extra members are ignored. A truncated file, a
    // non-object file or deep nesting gives all defaults.
    Row const rows[] = {
        { R"({"tmdb_image_limit":0})", with([](AppSettings& s) { s.tmdb_image_limit = 1; }) },
        { R"({"tmdb_image_limit":4294967296})", with([](AppSettings& s) { s.tmdb_image_limit = 1; }) },
        { R"({"tmdb_image_limit":4294967336})", with([](AppSettings& s) { s.tmdb_image_limit = 40; }) },
        { R"({"tmdb_image_limit":4294967297})", with([](AppSettings& s) { s.tmdb_image_limit = 1; }) },
        { R"({"tmdb_image_limit":18446744073709551615})", with([](AppSettings& s) { s.tmdb_image_limit = 4294967295u; }) },
        { R"({"tmdb_image_limit":7})", with([](AppSettings& s) { s.tmdb_image_limit = 7; }) },
        { R"({"tmdb_image_limit":-5})", AppSettings {} },
        { R"({"tmdb_image_limit":12.5})", AppSettings {} },
        { R"({"tmdb_image_limit":12.0})", AppSettings {} },
        { R"({"tmdb_image_limit":1e2})", AppSettings {} },
        { R"({"tmdb_image_limit":"12"})", AppSettings {} },
        { R"({"tmdb_image_limit":null})", AppSettings {} },
        { R"({"tmdb_image_limit":-0})", AppSettings {} },
        { R"({"tmdb_image_limit":[7]})", AppSettings {} },
        { R"({"naming_pattern":""})", with([](AppSettings& s) { s.naming_pattern = ""; }) },
        { R"({"naming_pattern":5,"color_mode":["x"]})", AppSettings {} },
        { R"({"color_mode":"sepia"})", with([](AppSettings& s) { s.color_mode = "sepia"; }) },
        { R"({"color_mode":"sepia","color_mode":"light"})", with([](AppSettings& s) { s.color_mode = "light"; }) },
        { R"({"color_mode":"","tmdb_api_key":"\u00e9\n"})",
            with([](AppSettings& s) { s.color_mode = "", s.tmdb_api_key = "\u00e9\n"; }) },
        { R"({"tmdb_api_key":"abc","generate_nfo":true,"crash_diagnostics_enabled":true})",
            with([](AppSettings& s) { s.tmdb_api_key = "abc", s.generate_nfo = true, s.crash_diagnostics_enabled = true; }) },
        { R"({"tmdb_api_key":null,"generate_nfo":1,"crash_diagnostics_enabled":"true"})", AppSettings {} },
        { R"({"media_server":["kodi","http://k","t"]})",
            with([](AppSettings& s) { s.media_server = MediaServerConfig { ServerType::Kodi, "http://k", "t" }; }) },
        { R"({"media_server":{"server_type":{"emby":null},"url":"u","token":"t","extra":1}})",
            with([](AppSettings& s) { s.media_server = MediaServerConfig { ServerType::Emby, "u", "t" }; }) },
        { R"({"media_server":{"server_type":"Jellyfin","url":"u","token":"t"}})", AppSettings {} },
        { R"({"media_server":{"server_type":"jellyfin","url":"u"}})", AppSettings {} },
        { R"({"media_server":null})", AppSettings {} },
        { R"({"media_server":"plex"})", AppSettings {} },
        { R"({"media_server":["plex","u","t","x"]})", AppSettings {} },
        { R"({"media_server":{"server_type":"plex","url":"u","token":5}})", AppSettings {} },
        { R"({"media_server":)" + std::string(200, '[') + std::string(200, ']') + "}", AppSettings {} },
        { R"({"tmdb_api_key":"kept", "naming_pattern":)", AppSettings {} },
        { R"(["not","an","object"])", AppSettings {} },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.file);
        TemporaryHome home;
        std::filesystem::create_directories(home.app_folder());
        // The file is written before TestApp is built, so the app's store finds it when it first
        // opens.
        std::ofstream(home.app_folder() / SETTINGS_STORE_PATH, std::ios::binary) << row.file;
        TestApp app;
        EXPECT_EQ(load_settings(app), row.expected);
    }
}

TEST_F(SettingsTest, GetSettingsAnswersTheStoredRecord)
{
    write_store_file(R"({"color_mode":"light","media_server":["plex","http://p","t"],"tmdb_api_key":"k\"ey"})");
    // Loading first confirms the escaped quote reads back as a plain quote character.
    EXPECT_EQ(load_settings(m_app).tmdb_api_key, "k\"ey");
    auto const reply = invoke(m_app, "get_settings", "{}");
    EXPECT_TRUE(reply.ok);
    // The reply lists all seven fields in declaration order, with defaults filled in. media_server
    // is written in object form with a lowercase type, whatever form the file used.
    EXPECT_EQ(reply.json,
        R"json({"tmdb_api_key":"k\"ey","tmdb_image_limit":40,"naming_pattern":"{title} ({year})","generate_nfo":false,)json"
        R"json("media_server":{"server_type":"plex","url":"http://p","token":"t"},"color_mode":"light","crash_diagnostics_enabled":false})json");
}

// Checks that a save overwrites the seven settings keys and leaves a hand-added member untouched.
TEST_F(SettingsTest, SaveStoresTheSevenValuesAndKeepsOtherMembers)
{
    write_store_file(R"({"added_by_hand":{"nested":[1,2]},"color_mode":"dark"})");
    // The limit of 0 is sent to show that the stored value is raised to 1. media_server is given
    // with url first to show that it is stored in server_type, url, token order.
    auto const reply = invoke(m_app, "save_settings",
        save_call(R"({"tmdb_api_key":" key ","tmdb_image_limit":0,"naming_pattern":"","generate_nfo":true,)"
                  R"("media_server":{"url":"http://j","token":"t","server_type":"jellyfin"},"color_mode":"light","crash_diagnostics_enabled":true})"));
    EXPECT_TRUE(reply.ok) << reply.json;
    // A successful save answers a JSON null.
    EXPECT_EQ(reply.json, "null");

    auto const file = read_store_file();
    ASSERT_TRUE(file.is_object());
    EXPECT_EQ(file.at("added_by_hand"), nlohmann::ordered_json::parse(R"({"nested":[1,2]})"));
    EXPECT_EQ(file.at("tmdb_api_key"), " key ");
    // The 0 from the save call was stored as 1.
    EXPECT_EQ(file.at("tmdb_image_limit"), 1);
    EXPECT_EQ(file.at("naming_pattern"), "");
    EXPECT_EQ(file.at("generate_nfo"), true);
    EXPECT_EQ(file.at("media_server").dump(), R"({"server_type":"jellyfin","url":"http://j","token":"t"})");
    EXPECT_EQ(file.at("color_mode"), "light");
    EXPECT_EQ(file.at("crash_diagnostics_enabled"), true);

    auto const loaded = load_settings(m_app);
    EXPECT_EQ(loaded.tmdb_image_limit, 1u);
    // Loading back after the save yields the values as stored, not as sent.
    EXPECT_EQ(loaded.media_server, (MediaServerConfig { ServerType::Jellyfin, "http://j", "t" }));
}

TEST_F(SettingsTest, SaveAddsMissingMembersAfterTheFilesOwnInFieldOrder)
{
    // A -0 here checks that untouched members are written back. The expected text shows it becomes
    // -0.0.
    write_store_file(R"({"added_by_hand":[1,{"x":-0}],"color_mode":"dark"})");
    auto const reply = invoke(m_app, "save_settings",
        save_call(R"({"tmdb_api_key":"k\u00e9","tmdb_image_limit":0,"naming_pattern":"{title}","generate_nfo":false,)"
                  R"("media_server":["kodi","u","t"],"color_mode":"light","crash_diagnostics_enabled":true})"));
    ASSERT_TRUE(reply.ok) << reply.json;
    std::ifstream input(store_file(), std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    // The expected text shows the output format. It uses two-space indent and a final newline.
    // Existing keys keep their place and are updated in place, as color_mode is. New keys are
    // appended in field order. The é is written raw, not escaped.
    EXPECT_EQ(text.str(),
        "{\n"
        "  \"added_by_hand\": [\n"
        "    1,\n"
        "    {\n"
        "      \"x\": -0.0\n"
        "    }\n"
        "  ],\n"
        "  \"color_mode\": \"light\",\n"
        "  \"tmdb_api_key\": \"k\u00e9\",\n"
        "  \"tmdb_image_limit\": 1,\n"
        "  \"naming_pattern\": \"{title}\",\n"
        "  \"generate_nfo\": false,\n"
        "  \"media_server\": {\n"
        "    \"server_type\": \"kodi\",\n"
        "    \"url\": \"u\",\n"
        "    \"token\": \"t\"\n"
        "  },\n"
        "  \"crash_diagnostics_enabled\": true\n"
        "}\n");
}

TEST_F(SettingsTest, SaveWithoutMediaServerStoresNull)
{
    write_store_file(R"({"media_server":["emby","u","t"]})");
    // media_server is the one field a save may omit. The other rows show that any other missing
    // field is rejected.
    auto const reply = invoke(m_app, "save_settings",
        save_call(R"({"tmdb_api_key":"","tmdb_image_limit":3,"naming_pattern":"p","generate_nfo":false,"color_mode":"dark","crash_diagnostics_enabled":false})"));
    EXPECT_TRUE(reply.ok) << reply.json;
    auto const file = read_store_file();
    ASSERT_TRUE(file.contains("media_server"));
    EXPECT_TRUE(file.at("media_server").is_null());
    EXPECT_FALSE(load_settings(m_app).media_server.has_value());
}

TEST_F(SettingsTest, SaveAcceptsTheArrayFormInFieldOrder)
{
    // Array form, in field order. The limit 4294967295 is the largest u32 and is accepted as is.
    auto const reply = invoke(m_app, "save_settings", save_call(R"(["k",4294967295,"p",true,["emby","u","t"],"system",false])"));
    EXPECT_TRUE(reply.ok) << reply.json;
    auto const loaded = load_settings(m_app);
    EXPECT_EQ(loaded.tmdb_api_key, "k");
    EXPECT_EQ(loaded.tmdb_image_limit, 4294967295u);
    EXPECT_EQ(loaded.media_server, (MediaServerConfig { ServerType::Emby, "u", "t" }));
    EXPECT_EQ(loaded.color_mode, "system");
}

TEST_F(SettingsTest, RejectedSettingsStoreNothing)
{
    // The store is seeded so that every rejected save can be checked against "before".
    write_store_file(R"({"tmdb_api_key":"before"})");
    struct Row {
        std::string settings;
        std::string error;
    };
    // Errors name the first fault met. A missing field is reported in field order, so
    // {"crash_diagnostics_enabled":false} reports tmdb_api_key. Arrays must hold exactly seven
    // elements: six reports the expected count and eight reports "fewer elements".
    Row const rows[] = {
        { R"({"tmdb_api_key":"after","tmdb_image_limit":4294967296,"naming_pattern":"p","generate_nfo":false,"color_mode":"dark","crash_diagnostics_enabled":false})",
            "invalid value: integer `4294967296`, expected u32" },
        { R"({"tmdb_api_key":"after","tmdb_image_limit":-1,"naming_pattern":"p","generate_nfo":false,"color_mode":"dark","crash_diagnostics_enabled":false})",
            "invalid value: integer `-1`, expected u32" },
        { R"({"tmdb_api_key":"after","tmdb_image_limit":1.5,"naming_pattern":"p","generate_nfo":false,"color_mode":"dark","crash_diagnostics_enabled":false})",
            "invalid type: floating point `1.5`, expected u32" },
        { R"({"tmdb_api_key":"after","tmdb_image_limit":40,"naming_pattern":"p","generate_nfo":false,"crash_diagnostics_enabled":false})",
            "missing field `color_mode`" },
        { R"({"crash_diagnostics_enabled":false})", "missing field `tmdb_api_key`" },
        { R"({"tmdb_api_key":"after","tmdb_image_limit":40,"naming_pattern":"p","generate_nfo":"no","color_mode":"dark","crash_diagnostics_enabled":false})",
            "invalid type: string \"no\", expected a boolean" },
        { R"(["after",40,"p",false,null,"dark"])", "invalid length 6, expected struct AppSettings with 7 elements" },
        { R"(["after",40,"p",false,"dark",false])", "invalid type: string \"dark\", expected struct MediaServerConfig" },
        { R"(["after",40,"p",false,null,"dark",false,1])", "invalid length 8, expected fewer elements in array" },
        { "\"after\"", "invalid type: string \"after\", expected struct AppSettings" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.settings);
        auto const reply = invoke(m_app, "save_settings", save_call(row.settings));
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json, rejection("invalid args `settings` for command `save_settings`: " + row.error));
        // Each rejection must leave the in-memory value as well as the file unchanged.
        EXPECT_EQ(load_settings(m_app).tmdb_api_key, "before");
    }
    // Waits before reading the file, so that a write landing after the replies would still show up
    // in the check.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(read_store_file(), nlohmann::ordered_json::parse(R"({"tmdb_api_key":"before"})"));
}

TEST_F(SettingsTest, MalformedFileIsReplacedByTheNextSave)
{
    write_store_file("{ not json");
    // Unparseable text loads as defaults rather than failing.
    EXPECT_EQ(load_settings(m_app), AppSettings {});
    auto const reply = invoke(m_app, "save_settings", save_call(VALID_SETTINGS));
    EXPECT_TRUE(reply.ok) << reply.json;
    auto const file = read_store_file();
    ASSERT_TRUE(file.is_object());
    // Nothing from the broken file survives: the saved object holds exactly the seven settings.
    EXPECT_EQ(file.size(), 7u);
    EXPECT_EQ(file.at("naming_pattern"), "{title}");
}

TEST_F(SettingsTest, FailedSaveIsTheCommandsTextAndKeepsTheValuesInMemory)
{
    // A file where the application-data folder should be: the store opens empty but cannot be written.
    std::filesystem::create_directories(m_home.app_folder().parent_path());
    // A plain file stands where the app folder should be, so the folder cannot be created and the
    // store's write fails.
    std::ofstream(m_home.app_folder()) << "not a folder";
    auto const reply = invoke(m_app, "save_settings", save_call(VALID_SETTINGS));
    EXPECT_FALSE(reply.ok);
    // rfind with position 0 tests whether the reply begins with the quoted "cannot save the store
    // " prefix.
    EXPECT_EQ(reply.json.rfind("\"cannot save the store ", 0), 0u) << reply.json;
    auto const loaded = load_settings(m_app);
    // Although writing failed, the saved values are still what load_settings returns afterwards.
    EXPECT_EQ(loaded.tmdb_api_key, " key ");
    EXPECT_EQ(loaded.color_mode, "light");
}

TEST(SettingsWithoutStore, LoadsDefaultsAndSaveFailsWithTheStoreText)
{
    // With no store at all, loading and get_settings still work. Only save reports the store's own
    // error text.
    StorelessApp app;
    EXPECT_EQ(load_settings(app), AppSettings {});
    auto const got = invoke(app, "get_settings", "{}");
    EXPECT_TRUE(got.ok);
    auto const saved = invoke(app, "save_settings", save_call(VALID_SETTINGS));
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.json, rejection(StorelessApp::STORE_ERROR));
}

// Calls the reader directly, with no command or store involved.
TEST(SettingsReader, ReadsTheSettingsArgument)
{
    auto parsed = json::parse(VALID_SETTINGS);
    auto const settings = json::read<AppSettings>(parsed.value());
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings.value().tmdb_api_key, " key ");
    EXPECT_EQ(settings.value().tmdb_image_limit, 12u);
    EXPECT_TRUE(settings.value().crash_diagnostics_enabled);

    auto zero = json::parse(R"(["",0,"",false,{"server_type":"plex","url":"","token":""},"",false])");
    auto const accepted = json::read<AppSettings>(zero.value());
    ASSERT_TRUE(accepted.ok()) << accepted.error();
    // The reader itself accepts a limit of 0. The raise to 1 seen in the save and load tests
    // happens after reading, not in json::read.
    EXPECT_EQ(accepted.value().tmdb_image_limit, 0u);
}

}

}
