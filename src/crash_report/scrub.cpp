/*
 * Replaces sensitive text in event strings with FILTERED or HOME_MARK, applying passes in a fixed
 * order: known secrets, URL user information, api_key parameter values, then the home directory.
 * Scrubber keeps its secrets sorted longest first and holds at most MAX_SECRETS, evicting the one
 * learnt or re-added longest ago. Scrubbing an event scrubs its message, the values of extra, and
 * each exception's type, value and frame package and function names.
 */
#include "crash_report/scrub.h"

#include <algorithm>

namespace tarnwick::crash_report {

namespace {

constexpr std::string_view API_KEY_PARAMETER = "api_key=";
constexpr std::string_view URL_SEPARATOR = "://";

void replace_all(std::string& text, std::string_view needle, std::string_view replacement)
{
    std::size_t at = 0;
    while ((at = text.find(needle, at)) != std::string::npos) {
        text.replace(at, needle.size(), replacement);
        // Searching resumes after the replacement, so a replacement that contains the needle
        // cannot loop.
        at += replacement.size();
    }
}

bool ends_parameter_value(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    // A parameter value ends at white space or control bytes, '&', '#', a quote or an angle
    // bracket.
    return byte <= 0x20 || byte == 0x7f || c == '&' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>';
}

bool continues_name(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above count as name characters, so UTF-8 names continue a path.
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
        // An empty value, as in "api_key=&", is left unchanged.
        if (end > start)
            text.replace(start, end - start, FILTERED);
        // The next search starts at the value just handled, past this key.
        at = start;
    }
}

bool ends_authority(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f || c == '/' || c == '\\' || c == '?' || c == '#' || c == '"' || c == '<' || c == '>';
}

void filter_user_information(std::string& text)
{
    std::size_t at = 0;
    while ((at = text.find(URL_SEPARATOR, at)) != std::string::npos) {
        std::size_t const start = at + URL_SEPARATOR.size();
        std::size_t end = start;
        std::size_t last_at = std::string::npos;
        for (; end < text.size() && !ends_authority(text[end]); ++end)
            if (text[end] == '@')
                last_at = end;
        if (last_at != std::string::npos && last_at > start) {
            text.replace(start, last_at - start, FILTERED);
            // Without user information, the search continues after the authority.
            at = start + std::string_view(FILTERED).size();
        } else {
            at = end;
        }
    }
}

void mark_home(std::string& text, std::string_view home)
{
    std::size_t at = 0;
    while ((at = text.find(home, at)) != std::string::npos) {
        std::size_t const end = at + home.size();
        // Home is matched only as a whole path: for "/home/ann", "/home/anna" and "x/home/ann" are
        // skipped, while "/home/ann/x" and "/home/ann" alone are replaced.
        bool const inside_longer_path = at > 0 && continues_name(text[at - 1]);
        if (inside_longer_path || (end < text.size() && text[end] != '/' && continues_name(text[end]))) {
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
        add_secret(std::move(secret));
    set_home(std::move(home));
}

void Scrubber::add_secret(std::string secret)
{
    // Secrets shorter than MIN_SECRET_BYTES are ignored.
    if (secret.size() < MIN_SECRET_BYTES)
        return;
    auto const longer_first = [](Secret const& known, std::string const& text) {
        // Longer first, and equal lengths by text, so longer secrets are replaced before shorter
        // ones they may contain, and lower_bound finds the insertion point.
        return known.text.size() != text.size() ? known.text.size() > text.size() : known.text < text;
    };
    auto at = std::lower_bound(m_secrets.begin(), m_secrets.end(), secret, longer_first);
    // A known secret only gets a fresh learnt number, which makes it the newest.
    if (at != m_secrets.end() && at->text == secret) {
        at->learnt = m_learnt++;
        return;
    }
    // When full, the secret with the smallest learnt number goes; the position is found again
    // because erase moved the elements after it.
    if (m_secrets.size() >= MAX_SECRETS) {
        auto const held_longest_ago = std::min_element(m_secrets.begin(), m_secrets.end(),
            [](Secret const& a, Secret const& b) { return a.learnt < b.learnt; });
        m_secrets.erase(held_longest_ago);
        at = std::lower_bound(m_secrets.begin(), m_secrets.end(), secret, longer_first);
    }
    m_secrets.insert(at, Secret { std::move(secret), m_learnt++ });
}

void Scrubber::set_home(std::string home)
{
    // Trailing slashes are removed so "/home/ann/" matches as "/home/ann"; a home of "/" becomes
    // empty, which skips the home pass.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    m_home = home == "/" ? std::string() : std::move(home);
}

std::string Scrubber::scrub(std::string_view text) const
{
    std::string out(text);
    for (auto const& secret : m_secrets)
        replace_all(out, secret.text, FILTERED);
    filter_user_information(out);
    filter_api_keys(out);
    if (!m_home.empty())
        mark_home(out, m_home);
    return out;
}

void Scrubber::scrub(Event& event) const
{
    if (event.message)
        event.message->formatted = scrub(event.message->formatted);
    // Only the values of extra are scrubbed; keys and tags stay as they are.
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
