// The shell through the test twin: the embedded page and its MIME types, the bridge's refusals, the
// permission list of the window "main", the plugins, call order, connections that stall, kept alive or
// wait by the thousand, and the ways the twin stops.
#include "core/mime_type.h"
#include "fakes/fake_ollama.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarnwick::test::Answer;
using tarnwick::test::Harness;

// Reads the whole file as bytes, with no newline translation, so served assets can be compared
// byte for byte.
std::string read_file(fs::path const& path)
{
    std::ifstream input { path, std::ios::binary };
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

fs::path const DIST { fs::path { TARNWICK_SOURCE_DIR } / "ui" / "dist" };
std::string const BRIDGE_TAG = "<script src=\"/__tarnwick/bridge.js\"></script>";

// A reply counts as whole only when its head has ended and the body holds Content-Length bytes; a
// reply without that header never counts, and receive_reply then waits for the close or its
// deadline.
bool holds_whole_reply(std::string const& received)
{
    std::size_t const head_end = received.find("\r\n\r\n");
    std::size_t const length_at = received.find("Content-Length: ");
    // A "Content-Length: " found only after the blank line lies in the body, not the head, so it
    // is ignored.
    if (head_end == std::string::npos || length_at == std::string::npos || length_at > head_end)
        return false;
    // std::stoul stops at the "\r" that ends the header. For example, a head ending at offset 100
    // with length 25 needs at least 100 + 4 + 25 = 129 bytes.
    return received.size() >= head_end + 4 + std::stoul(received.substr(length_at + 16));
}

// A loopback connection to the harness that the test writes raw bytes to.
class RawConnection {
public:
    explicit RawConnection(std::string const& url)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0 || ::connect(m_socket, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to " + url);
    }
    RawConnection(RawConnection const&) = delete;
    RawConnection& operator=(RawConnection const&) = delete;
    ~RawConnection() { ::close(m_socket); }

    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of SIGPIPE,
    // so a peer that hung up cannot kill the test process.
    void send(std::string_view bytes) const { static_cast<void>(::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL)); }

    // Whether anything has come from the other end, a reply or the end of the connection.
    bool heard_from() const
    {
        pollfd watched { m_socket, POLLIN, 0 };
        // A zero timeout makes this a snapshot; it never waits.
        return ::poll(&watched, 1, 0) != 0;
    }

    // Whether the other end closed (or reset) the connection within `limit`, having sent nothing more.
    bool closed_within(std::chrono::seconds limit) const
    {
        pollfd watched { m_socket, POLLIN, 0 };
        if (::poll(&watched, 1, static_cast<int>(std::chrono::milliseconds(limit).count())) <= 0)
            return false;
        char byte = 0;
        // recv returns 0 on an orderly close and -1 on a reset. If a byte arrives instead, the
        // peer was still talking, which counts as not closed.
        return ::recv(m_socket, &byte, 1, 0) <= 0;
    }

    // One HTTP reply as the other end sends it, head and body (as long as its Content-Length says),
    // or what came before the connection closed or a generous minute was over.
    std::string receive_reply() const
    {
        std::string received;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!holds_whole_reply(received) && std::chrono::steady_clock::now() < deadline) {
            pollfd watched { m_socket, POLLIN, 0 };
            // Polling in 100 ms slices checks the deadline at least that often, even when nothing
            // arrives.
            if (::poll(&watched, 1, 100) <= 0)
                continue;
            char buffer[4096];
            ssize_t const got = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(got));
        }
        return received;
    }

private:
    int m_socket { -1 };
};

// A POST of `body` to /invoke as one piece of raw HTTP/1.1, with the key as the header carries it.
std::string invoke_request(Harness const& harness, std::string const& body)
{
    // header_key() rather than key(), because the header carries the key in its encoded form.
    return "POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTarnwick-Key: " + harness.header_key()
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::size_t thread_count(pid_t pid)
{
    std::ifstream status { "/proc/" + std::to_string(pid) + "/status" };
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:"))
            return std::stoul(line.substr(8));
    }
    return 0;
}

std::size_t open_descriptor_count(pid_t pid)
{
    std::size_t count = 0;
    // Each entry of /proc/PID/fd is one open descriptor. The directory_iterator constructor throws
    // std::filesystem::error if the directory cannot be read.
    for (auto const& entry : fs::directory_iterator { "/proc/" + std::to_string(pid) + "/fd" }) {
        static_cast<void>(entry);
        ++count;
    }
    return count;
}

// Lets this process, and the harness it starts, open as many descriptors as the system allows it; the limit
// reached.
rlim_t raise_descriptor_limit()
{
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // The soft limit is raised to the hard one. Children inherit resource limits, so a Harness
    // started after this call gets the same limit.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

class HarnessTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every TEST_F gets its own freshly started
    // harness.
    Harness m_harness;
};

TEST_F(HarnessTest, ServesThePageWithOnlyTheBridgeAdded)
{
    std::string const page = read_file(DIST / "index.html");
    // Both the root and the explicit file name must serve the page.
    for (std::string const path : { "/", "/index.html" }) {
        SCOPED_TRACE(path);
        auto const reply = m_harness.get(path);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.headers.at("content-type"), "text/html");
        std::string served = reply.body;
        std::size_t const tag = served.find(BRIDGE_TAG);
        ASSERT_NE(tag, std::string::npos);
        // Before the page's first script, so the bridge exists before any page code runs.
        EXPECT_LT(tag, served.find("<script", tag + 1));
        // Removing the one inserted tag must leave exactly the file's bytes, which proves nothing
        // else was changed.
        served.erase(tag, BRIDGE_TAG.size());
        EXPECT_EQ(served, page);
    }
}

TEST_F(HarnessTest, DecodesTheRequestPath)
{
    // %2E decodes to '.', so this names index.html and must be served with the bridge tag.
    auto const page = m_harness.get("/index%2Ehtml");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(BRIDGE_TAG), std::string::npos);
    // A path that decodes to a NUL byte names no asset, whatever comes before it.
    for (std::string const path : { "/index.html%00", "/index.html%00.js", "/%2E%2E/CMakeLists.txt" }) {
        SCOPED_TRACE(path);
        auto const reply = m_harness.get(path);
        // The NUL cases and the encoded ".." that would climb out of dist all get the same
        // plain-text 404.
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.body, "not found");
        EXPECT_EQ(reply.headers.at("content-type"), "text/plain");
    }
}

TEST_F(HarnessTest, ServesEveryOtherAssetByteForByteWithItsMimeType)
{
    std::set<std::string> extensions;
    for (auto const& entry : fs::recursive_directory_iterator { DIST }) {
        if (!entry.is_regular_file() || entry.path().filename() == "index.html")
            continue;
        // The request path is the file's path below dist with forward slashes, e.g.
        // dist/assets/app.js becomes /assets/app.js.
        std::string const key = "/" + fs::relative(entry.path(), DIST).generic_string();
        SCOPED_TRACE(key);
        auto const reply = m_harness.get(key);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, read_file(entry.path()));
        // The expected type comes from the same mime_type_for the shell uses, so this checks that
        // the server applies it, not what the table holds.
        EXPECT_EQ(reply.headers.at("content-type"), shell::detail::mime_type_for(key));
        extensions.insert(entry.path().extension().string());
    }
    // The built page has at least its script and its style sheet.
    EXPECT_TRUE(extensions.contains(".js"));
    EXPECT_TRUE(extensions.contains(".css"));
    EXPECT_EQ(m_harness.get("/assets/missing.js").status, 404);
    EXPECT_EQ(m_harness.get("/../CMakeLists.txt").status, 404);
}

TEST_F(HarnessTest, RefusesMessagesWithoutTheKeyOrFromAnotherOrigin)
{
    struct Row {
        char const* name;
        std::vector<std::string> headers;
        long status;
    };
    // Every refused row gets the same 403 body, whatever check failed. Only the last row, sent
    // from the harness's own origin, gets through.
    std::vector<Row> const rows {
        { "wrong key", { "Tarnwick-Key: " + std::string(20, 'x') }, 403 },
        { "empty key", { "Tarnwick-Key:" }, 403 },
        { "key of one character less", { "Tarnwick-Key: " + m_harness.header_key().substr(1) }, 403 },
        { "another origin", { "Origin: http://localhost:1430" }, 403 },
        { "another port", { "Origin: http://127.0.0.1:1" }, 403 },
        { "opaque origin", { "Origin: null" }, 403 },
        { "an origin that is not UTF-8", { "Origin: http://\xff\xfe" }, 403 },
        { "the harness's own origin", { "Origin: " + m_harness.url() }, 200 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const reply = m_harness.post("/invoke", R"({"cmd":"plugin:opener|open_url","args":{"url":"https://example.org/"}})", row.headers);
        EXPECT_EQ(reply.status, row.status);
        if (row.status == 403) {
            EXPECT_EQ(reply.body, R"({"error":"the message was refused"})");
        }
    }
    // Only the accepted row reached the opener, so a refused message had no effect.
    EXPECT_EQ(m_harness.opened(), std::vector<std::string> { "https://example.org/" });
    // The /dialog endpoint, which queues dialog answers, falls under the same origin check.
    EXPECT_EQ(m_harness.post("/dialog", R"({"answer":"/x"})", { "Origin: http://evil.example" }).status, 403);
}

// The header carries the key percent-encoded; the server decodes it before the core compares it.
TEST_F(HarnessTest, DecodesTheKeyHeaderBeforeItIsCompared)
{
    auto const each_byte_encoded = [](std::string const& text, char const* format) {
        std::string encoded;
        for (unsigned char const c : text) {
            char digits[4];
            // The format writes '%' and then two hex digits, which fits in 4 bytes with the NUL;
            // the byte 'A' (0x41) becomes "%41".
            std::snprintf(digits, sizeof digits, format, c);
            encoded += digits;
        }
        return encoded;
    };
    std::string altered = m_harness.key();
    // The last character is changed, so the key keeps its length but differs in one byte.
    altered.back() = altered.back() == 'a' ? 'b' : 'a';
    struct Row {
        char const* name;
        std::string header_value;
        long status;
    };
    // Upper- and lower-case hex decode alike. A trailing %00 or a '%' with too few digits leaves a
    // decoded value that does not equal the key.
    std::vector<Row> const rows {
        { "only its \"%\" encoded", m_harness.header_key(), 200 },
        { "every byte encoded, upper-case digits", each_byte_encoded(m_harness.key(), "%%%02X"), 200 },
        { "every byte encoded, lower-case digits", each_byte_encoded(m_harness.key(), "%%%02x"), 200 },
        { "another key, encoded", each_byte_encoded(altered, "%%%02X"), 403 },
        { "a NUL byte after the key", m_harness.header_key() + "%00", 403 },
        { "a \"%\" without two digits after the key", m_harness.header_key() + "%4", 403 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const reply = m_harness.post("/invoke", R"({"cmd":"no_such_command"})", { "Tarnwick-Key: " + row.header_value });
        EXPECT_EQ(reply.status, row.status) << reply.body;
        // A key that passes lets the call reach the command lookup, so the accepted rows get 200
        // with the not-found error.
        EXPECT_EQ(reply.body, row.status == 200 ? R"({"error":"Command no_such_command not found"})" : R"({"error":"the message was refused"})");
    }
}

TEST_F(HarnessTest, AnswersCallsOneAfterAnotherOnAConnectionKeptAlive)
{
    // One socket carries every call. For this to work, each reply needs a Content-Length and no
    // "Connection: close", or the loop could not tell where one reply ends.
    RawConnection connection(m_harness.url());
    for (int call = 0; call < 5; ++call) {
        SCOPED_TRACE(call);
        connection.send(invoke_request(m_harness, R"({"cmd":"plugin:opener|open_url","args":{"url":"https://example.org/)" + std::to_string(call) + R"("}})"));
        std::string const reply = connection.receive_reply();
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 ")) << reply;
        EXPECT_NE(reply.find("\r\nContent-Type: application/json; charset=utf-8\r\n"), std::string::npos) << reply;
        EXPECT_NE(reply.find("\r\nCache-Control: no-store\r\n"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("Connection: close"), std::string::npos) << reply;
        EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"ok\":null}")) << reply;
    }
    // /opened on the same connection shows that all five calls ran, in the order they were sent.
    connection.send("GET /opened HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string const opened = connection.receive_reply();
    EXPECT_TRUE(opened.ends_with(R"(["https://example.org/0","https://example.org/1","https://example.org/2","https://example.org/3","https://example.org/4"])"))
        << opened;
}

TEST_F(HarnessTest, RefusesPluginOperationsThePermissionListDoesNotGrant)
{
    struct Row {
        char const* command;
        char const* arguments;
        char const* error;
    };
    // The dialog rows name the missing permission. The opener rows show that the scheme must match
    // a scope exactly, so even "HTTPS" in capitals is refused.
    std::vector<Row> const rows {
        { "plugin:dialog|save", "{}", "plugin:dialog|save is not allowed for the window \"main\": the permission dialog:allow-save is not granted" },
        { "plugin:dialog|message", R"({"message":"hi"})", "plugin:dialog|message is not allowed for the window \"main\": the permission dialog:allow-message is not granted" },
        { "plugin:dialog|ask", R"({"message":"hi"})", "plugin:dialog|ask is not allowed for the window \"main\": the permission dialog:allow-ask is not granted" },
        { "plugin:dialog|confirm", R"({"message":"hi"})", "plugin:dialog|confirm is not allowed for the window \"main\": the permission dialog:allow-confirm is not granted" },
        { "plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", "not allowed to open the URL \"file:///etc/passwd\": it matches none of the opener's scopes (mailto:*, tel:*, http://*, https://*)" },
        { "plugin:opener|open_url", R"({"url":"ftp://example.org/a"})", "not allowed to open the URL \"ftp://example.org/a\": it matches none of the opener's scopes (mailto:*, tel:*, http://*, https://*)" },
        { "plugin:opener|open_url", R"x({"url":"javascript:alert(1)"})x", "not allowed to open the URL \"javascript:alert(1)\": it matches none of the opener's scopes (mailto:*, tel:*, http://*, https://*)" },
        { "plugin:opener|open_url", R"({"url":"HTTPS://example.org/"})", "not allowed to open the URL \"HTTPS://example.org/\": it matches none of the opener's scopes (mailto:*, tel:*, http://*, https://*)" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string { row.command } + " " + row.arguments);
        Answer const answer = m_harness.invoke(row.command, row.arguments);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, row.error);
    }
    // None of the refused opens reached the opener.
    EXPECT_TRUE(m_harness.opened().empty());
}

TEST_F(HarnessTest, OpensUrlsOfTheFourSchemes)
{
    // One URL for each scheme the opener's scopes allow, including a query and a fragment.
    std::vector<std::string> const urls { "https://www.themoviedb.org/movie/603", "http://example.org/a?b=c#d", "mailto:someone@example.org", "tel:+441234567890" };
    for (auto const& url : urls) {
        SCOPED_TRACE(url);
        Answer const answer = m_harness.invoke("plugin:opener|open_url", nlohmann::json { { "url", url } }.dump());
        EXPECT_TRUE(answer.ok) << answer.status << " " << answer.value;
        EXPECT_EQ(answer.value, nullptr);
    }
    // opened() lists the URLs in the order they were opened.
    EXPECT_EQ(m_harness.opened(), urls);
}

TEST_F(HarnessTest, TheOpenDialogAnswersFromTheQueueThenCancels)
{
    // Answers are used in queue order: a string, then a list, then null.
    m_harness.queue_dialog_answer(R"("/films/One (1999).mkv")");
    m_harness.queue_dialog_answer(R"(["/films/a.mkv","/films/b.mkv"])");
    m_harness.queue_dialog_answer("null");
    EXPECT_EQ(m_harness.invoke("plugin:dialog|open", R"({"options":{"directory":false,"multiple":false}})").value, "/films/One (1999).mkv");
    EXPECT_EQ(m_harness.invoke("plugin:dialog|open", R"({"options":{"directory":false,"multiple":true}})").value,
        nlohmann::json::parse(R"(["/films/a.mkv","/films/b.mkv"])"));
    // The first pass takes the queued null and the second finds the queue empty; both answer null,
    // as a cancel.
    for (int call = 0; call < 2; ++call) {
        Answer const answer = m_harness.invoke("plugin:dialog|open", R"({"options":{"directory":true,"multiple":false}})");
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, nullptr);
    }
    // A list of numbers is not an answer the dialog accepts, so it is refused with 400.
    EXPECT_EQ(m_harness.post("/dialog", R"({"answer":[1]})").status, 400);
}

TEST_F(HarnessTest, AnswersUnknownNamesAsNotFound)
{
    // Unknown names, including ones shaped like plugin calls and a non-ASCII one, are answered
    // with HTTP 200 and an error value, not an HTTP error.
    for (std::string const name : { "no_such_command", "set_default_folder", "plugin:store|get", "plugin:opener|reveal_item_in_dir", "plugin:x|y", "ü" }) {
        SCOPED_TRACE(name);
        Answer const answer = m_harness.invoke(name);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.value, "Command " + name + " not found");
    }
    Answer const bytes = m_harness.invoke_bytes("no_such_upload", "AAEC");
    EXPECT_EQ(bytes.value, "Command no_such_upload not found");
    // Three base64 characters cannot be a whole encoding. The payload is checked before the
    // command lookup, since this error replaces not-found.
    Answer const bad = m_harness.invoke_bytes("no_such_upload", "AAE");
    EXPECT_EQ(bad.value, "the byte payload of no_such_upload is not valid base64");
}

TEST_F(HarnessTest, RefusesBodiesThatAreNotACall)
{
    // Each body is refused with 400: an empty body, a non-object, a missing or non-string cmd, a
    // duplicated cmd, args together with bytes, a non-string bytes, and JSON cut off.
    for (std::string const body : { "", "[]", R"({"args":{}})", R"({"cmd":1})", R"({"cmd":"x","cmd":"y"})",
             R"({"cmd":"x","args":{},"bytes":""})", R"({"cmd":"x","bytes":1})", "{\"cmd\":\"x\",\"args\":{" }) {
        SCOPED_TRACE(body);
        EXPECT_EQ(m_harness.post("/invoke", body).status, 400);
    }
}

// The reason quotes the call; bytes that are not UTF-8 come back as U+FFFD.
TEST_F(HarnessTest, GivesTheReasonForARefusedCallThatIsNotUtf8)
{
    // The object key is a lone 0xFF byte, which is not UTF-8.
    auto const reply = m_harness.post("/invoke", "{\"\xff\":1}");
    EXPECT_EQ(reply.status, 400);
    nlohmann::json const body = nlohmann::json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << reply.body;
    std::string const reason = body.value("error", "");
    EXPECT_TRUE(reason.starts_with("the call is not valid JSON: ")) << reason;
    EXPECT_NE(reason.find("\xEF\xBF\xBD"), std::string::npos) << reason;
}

TEST_F(HarnessTest, RefusesACallLongerThan64MiBBeforeReadingIt)
{
    // 64 << 20 = 67108864 bytes.
    constexpr std::size_t LIMIT = std::size_t { 64 } << 20;
    // {"cmd":"no_such_command"} and white space, `length` bytes long.
    auto const body_of = [](std::size_t length) {
        std::string body = R"({"cmd":"no_such_command"})";
        body.resize(length, ' ');
        return body;
    };
    // Trailing spaces are JSON whitespace, so a body of exactly the limit is still a valid call
    // and gets through.
    auto const at_the_limit = m_harness.post("/invoke", body_of(LIMIT));
    EXPECT_EQ(at_the_limit.status, 200);
    EXPECT_EQ(at_the_limit.body, R"({"error":"Command no_such_command not found"})");
    // One byte over gives 413, and the reason states both the length and the limit.
    auto const over = m_harness.post("/invoke", body_of(LIMIT + 1));
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.body, R"x({"error":"the call is 67108865 bytes long; a call may have at most 67108864 bytes (64 MiB)"})x");
    // Announced and never sent: refused on its announced length alone.
    RawConnection announced(m_harness.url());
    // 1073741824 bytes are announced and only "{" is sent, so the 413 must come without waiting
    // for the body.
    announced.send("POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n{");
    std::string const reply = announced.receive_reply();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 413")) << reply;
    EXPECT_TRUE(reply.ends_with(R"x({"error":"the call is 1073741824 bytes long; a call may have at most 67108864 bytes (64 MiB)"})x")) << reply;
}

// A body of unannounced length past the limit cannot be refused with a reply while it is read: its
// connection closes.
TEST_F(HarnessTest, ReadsACallSentInChunksAndClosesOneThatGrowsPastTheLimit)
{
    std::string const head = "POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nTarnwick-Key: " + m_harness.header_key()
        + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    RawConnection chunked(m_harness.url());
    // Chunk sizes are hex: 8 bytes of {"cmd":", then 0x11 = 17 bytes of no_such_command"}, then
    // the zero chunk that ends the body.
    chunked.send(head + "8\r\n{\"cmd\":\"\r\n11\r\nno_such_command\"}\r\n0\r\n\r\n");
    std::string const reply = chunked.receive_reply();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 ")) << reply;
    EXPECT_TRUE(reply.ends_with(R"({"error":"Command no_such_command not found"})")) << reply;

    RawConnection endless(m_harness.url());
    // 0xa = 10 bytes of {"cmd":"x" starts a body that never ends.
    endless.send(head + "a\r\n{\"cmd\":\"x\"\r\n");
    // 0x100000 is 1048576, so each chunk adds one MiB of spaces.
    std::string const chunk = "100000\r\n" + std::string(std::size_t { 1 } << 20, ' ') + "\r\n";
    // 65 such chunks, plus the first 10 bytes, carry the body past 64 MiB.
    for (int megabyte = 0; megabyte <= 64; ++megabyte)
        endless.send(chunk);
    // With no reply possible while the body is read, the only sign of refusal is that the
    // connection closes.
    EXPECT_TRUE(endless.closed_within(20s));
}

TEST_F(HarnessTest, AnswersEveryConcurrentCallOnceInEachCallersOrder)
{
    // 8 threads with 25 calls each make 200 calls in all.
    constexpr int CALLERS = 8;
    constexpr int CALLS = 25;
    std::vector<std::thread> callers;
    for (int caller = 0; caller < CALLERS; ++caller) {
        callers.emplace_back([&, caller] {
            for (int call = 0; call < CALLS; ++call)
                m_harness.invoke("plugin:opener|open_url", "{\"url\":\"https://example.org/" + std::to_string(caller) + "/" + std::to_string(call) + "\"}");
        });
    }
    for (auto& caller : callers)
        caller.join();
    std::vector<std::string> const opened = m_harness.opened();
    ASSERT_EQ(opened.size(), static_cast<std::size_t>(CALLERS * CALLS));
    // next[c] is the call number expected next from caller c. A repeat or a call out of order
    // breaks the equality, and with the size check this means each call appears once.
    std::vector<int> next(CALLERS, 0);
    for (auto const& url : opened) {
        int caller = 0;
        int call = 0;
        ASSERT_EQ(std::sscanf(url.c_str(), "https://example.org/%d/%d", &caller, &call), 2);
        EXPECT_EQ(call, next[caller]) << url;
        next[caller] = call + 1;
    }
}

TEST(HarnessConnections, AnswersACallWhileTwoHundredOthersDribbleHalfARequest)
{
    Harness harness;
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int connection = 0; connection < 200; ++connection) {
        stalled.push_back(std::make_unique<RawConnection>(harness.url()));
        // Each announces 100000 bytes but sends only {"cmd":, so no request can ever be complete.
        stalled.back()->send("POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: 100000\r\n\r\n{\"cmd\":");
    }
    // They keep sending a byte now and then, so none of them ever finishes or falls silent.
    std::jthread dribble([&](std::stop_token stop) {
        // A space every 200 ms keeps each connection well inside the five-second silence limit.
        // The thread is declared after `stalled`, so it is stopped and joined before the
        // connections are destroyed.
        while (!stop.stop_requested()) {
            for (auto const& connection : stalled)
                connection->send(" ");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // The call is still answered while all 200 requests stay open.
    EXPECT_EQ(harness.invoke("no_such_command").value, "Command no_such_command not found");
}

TEST(HarnessConnections, ClosesConnectionsSilentForFiveSeconds)
{
    Harness harness;
    RawConnection idle(harness.url());
    // One whole exchange first, so this connection goes silent between requests, not in the middle
    // of one.
    idle.send("GET /opened HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(idle.receive_reply().starts_with("HTTP/1.1 200 "));
    RawConnection half_a_head(harness.url());
    half_a_head.send("POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    RawConnection half_a_body(harness.url());
    half_a_body.send("POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"cmd\":");
    // The idle connection, the one cut off in its head and the one cut off in its body must each
    // close; 20 seconds leaves ample room over five.
    for (RawConnection const* connection : { &idle, &half_a_head, &half_a_body })
        EXPECT_TRUE(connection->closed_within(20s));
}

// A thousand calls wait behind a smart match that holds the event loop while the model server stalls.
// Each keeps its connection open, none has a thread of its own, none is timed out while it waits, and
// each is answered once the loop moves on.
TEST(HarnessConnections, HoldsAThousandOutstandingCallsOnAFewThreads)
{
    constexpr std::size_t CALLS = 1000;
    // The runtime's workers (one per core) and a few of the harness's own; a thread for each connection
    // would be many times as many.
    std::size_t const thread_bound = std::thread::hardware_concurrency() + 16;
    // This process holds a thousand client sockets and the harness a thousand accepted ones, so
    // both need room for that many plus headroom.
    ASSERT_GE(raise_descriptor_limit(), 2 * CALLS + 100);
    tarnwick::fakes::FakeOllama ollama;
    // Requests to /api/generate now hang until the fake server is stopped.
    ollama.stall("/api/generate");
    ::unsetenv("TWK_DISABLE_OLLAMA");
    Harness harness({ "--ollama-base", ollama.url() });
    // On a thread of its own, because invoke blocks until the smart match ends.
    auto held = std::async(std::launch::async,
        [&] { return harness.invoke("smart_match_filename", R"({"stem":"The.Matrix.1999.1080p.BluRay.x264"})"); });
    // Two requests at the fake server mean the smart match is under way and holding the loop.
    ASSERT_TRUE(ollama.wait_for_requests(2, 30s));

    // This count, taken before any caller connects, is the baseline.
    std::size_t const descriptors = open_descriptor_count(harness.pid());
    std::string const call = invoke_request(harness, R"({"cmd":"get_settings"})");
    std::vector<std::unique_ptr<RawConnection>> callers;
    for (std::size_t caller = 0; caller < CALLS; ++caller) {
        callers.push_back(std::make_unique<RawConnection>(harness.url()));
        callers.back()->send(call);
    }
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    // Each accepted connection adds one descriptor in the harness; the loop waits up to a minute
    // until all thousand are accepted.
    while (open_descriptor_count(harness.pid()) < descriptors + CALLS && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(open_descriptor_count(harness.pid()), descriptors + CALLS);
    std::size_t const threads = thread_count(harness.pid());
    std::cout << "harness threads with " << CALLS << " calls outstanding: " << threads << "\n";
    // The thread count must stay below the bound while the thousand calls wait.
    EXPECT_LT(threads, thread_bound);
    // The server still answers what needs no event loop.
    EXPECT_EQ(harness.get("/opened").status, 200);

    // Longer than a connection may stay silent while it is read or written.
    std::this_thread::sleep_for(6s);
    // After six seconds, past the five-second limit, no caller has had a reply or a close.
    std::size_t heard = 0;
    for (auto const& caller : callers)
        heard += caller->heard_from() ? 1 : 0;
    EXPECT_EQ(heard, 0u);

    // The stalled request fails, the smart match answers from its rules and the loop takes the calls.
    ollama.stop();
    // Once the fake server stops, the smart match still succeeds.
    EXPECT_TRUE(held.get().ok);
    std::size_t answered = 0;
    for (auto const& caller : callers) {
        std::string const reply = caller->receive_reply();
        // Each caller must get a 200 whose body holds the settings object.
        answered += reply.starts_with("HTTP/1.1 200 ") && reply.find("\r\n\r\n{\"ok\":{\"tmdb_api_key\":") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(answered, CALLS);
}

TEST(HarnessLifecycle, StopsOnTerminateInterruptOrTheEndOfInput)
{
    // 0 sends no signal and leaves stopping entirely to stop().
    for (int signal_number : { SIGTERM, SIGINT, 0 }) {
        SCOPED_TRACE(signal_number);
        Harness harness;
        if (signal_number != 0)
            harness.signal(signal_number);
        // Each of the three ways must end with exit status 0.
        EXPECT_EQ(harness.stop(), 0);
    }
}

TEST(HarnessLifecycle, RefusesAnAddressBeyondLoopback)
{
    EXPECT_THROW(Harness({ "--listen", "0.0.0.0:0" }), std::runtime_error);
}

TEST(HarnessLifecycle, TakesTheServiceEndpointsTheApplicationDeclaresAndNoOtherOption)
{
    // Four declared names, given in both the separate and the '=' form.
    Harness harness({ "--tmdb-api-base", "http://127.0.0.1:9/3", "--tmdb-image-base=http://127.0.0.1:9/t/p",
        "--ollama-base", "http://127.0.0.1:9", "--sentry-dsn=http://key@127.0.0.1:9/42" });
    EXPECT_EQ(harness.invoke("no_such_command").value, "Command no_such_command not found");
    EXPECT_EQ(harness.stop(), 0);
    // A prefix of a name, an undeclared name and a name without a value each keep the harness from
    // starting.
    std::vector<std::vector<std::string>> const refused { { "--tmdb-api", "x" }, { "--window-title=x" }, { "--sentry-dsn" } };
    for (auto const& options : refused) {
        SCOPED_TRACE(options.front());
        EXPECT_THROW(Harness { options }, std::runtime_error);
    }
}

}
