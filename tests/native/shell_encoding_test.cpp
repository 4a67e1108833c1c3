// The shell's small codecs and tables: Z85, the bridge key, base64, MIME types, permission patterns,
// and the member spans of a JSON body.
#include "core/base64.h"
#include "core/bridge_key.h"
#include "core/json_members.h"
#include "core/mime_type.h"
#include "core/permissions.h"
#include "core/z85.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell::detail {
namespace {

TEST(Z85, EncodesTheReferenceVector)
{
    std::vector<std::uint8_t> const bytes { 0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B };
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour)
{
    std::vector<std::uint8_t> const bytes { 1, 2, 3 };
    EXPECT_EQ(z85_encode(bytes), std::nullopt);
}

TEST(BridgeKey, IsTwentyZ85CharactersAndFreshEachTime)
{
    std::string const alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string const first = make_bridge_key();
    std::string const second = make_bridge_key();
    EXPECT_EQ(first.size(), 20u);
    EXPECT_EQ(first.find_first_not_of(alphabet), std::string::npos);
    EXPECT_NE(first, second);
}

TEST(Base64, RoundTripsAndRefusesMalformedText)
{
    struct Row {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    std::vector<Row> const rows {
        { {}, "" },
        { { 0 }, "AA==" },
        { { 0, 1 }, "AAE=" },
        { { 0, 1, 2 }, "AAEC" },
        { { 0xff, 0xfe, 0xfd, 0x00 }, "//79AA==" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(base64_encode(row.bytes), row.text);
        EXPECT_EQ(base64_decode(row.text), row.bytes);
    }
    for (std::string const bad : { "A", "AA=A", "A===", "AA==AA==", "AA AA", "AA-_" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(base64_decode(bad), std::nullopt);
    }
}

TEST(MimeType, FollowsTheExtension)
{
    struct Row {
        char const* path;
        char const* type;
    };
    for (auto const& row : std::vector<Row> {
             { "/index.html", "text/html" },
             { "/assets/index-abc.js", "text/javascript" },
             { "/assets/worker.mjs", "text/javascript" },
             { "/assets/index-abc.css", "text/css" },
             { "/tarnwick.svg", "image/svg+xml" },
             { "/app-icon.PNG", "image/png" },
             { "/favicon.ico", "image/vnd.microsoft.icon" },
             { "/data.json", "application/json" },
             { "/font.woff2", "font/woff2" },
             { "/robots.txt", "text/plain" },
             { "/LICENSE", "application/octet-stream" },
             { "/.hidden", "application/octet-stream" },
             { "/archive.tar.zst", "application/octet-stream" },
         }) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(mime_type_for(row.path), row.type);
    }
}

TEST(Permissions, PatternsMatchWholeTexts)
{
    struct Row {
        char const* pattern;
        char const* text;
        bool matches;
    };
    for (auto const& row : std::vector<Row> {
             { "main", "main", true },
             { "main", "mainx", false },
             { "https://*", "https://example.org/a?b", true },
             { "https://*", "http://example.org", false },
             { "https://*", "xhttps://example.org", false },
             { "mailto:*", "mailto:", true },
             { "*", "", true },
             { "a*b*c", "aXbYbZc", true },
             { "a*b*c", "aXbYbZ", false },
         }) {
        SCOPED_TRACE(std::string { row.pattern } + " ~ " + row.text);
        EXPECT_EQ(glob_match(row.pattern, row.text), row.matches);
    }
}

TEST(Permissions, OperationsMapToTheirPermissionForTheMatchingWindowOnly)
{
    EXPECT_EQ(permission_for("opener", "reveal_item_in_dir"), "opener:allow-reveal-item-in-dir");
    std::vector<Capability> const capabilities {
        Capability { "default", { "main" }, { Permission { "dialog:allow-open", {} }, Permission { "opener:allow-open-url", { "https://*" } } } },
    };
    EXPECT_TRUE(find_grant(capabilities, "main", "dialog:allow-open").granted);
    EXPECT_FALSE(find_grant(capabilities, "other", "dialog:allow-open").granted);
    EXPECT_FALSE(find_grant(capabilities, "main", "dialog:allow-save").granted);
    EXPECT_EQ(find_grant(capabilities, "main", "opener:allow-open-url").allowed_url_patterns, std::vector<std::string> { "https://*" });
}

TEST(JsonMembers, GiveEachValueAsWritten)
{
    std::string const body = R"( { "cmd" : "x", "args":{"a":1, "a" : [ 2, "}" ] } ,"n":-1.5e3,"s":"q\"}" , "\u0061":null} )";
    auto const members = top_level_members(body);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 5u);
    EXPECT_EQ((*members)[0].key, "cmd");
    EXPECT_EQ((*members)[0].value, R"("x")");
    EXPECT_EQ((*members)[1].value, R"({"a":1, "a" : [ 2, "}" ] })");
    EXPECT_EQ((*members)[2].value, "-1.5e3");
    EXPECT_EQ((*members)[3].value, R"("q\"}")");
    EXPECT_EQ((*members)[4].key, "a");
    EXPECT_EQ((*members)[4].value, "null");
    for (std::string const bad : { "", "[]", "\"cmd\"", "{\"cmd\":}", "{} {}" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(top_level_members(bad));
    }
}

}
}
