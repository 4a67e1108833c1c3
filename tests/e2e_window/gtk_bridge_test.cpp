// The window back end's pieces without a display: page origins, answer texts, where the window may go
// and where its open dialog starts.
#include "core/backend.h"
#include "gtk/dialog_folder.h"
#include "gtk/navigation.h"
#include "gtk/origin.h"
#include "gtk/reply_text.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(GtkOrigin, IsSchemeHostAndPortOfTheAddress)
{
    struct Row {
        char const* uri;
        char const* origin;
    };
    Row const rows[] = {
        { "tarnwick://localhost/index.html", "tarnwick://localhost" },
        { "tarnwick://localhost/", "tarnwick://localhost" },
        { "TARNWICK://LocalHost/assets/a.js?x=1#top", "tarnwick://localhost" },
        { "http://localhost:1430/", "http://localhost:1430" },
        { "http://localhost:1430", "http://localhost:1430" },
        { "https://example.org/a/b", "https://example.org" },
        { "https://example.org:443/", "https://example.org" },
        { "http://localhost:80/", "http://localhost" },
        { "http://localhost:443/", "http://localhost:443" },
        { "http://[::1]:8080/", "http://[::1]:8080" },
        { "http://localhost.evil.example/", "http://localhost.evil.example" },
        { "about:blank", "null" },
        { "data:text/html,hi", "null" },
        { "file:///tmp/index.html", "null" },
        { "not a uri", "null" },
        { "", "null" },
        { nullptr, "null" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.uri != nullptr ? row.uri : "(null)");
        EXPECT_EQ(shell::gtk::origin_of(row.uri), row.origin);
    }
}

TEST(GtkOrigin, BridgePatternCoversTheHostOfTheAddress)
{
    struct Row {
        char const* uri;
        char const* pattern;
    };
    Row const rows[] = {
        { "tarnwick://localhost/index.html", "tarnwick://localhost/*" },
        { "http://localhost:1430", "http://localhost/*" },
        { "http://LOCALHOST:1430/src/main.tsx", "http://localhost/*" },
        { "about:blank", "" },
        { nullptr, "" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.uri != nullptr ? row.uri : "(null)");
        EXPECT_EQ(shell::gtk::host_pattern_of(row.uri), row.pattern);
    }
}

TEST(GtkReplyText, HandsBackOnlyJson)
{
    struct Row {
        bool ok;
        char const* json_text;
        char const* text;
    };
    Row const rows[] = {
        { true, "null", R"({"id":1,"ok":null})" },
        { true, R"({"a":[1,"</script>"]})", R"({"id":1,"ok":{"a":[1,"</script>"]}})" },
        { false, R"("Command x not found")", R"({"id":1,"error":"Command x not found"})" },
        { true, "1); alert(1", R"({"id":1,"error":"The command's answer is not valid JSON"})" },
        { false, "", R"({"id":1,"error":"The command's answer is not valid JSON"})" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.json_text);
        std::string const text = shell::gtk::reply_text("1", shell::detail::answer_envelope(row.ok, row.json_text, "1"));
        EXPECT_EQ(text, row.text);
        EXPECT_TRUE(nlohmann::json::accept(text));
    }
}

TEST(GtkNavigation, StaysOnTheAppsOriginAndSendsWebAddressesOutside)
{
    using shell::gtk::NavigationStage;
    using shell::gtk::NavigationVerdict;
    struct Row {
        NavigationStage stage;
        char const* uri;
        bool own_origin;
        NavigationVerdict verdict;
    };
    Row const rows[] = {
        { NavigationStage::Request, "tarnwick://localhost/index.html", true, NavigationVerdict::Follow },
        { NavigationStage::TopDocument, "tarnwick://localhost/index.html", true, NavigationVerdict::Follow },
        { NavigationStage::TopDocument, "http://localhost:1430/", true, NavigationVerdict::Follow },
        // A request does not say which frame it is for: frames may load web pages, the top frame may not.
        { NavigationStage::Request, "https://www.themoviedb.org/movie/603", false, NavigationVerdict::Follow },
        { NavigationStage::Request, "http://127.0.0.1:8000/", false, NavigationVerdict::Follow },
        { NavigationStage::TopDocument, "https://www.themoviedb.org/movie/603", false, NavigationVerdict::OpenOutside },
        { NavigationStage::TopDocument, "http://127.0.0.1:8000/", false, NavigationVerdict::OpenOutside },
        { NavigationStage::NewWindow, "https://www.themoviedb.org/", false, NavigationVerdict::OpenOutside },
        { NavigationStage::NewWindow, "tarnwick://localhost/index.html", true, NavigationVerdict::Refuse },
        { NavigationStage::Request, "tarnwick://other/index.html", false, NavigationVerdict::Refuse },
        { NavigationStage::Request, "about:blank", false, NavigationVerdict::Refuse },
        { NavigationStage::Request, "data:text/html,<p>hi</p>", false, NavigationVerdict::Refuse },
        { NavigationStage::Request, "file:///etc/passwd", false, NavigationVerdict::Refuse },
        { NavigationStage::Request, "javascript:alert(1)", false, NavigationVerdict::Refuse },
        { NavigationStage::Request, "mailto:someone@example.org", false, NavigationVerdict::Refuse },
        { NavigationStage::NewWindow, "ftp://example.org/", false, NavigationVerdict::Refuse },
        { NavigationStage::NewWindow, "file:///etc/passwd", false, NavigationVerdict::Refuse },
        { NavigationStage::TopDocument, "data:text/html,<p>hi</p>", false, NavigationVerdict::Refuse },
        { NavigationStage::Request, "not a uri", false, NavigationVerdict::Refuse },
        { NavigationStage::Request, nullptr, false, NavigationVerdict::Refuse },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.uri != nullptr ? row.uri : "(null)");
        EXPECT_EQ(shell::gtk::navigation_verdict(row.stage, row.uri, row.own_origin), row.verdict);
    }
}

TEST(GtkDialogFolder, AChoiceLeavesTheChosenFolderOrTheFilesFolder)
{
    struct Row {
        bool directory;
        std::vector<std::string> paths;
        char const* folder;
    };
    Row const rows[] = {
        { true, { "/films/Heat" }, "/films/Heat" },
        { true, { "/" }, "/" },
        { false, { "/films/Heat/Heat.1995.mkv", "/films/Heat/Heat.1995.srt" }, "/films/Heat" },
        { false, { "/Heat.1995.mkv" }, "/" },
        { false, { "Heat.1995.mkv" }, "" },
        { true, {}, "" },
        { false, {}, "" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.paths.empty() ? "(nothing)" : row.paths.front());
        shell::detail::DialogOptions const options { .directory = row.directory, .multiple = !row.directory };
        EXPECT_EQ(shell::gtk::folder_of_choice(options, row.paths), row.folder);
    }
}

TEST(GtkDialogFolder, OpensAtTheRememberedFolderWhileItIsOneElseAtHome)
{
    namespace fs = std::filesystem;
    gchar* made = g_dir_make_tmp("tarnwick-dialog-folder-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    fs::path const root = made;
    g_free(made);
    fs::path const chosen = root / "Films";
    fs::path const gone = root / "Gone";
    fs::path const file = chosen / "Heat.1995.mkv";
    fs::create_directories(chosen);
    fs::create_directories(gone);
    std::ofstream { file } << "video";
    // A folder chosen earlier and removed since.
    fs::remove(gone);
    auto const is_folder = [](std::string const& path) { return fs::is_directory(path); };
    std::string const home = "/home/someone";

    struct Row {
        std::string remembered;
        std::string folder;
    };
    Row const rows[] = {
        { chosen.string(), chosen.string() },
        { "", home },
        { gone.string(), home },
        { file.string(), home },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.remembered);
        EXPECT_EQ(shell::gtk::starting_folder(row.remembered, home, is_folder), row.folder);
    }
    fs::remove_all(root);
}

}
