/*
 * Builds the parts of a crash-report event and the envelope that carries it: random event ids, UTC
 * timestamps, the facts about this computer, and the envelope text. read_host_facts takes the host
 * name, the first os-release file that yields a NAME, and uname, with uname filling whatever the
 * file lacked. envelope serializes the event before writing any header, so the item header can
 * give the payload's byte length.
 */
#include "crash_report/event.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gnu/libc-version.h>
#include <sstream>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace tarnwick::crash_report {

namespace {

// Tried in this order; the first whose text yields a NAME wins.
constexpr char const* OS_RELEASE_FILES[] = { "/etc/os-release", "/usr/lib/os-release" };

// A file that cannot be opened yields empty text, which read_os_release turns into an empty
// OsContext.
std::string read_file(char const* path)
{
    std::ifstream input(path, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// A value of an os-release line: quotes removed, and inside double quotes the escapes \" \\ \$ \`.
std::string unquote(std::string_view value)
{
    // Single-quoted values are taken literally with no escapes, so 'a\b' gives a\b.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    // Values shorter than two characters or not wrapped in double quotes come back unchanged, so
    // Fedora stays Fedora.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string out;
    std::string_view const inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // A backslash is dropped and the character after it kept as is, whatever that character
        // is, so "a\"b" gives a"b; a final lone backslash is kept.
        if (inner[i] == '\\' && i + 1 < inner.size())
            ++i;
        out += inner[i];
    }
    return out;
}

std::string host_name()
{
    // The zeroed buffer and the size passed as one less keep a terminating NUL even when
    // gethostname truncates the name.
    std::array<char, 256> name {};
    // On failure server_name stays empty.
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

}

std::string new_event_id()
{
    std::array<unsigned char, 16> bytes {};
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked or fail; the loop retries until all 16 are filled.
    while (filled < bytes.size()) {
        ssize_t const got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
    }
    // Sets the version nibble to 4 and the variant bits to binary 10, making a version-4 UUID
    // written without dashes.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string id;
    for (unsigned char const byte : bytes) {
        // High nibble first, so the byte 0x4a becomes "4a".
        id += DIGITS[byte >> 4];
        id += DIGITS[byte & 0x0f];
    }
    return id;
}

std::string rfc3339(std::timespec time)
{
    std::tm parts {};
    // gmtime_r splits the seconds into UTC fields; tm_year counts from 1900 and tm_mon from 0,
    // hence the +1900 and +1 below.
    gmtime_r(&time.tv_sec, &parts);
    char text[64];
    // Milliseconds are truncated, not rounded: tv_nsec 789'999'999 gives .789.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(time.tv_nsec / 1'000'000));
    return text;
}

std::string now_rfc3339()
{
    std::timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return rfc3339(now);
}

OsContext read_os_release(std::string_view text)
{
    OsContext os;
    while (!text.empty()) {
        std::size_t const end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, and the text then becomes empty, which ends
        // the loop.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        // Trailing CR, spaces and tabs are dropped so CRLF files still parse; leading blanks stay,
        // so " NAME=x" has the key " NAME" and is ignored.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        std::size_t const equals = line.find('=');
        // Comments and lines without '=' are skipped; a repeated key overwrites the earlier value.
        if (line.starts_with('#') || equals == std::string_view::npos)
            continue;
        std::string_view const key = line.substr(0, equals);
        if (key == "NAME")
            os.name = unquote(line.substr(equals + 1));
        else if (key == "VERSION_ID")
            os.version = unquote(line.substr(equals + 1));
    }
    return os;
}

HostFacts read_host_facts()
{
    HostFacts facts;
    facts.server_name = host_name();
    utsname system {};
    // The uname result is used only when this call succeeded.
    bool const named = uname(&system) == 0;
    for (char const* path : OS_RELEASE_FILES) {
        // Each attempt replaces the whole os context, so when no file has a NAME the last file's
        // result stands.
        facts.contexts.os = read_os_release(read_file(path));
        if (!facts.contexts.os.name.empty())
            break;
    }
    if (named) {
        // With no os-release at all, name becomes the kernel's name (sysname) and version the
        // kernel release.
        if (facts.contexts.os.name.empty())
            facts.contexts.os.name = system.sysname;
        if (facts.contexts.os.version.empty())
            facts.contexts.os.version = system.release;
        // kernel_version comes only from uname, whatever the file said.
        facts.contexts.os.kernel_version = system.release;
        facts.contexts.device.arch = system.machine;
    }
    facts.contexts.runtime = RuntimeContext { "glibc", gnu_get_libc_version() };
    return facts;
}

std::string envelope(Dsn const& dsn, Event const& event, std::string_view sent_at)
{
    // Serialized first so its byte size can go into the item header's length.
    std::string const payload = json::to_json(event);
    std::string out = json::to_json(EnvelopeHeader { event.event_id, std::string(sent_at), dsn.text });
    out += '\n';
    out += json::to_json(ItemHeader { "event", payload.size() });
    out += '\n';
    out += payload;
    out += '\n';
    return out;
}

}
