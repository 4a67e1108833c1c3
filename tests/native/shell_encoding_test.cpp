// The shell's small codecs and tables: Z85, the bridge key, base64, MIME types, permission patterns,
// the member spans of a JSON body, and the text of one call of the page.
#include "core/base64.h"
#include "core/bridge_key.h"
#include "core/json_members.h"
#include "core/mime_type.h"
#include "core/page_call.h"
#include "core/permissions.h"
#include "core/z85.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace shell::detail {
namespace {

TEST(Z85, EncodesTheReferenceVector)
{
    std::vector<std::uint8_t> const bytes { 0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B };
    // Each group of four bytes becomes five characters, so eight bytes give the ten characters of
    // "HelloWorld".
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour)
{
    std::vector<std::uint8_t> const bytes { 1, 2, 3 };
    // Z85 works only on whole groups of four bytes; three bytes give nullopt, and the input is not
    // padded.
    EXPECT_EQ(z85_encode(bytes), std::nullopt);
}

TEST(BridgeKey, IsTwentyZ85CharactersAndFreshEachTime)
{
    // The 85 characters of the Z85 alphabet; every key character must come from it.
    std::string const alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string const first = make_bridge_key();
    std::string const second = make_bridge_key();
    // Twenty Z85 characters encode sixteen bytes, four groups of five.
    EXPECT_EQ(first.size(), 20u);
    EXPECT_EQ(first.find_first_not_of(alphabet), std::string::npos);
    // Two keys made in a row must differ, which a fixed or reused key would fail.
    EXPECT_NE(first, second);
}

TEST(Base64, RoundTripsAndRefusesMalformedText)
{
    struct Row {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // Padding follows the length: one byte gives two "=", two bytes give one, three bytes give
    // four characters with none.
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
    // Refused texts: a length that is not a multiple of four, "=" before data, three "=", data
    // after padding, a space, and the "-" and "_" of the URL-safe alphabet.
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
    // ".PNG" shows the extension is matched regardless of case; no extension, a lone leading dot
    // and an unknown final extension after ".tar" all fall back to "application/octet-stream".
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
    // "*" matches any run, including an empty one, and the pattern must cover the whole text, so
    // extra text before or after fails the match.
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
    // The operation's underscores become hyphens after "opener:allow-".
    EXPECT_EQ(permission_for("opener", "reveal_item_in_dir"), "opener:allow-reveal-item-in-dir");
    std::vector<Capability> const capabilities {
        Capability { "default", { "main" }, { Permission { "dialog:allow-open", {} }, Permission { "opener:allow-open-url", { "https://*" } } } },
    };
    EXPECT_TRUE(find_grant(capabilities, "main", "dialog:allow-open").granted);
    EXPECT_FALSE(find_grant(capabilities, "other", "dialog:allow-open").granted);
    EXPECT_FALSE(find_grant(capabilities, "main", "dialog:allow-save").granted);
    // The permission's second field supplies the URL patterns that the grant carries.
    EXPECT_EQ(find_grant(capabilities, "main", "opener:allow-open-url").allowed_url_patterns, std::vector<std::string> { "https://*" });
}

TEST(JsonMembers, GiveEachValueAsWritten)
{
    std::string const body = R"( { "cmd" : "x", "args":{"a":1, "a" : [ 2, "}" ] } ,"n":-1.5e3,"s":"q\"}" , "\u0061":null} )";
    auto const found = top_level_members(body);
    ASSERT_TRUE(found);
    auto const& members = found.value();
    // The nested "a" members are inside args and do not count, leaving five top-level members.
    ASSERT_EQ(members.size(), 5u);
    EXPECT_EQ(members[0].key, "cmd");
    EXPECT_EQ(members[0].value, R"("x")");
    // The value keeps its inner spacing exactly as written.
    EXPECT_EQ(members[1].value, R"({"a":1, "a" : [ 2, "}" ] })");
    EXPECT_EQ(members[2].value, "-1.5e3");
    EXPECT_EQ(members[3].value, R"("q\"}")");
    EXPECT_EQ(members[4].key, "a");
    EXPECT_EQ(members[4].value, "null");
    struct Row {
        char const* text;
        char const* fault;
    };
    // Each fault is the nlohmann parse message without its bracketed exception prefix; valid JSON
    // that is not an object gives "not an object".
    Row const rows[] = {
        { "", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal" },
        { "[]", "not an object" },
        { "\"cmd\"", "not an object" },
        { "{\"cmd\":}", "parse error at line 1, column 8: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal" },
        { "{} {}", "parse error at line 1, column 4: syntax error while parsing value - unexpected '{'; expected end of input" },
        { R"({"cmd":"\ud800"})", "parse error at line 1, column 15: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        auto const members_of_row = top_level_members(row.text);
        ASSERT_FALSE(members_of_row);
        EXPECT_EQ(members_of_row.error(), row.fault);
    }
}
// The members are found in the same pass that checks the text; the nlohmann parser is the reference for
// which texts are JSON and describes the fault of those that are not.
TEST(JsonMembers, JudgeTextsAsTheReferenceParserDoes)
{
    // An array opened 100,000 levels deep that must still be accepted.
    std::string const deep = std::string(100'000, '[') + std::string(100'000, ']');
    struct Row {
        char const* name;
        std::string text;
        bool json;
        char const* last_value; // the last member's value, for a JSON object
    };
    // The NUL rows have explicit lengths so the bytes after the NUL belong to the text; one NUL
    // after the value is accepted, one inside is not.
    std::vector<Row> const rows {
        { "spaces around", " \t\n\r{ \"a\" : 1 } \n", true, "1" },
        { "form feed is no space", "\f{\"a\":1}", false, nullptr },
        { "empty key, empty object", R"({"":{}})", true, "{}" },
        { "nested", R"({"a":{"b":[{},[],"]"]},"c":[true,false,null]})", true, "[true,false,null]" },
        { "deep nesting", "{\"a\":" + deep + "}", true, nullptr },
        { "byte order mark", "\xEF\xBB\xBF{\"a\":1}", true, nullptr },
        { "broken byte order mark", "\xEF\xBB{\"a\":1}", false, nullptr },
        { "NUL after the value", std::string("{\"a\":2}\0tail", 12), true, "2" },
        { "NUL inside", std::string("{\"a\":\0}", 7), false, nullptr },
        { "trailing comma", R"({"a":1,})", false, nullptr },
        { "missing colon", R"({"a" 1})", false, nullptr },
        { "unclosed", R"({"a":[1,2})", false, nullptr },
        { "truncated literal", R"({"a":tru})", false, nullptr },
        { "long literal", R"({"a":nulll})", false, nullptr },
        { "numbers", R"({"a":[0,-0,-0.0e+5,1E3,123456789012345678901234567890,1e-400]})", true, nullptr },
        { "overflowing number", R"({"a":1e400})", false, nullptr },
        { "overflowing integer", "{\"a\":1" + std::string(400, '0') + "}", false, nullptr },
        { "leading zero", R"({"a":01})", false, nullptr },
        { "bare minus", R"({"a":-})", false, nullptr },
        { "plus sign", R"({"a":+1})", false, nullptr },
        { "no digit after the point", R"({"a":1.})", false, nullptr },
        { "no digit before the point", R"({"a":.5})", false, nullptr },
        { "no exponent digit", R"({"a":1e+})", false, nullptr },
        { "escapes", R"({"a":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})", true, R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")" },
        { "unknown escape", R"({"a":"\x"})", false, nullptr },
        { "short unicode escape", R"({"a":"\u12g4"})", false, nullptr },
        { "lone low surrogate", R"({"a":"\udc00"})", false, nullptr },
        { "high surrogate without its low one", R"({"a":"\ud800\u0041"})", false, nullptr },
        { "raw tab", "{\"a\":\"\t\"}", false, nullptr },
        { "raw delete", "{\"a\":\"\x7f\"}", true, "\"\x7f\"" },
        { "two, three and four bytes", "{\"a\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}", true, "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"" },
        { "overlong two bytes", "{\"a\":\"\xC0\xAF\"}", false, nullptr },
        { "overlong three bytes", "{\"a\":\"\xE0\x80\xAF\"}", false, nullptr },
        { "encoded surrogate", "{\"a\":\"\xED\xA0\x80\"}", false, nullptr },
        { "beyond U+10FFFF", "{\"a\":\"\xF4\x90\x80\x80\"}", false, nullptr },
        { "lone continuation byte", "{\"a\":\"\x80\"}", false, nullptr },
        { "truncated character", "{\"a\":\"\xE2\x82\"}", false, nullptr },
        { "unterminated string", "{\"a\":\"abc", false, nullptr },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // The row is checked against nlohmann first, so a wrong row stops the test before the
        // scanner is judged.
        ASSERT_EQ(nlohmann::json::accept(row.text), row.json);
        EXPECT_EQ(is_json(row.text), row.json);
        auto const members = top_level_members(row.text);
        if (!row.json) {
            ASSERT_FALSE(members);
            std::string reference;
            nlohmann::json parsed;
            try {
                parsed = nlohmann::json::parse(row.text);
            } catch (nlohmann::json::exception const& error) {
                reference = error.what();
            }
            // The reference message is cut after its "] " prefix and must equal the scanner's
            // fault text exactly.
            EXPECT_EQ(reference.substr(reference.find("] ") + 2), members.error());
            continue;
        }
        // Texts opening with a byte order mark are valid JSON, yet top_level_members refuses them
        // as "not an object".
        if (row.text.starts_with("\xEF")) {
            ASSERT_FALSE(members);
            EXPECT_EQ(members.error(), "not an object");
            continue;
        }
        ASSERT_TRUE(members) << members.error();
        if (row.last_value) {
            EXPECT_EQ(members.value().back().value, row.last_value);
        }
    }
}

// Random edits of small calls, each judged by the scanner and by the reference parser: the two must agree
// on every text, and a text they accept as an object must give its members.
TEST(JsonMembers, AgreeWithTheReferenceParserOnEditedTexts)
{
    // Seeds: a realistic call, one with every number and escape form, one with multi-byte UTF-8,
    // and one with a byte order mark and spaces.
    std::vector<std::string> const seeds {
        R"({"cmd":"preview_renames","args":{"paths":["/m/Heat.1995.mkv"],"learnedFilters":[],"pattern":"{title}"}})",
        R"({"a":[0,-0.5e+3,1E9,true,false,null,{"":{}}],"b":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})",
        "{\"caf\xC3\xA9\":\"\xE2\x82\xAC\xF0\x9F\x98\x80\",\"k\":[[[]]]}",
        "\xEF\xBB\xBF {\"a\" : 1 }\n",
    };
    // Bytes that change how a text reads: structure, escapes, digits, literals' letters, UTF-8 lead and
    // continuation bytes, controls.
    constexpr std::array<char, 34> bytes { '{', '}', '[', ']', ',', ':', '"', '\\', 'u', 'd', '8', '0', 'e', 'E',
        '+', '-', '.', '1', 't', 'n', 'f', ' ', '\t', '\n', '\f', '\0', '\x7f', '\x80', '\xBF', '\xC3', '\xE2',
        '\xED', '\xF0', '\xF4' };
    // The fixed seed makes all 30,000 rounds repeat identically, so a failing text can be
    // reproduced.
    std::mt19937 random(20261216);
    auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    int accepted = 0;
    for (int round = 0; round < 30'000; ++round) {
        std::string text = seeds[pick(seeds.size())];
        // One to three edits per text, stopping early if the text becomes empty.
        for (std::size_t edits = 1 + pick(3); edits > 0 && !text.empty(); --edits) {
            std::size_t const at = pick(text.size());
            // Four edit kinds: overwrite a byte, insert one byte, erase one to four bytes, or
            // insert a copy of one to six bytes taken from elsewhere in the text.
            switch (pick(4)) {
            case 0: text[at] = bytes[pick(bytes.size())]; break;
            case 1: text.insert(at, 1, bytes[pick(bytes.size())]); break;
            case 2: text.erase(at, 1 + pick(4)); break;
            default: text.insert(at, text.substr(pick(text.size()), 1 + pick(6))); break;
            }
        }
        bool const reference = nlohmann::json::accept(text);
        ASSERT_EQ(is_json(text), reference) << testing::PrintToString(text);
        auto const members = top_level_members(text);
        // As in the table above, a text that opens with a byte order mark is JSON but not a call's object.
        bool const object = reference && !text.starts_with("\xEF") && nlohmann::json::parse(text).is_object();
        // The object check repeats the table's rule: accepted JSON, no leading byte order mark,
        // and an object at the top.
        ASSERT_EQ(members.ok(), object) << testing::PrintToString(text);
        accepted += object;
    }
    // At least 1,000 edited texts must still be objects, so the member check is actually
    // exercised.
    EXPECT_GT(accepted, 1000); // the edits leave enough texts whole for the members to be checked
}

TEST(PageCall, ReadsTheMembersAndKeepsTheArgumentsAsWritten)
{
    struct Row {
        char const* text;
        PageCall call;
    };
    std::vector<Row> const rows {
        { R"({"cmd":"scan_folder","args":{ "path":"/a", "path" : "/b",  "n":1.50 }})", { "", "", "scan_folder", R"({ "path":"/a", "path" : "/b",  "n":1.50 })", std::nullopt } },
        { R"({"args":[1] , "cmd":"x"})", { "", "", "x", "[1]", std::nullopt } },
        { R"({"cmd":"x"})", { "", "", "x", "{}", std::nullopt } },
        { R"({"id":7,"key":"k%\u0041","cmd":"x","args":null,"extra":[]})", { "7", "k%A", "x", "null", std::nullopt } },
        { R"({"id":"a\"b","cmd":"x"})", { R"("a\"b")", "", "x", "{}", std::nullopt } },
        { R"({"id":-2.5,"cmd":"upload","bytes":"AAH+/w=="})", { "-2.5", "", "upload", "{}", "AAH+/w==" } },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        auto const read = read_page_call(row.text);
        ASSERT_TRUE(read) << read.error();
        PageCall const& call = read.value();
        EXPECT_EQ(call.id, row.call.id);
        EXPECT_EQ(call.key, row.call.key);
        EXPECT_EQ(call.command, row.call.command);
        EXPECT_EQ(call.arguments, row.call.arguments);
        EXPECT_EQ(call.bytes, row.call.bytes);
    }
}

TEST(PageCall, SaysWhyATextIsNoCall)
{
    // One message covers every wrong shape of "cmd", "args" and "bytes", including having both.
    std::string const needs = "the call needs \"cmd\" as a text and either \"args\" or \"bytes\" (a base64 text)";
    struct Row {
        char const* name;
        std::string text;
        std::string error;
    };
    std::vector<Row> const rows {
        { "not JSON", "{\"id\":1,", "the call is not valid JSON: parse error at line 1, column 9: syntax error while parsing object key - unexpected end of input; expected string literal" },
        { "a lone surrogate", R"({"id":1,"cmd":"no\ud800such"})", "the call is not valid JSON: parse error at line 1, column 24: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"no\\ud800s'" },
        { "not an object", "[1,2]", "the call is not valid JSON: not an object" },
        { "no command", R"({"id":1,"args":{}})", needs },
        { "command not a text", R"({"cmd":1})", needs },
        { "bytes not a text", R"({"cmd":"x","bytes":1})", needs },
        { "arguments and bytes", R"({"cmd":"x","args":{},"bytes":""})", needs },
        { "command twice", R"({"cmd":"x","cmd":"y"})", "the call has the member \"cmd\" twice" },
        { "id null", R"({"id":null,"cmd":"x"})", "the call's \"id\" must be a number or a text" },
        { "id a list", R"({"id":[1],"cmd":"x"})", "the call's \"id\" must be a number or a text" },
        { "key not a text", R"({"key":1,"cmd":"x"})", "the call's \"key\" must be a text" },
        { "longer than 64 MiB", R"({"cmd":"x"})" + std::string(MAX_CALL_BYTES, ' '),
            "the call is 67108875 bytes long; a call may have at most 67108864 bytes (64 MiB)" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const read = read_page_call(row.text);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), row.error);
    }
    std::string at_the_limit = R"({"cmd":"x"})";
    // Padding with spaces reaches exactly the limit while staying valid JSON, so only the length
    // is tested, and a call of exactly MAX_CALL_BYTES must be read.
    at_the_limit.resize(MAX_CALL_BYTES, ' ');
    EXPECT_TRUE(read_page_call(at_the_limit));
}

}
}
