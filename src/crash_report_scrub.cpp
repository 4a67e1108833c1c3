/*
 * Runs the scrubber's replacements over a copy of a text: the kept secrets become FILTERED, then
 * each non-empty api_key value becomes FILTERED, then the home folder becomes HOME_MARK wherever
 * it stands as a whole path part. The Event overload passes each text of an event that can carry
 * user data through that text scrub, and skips optional fields that are absent.
 */
#include "crash_report_scrub.h"

#include <algorithm>

namespace tarnwick::crash_report {

namespace {

constexpr std::string_view API_KEY_PARAMETER = "api_key=";

// The search resumes after the inserted replacement, so a replacement that contains the needle is
// not matched again. The needle must be non-empty, and MIN_SECRET_BYTES ensures this for secrets.
void replace_all(std::string& text, std::string_view needle, std::string_view replacement)
{
    std::size_t at = 0;
    while ((at = text.find(needle, at)) != std::string::npos) {
        text.replace(at, needle.size(), replacement);
        at += replacement.size();
    }
}

bool ends_parameter_value(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f || c == '&' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>';
}

bool continues_name(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

void filter_api_keys(std::string& text)
{
    std::size_t at = 0;
    while ((at = text.find(API_KEY_PARAMETER, at)) != std::string::npos) {
        std::size_t const start = at + API_KEY_PARAMETER.size();
        std::size_t end = start;
        while (end < text.size() && !ends_parameter_value(text[end]))
            ++end;
        // An empty value, as in "api_key=&x=1", is left alone. For example, "?api_key=abc&x=1"
        // becomes "?api_key=[Filtered]&x=1".
        if (end > start)
            text.replace(start, end - start, FILTERED);
        // Searching again from the value's start steps over the inserted FILTERED, because it does
        // not contain the parameter.
        at = start;
    }
}

void mark_home(std::string& text, std::string_view home)
{
    std::size_t at = 0;
    while ((at = text.find(home, at)) != std::string::npos) {
        std::size_t const end = at + home.size();
        // A match followed by a character that continues a name is another folder. With home
        // "/home/al", "/home/alice" is kept, while "/home/al/x" becomes "~/x".
        if (end < text.size() && text[end] != '/' && continues_name(text[end])) {
            at = end;
            continue;
        }
        text.replace(at, home.size(), HOME_MARK);
        at += std::string_view(HOME_MARK).size();
    }
}

void scrub_optional(Scrubber const& scrubber, std::optional<std::string>& text)
{
    if (text)
        *text = scrubber.scrub(*text);
}

}

Scrubber::Scrubber(std::vector<std::string> secrets, std::string home)
{
    for (auto& secret : secrets)
        if (secret.size() >= MIN_SECRET_BYTES)
            m_secrets.push_back(std::move(secret));
    // Longest first, with ties ordered by bytes, so a secret that contains a shorter one is
    // replaced whole before the shorter one can split it. The order also puts duplicates side by
    // side for unique.
    std::sort(m_secrets.begin(), m_secrets.end(), [](auto const& a, auto const& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    m_secrets.erase(std::unique(m_secrets.begin(), m_secrets.end()), m_secrets.end());
    // Trailing slashes are stripped, but one character is always kept: "/home/al//" becomes
    // "/home/al" and "///" becomes "/". Like an empty home, "/" leaves m_home empty.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home != "/")
        m_home = std::move(home);
}

std::string Scrubber::scrub(std::string_view text) const
{
    std::string out(text);
    for (auto const& secret : m_secrets)
        replace_all(out, secret, FILTERED);
    filter_api_keys(out);
    if (!m_home.empty())
        mark_home(out, m_home);
    return out;
}

void Scrubber::scrub(Event& event) const
{
    if (event.message)
        event.message->formatted = scrub(event.message->formatted);
    for (auto& [key, value] : event.extra)
        value = scrub(value);
    if (!event.exception)
        return;
    for (auto& exception : event.exception->values) {
        exception.type = scrub(exception.type);
        exception.value = scrub(exception.value);
        for (auto& frame : exception.stacktrace.frames) {
            scrub_optional(*this, frame.package);
            scrub_optional(*this, frame.function);
        }
    }
}

}
