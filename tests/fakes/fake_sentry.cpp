/*
 * Records crash-report envelopes posted to a loopback endpoint. serve matches the envelope path,
 * checks the auth header for m_public_key, reads the body with parse_envelope and appends the
 * result to m_envelopes under m_mutex, then wakes m_received so wait_for_envelopes can return. The
 * id sent back is the envelope's event_id with its dashes removed, or a random one when that does
 * not leave 32 characters. envelopes, clear and add_to_log read or reset the same vector under the
 * same lock.
 */
#include "fakes/fake_sentry.h"

#include <algorithm>
#include <random>
#include <regex>

namespace tarnwick::fakes {

namespace {

// Only spaces are trimmed, not tabs; "  a b " gives "a b", and a text of nothing but spaces gives
// an empty view.
std::string_view trim_blanks(std::string_view text)
{
    std::size_t const start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// "Sentry sentry_key=KEY, sentry_version=7, sentry_client=NAME/VERSION" names the key among its pairs.
bool names_key(std::string_view auth, std::string const& key)
{
    // The scheme must open the header exactly, capital S and trailing space included.
    constexpr std::string_view SCHEME = "Sentry ";
    if (!auth.starts_with(SCHEME))
        return false;
    auth.remove_prefix(SCHEME.size());
    // Each comma-separated pair is compared whole after trimming, so "Sentry sentry_version=7,
    // sentry_key=k" matches key "k" on its second pair, while "sentry_key=kx" does not match "k".
    while (!auth.empty()) {
        std::size_t const comma = auth.find(',');
        if (trim_blanks(auth.substr(0, comma)) == "sentry_key=" + key)
            return true;
        // The last pair has no comma after it, so the rest becomes empty and the loop ends.
        auth = comma == std::string_view::npos ? std::string_view {} : auth.substr(comma + 1);
    }
    return false;
}

// The line from `position` to the next line feed (or the end), and `position` past that line feed.
std::string_view next_line(std::string_view body, std::size_t& position)
{
    // For body "a\nb" and position 0 this gives "a" and moves position to 2; the next call gives
    // "b" and leaves position at 3, the body's size.
    std::size_t const end = body.find('\n', position);
    std::string_view const line = body.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position);
    position = end == std::string_view::npos ? body.size() : end + 1;
    return line;
}

nlohmann::json parse_object(std::string_view text)
{
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    // Text that does not parse or parses to anything but an object, "null" included, gives a null
    // value, which callers test with is_null.
    return value.is_object() ? value : nlohmann::json {};
}

std::string random_id()
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::random_device source;
    std::string id;
    // 32 draws of a digit from 0 to 15, each mapped to one lower-case hex character.
    for (int i = 0; i < 32; ++i)
        id += HEX[source() % 16];
    return id;
}

void refuse(httplib::Response& response, int status, std::string const& reason)
{
    response.status = status;
    // The reason goes both into the X-Sentry-Error header and into the JSON body's "detail".
    response.set_header("X-Sentry-Error", reason);
    response.set_content(nlohmann::json { { "detail", reason } }.dump(), "application/json");
}

}

FakeSentry::FakeSentry(std::string public_key) : m_public_key(std::move(public_key)) { }

FakeSentry::~FakeSentry() { stop(); }

std::string FakeSentry::dsn(std::string const& project) const
{
    return "http://" + m_public_key + "@127.0.0.1:" + std::to_string(port()) + "/" + project;
}

std::string FakeSentry::envelope_path(std::string const& project) { return "/api/" + project + "/envelope/"; }

CannedReply FakeSentry::rate_limited(int retry_after_seconds)
{
    return { 429, "", "text/plain", { { "Retry-After", std::to_string(retry_after_seconds) } } };
}

void FakeSentry::clear()
{
    // The base forgets the request log, scripts and holds; the envelopes are a separate vector and
    // are cleared under this class's lock.
    FakeServer::clear();
    std::lock_guard lock { m_mutex };
    m_envelopes.clear();
}

std::vector<Envelope> FakeSentry::envelopes() const
{
    std::lock_guard lock { m_mutex };
    return m_envelopes;
}

bool FakeSentry::wait_for_envelopes(std::size_t count, std::chrono::milliseconds within) const
{
    std::unique_lock lock { m_mutex };
    // The predicate is checked before any waiting, so the call returns true at once when enough
    // envelopes have already arrived.
    return m_received.wait_for(lock, within, [&] { return m_envelopes.size() >= count; });
}

std::optional<Envelope> FakeSentry::parse_envelope(std::string_view body)
{
    std::size_t position = 0;
    Envelope envelope;
    envelope.header = parse_object(next_line(body, position));
    // The first line must be a JSON object; a body that is only that header, with or without a
    // line feed, is an envelope with no items.
    if (envelope.header.is_null())
        return std::nullopt;
    while (position < body.size()) {
        EnvelopeItem item;
        item.header = parse_object(next_line(body, position));
        // Each item header must be an object with a string "type", or the whole envelope is
        // refused.
        if (item.header.is_null() || !item.header.contains("type") || !item.header["type"].is_string())
            return std::nullopt;
        auto const length = item.header.find("length");
        if (length == item.header.end()) {
            // Without "length", the payload runs to the next line feed or to the end of the body.
            item.payload = next_line(body, position);
        } else {
            // The length must be an unsigned number no larger than the bytes left; with 10 bytes
            // left, a length of 12 refuses the body.
            if (!length->is_number_unsigned() || length->get<std::size_t>() > body.size() - position)
                return std::nullopt;
            item.payload = body.substr(position, length->get<std::size_t>());
            position += item.payload.size();
            // After a sized payload the next byte must be a line feed unless the body ends there:
            // header {"type":"event","length":2}, then "ab\n" gives payload "ab" and moves past
            // the line feed.
            if (position < body.size() && body[position++] != '\n')
                return std::nullopt;
        }
        envelope.items.push_back(std::move(item));
    }
    return envelope;
}

void FakeSentry::serve(httplib::Request const& request, httplib::Response& response)
{
    // regex_match must cover the whole path, and the project is one segment without a slash, so
    // "/api/42/envelope/x" is not matched.
    static std::regex const ENVELOPE { R"(/api/([^/]+)/envelope/)" };
    std::smatch match;
    // The path is checked before the auth header, so an unknown path gets 404 even without a key.
    if (request.method != "POST" || !std::regex_match(request.path, match, ENVELOPE)) {
        response.status = 404;
        response.set_content(R"({"detail":"not found"})", "application/json");
        return;
    }
    if (!names_key(request.get_header_value("X-Sentry-Auth"), m_public_key)) {
        refuse(response, 403, "missing authorization information");
        return;
    }
    auto envelope = parse_envelope(request.body);
    if (!envelope) {
        refuse(response, 400, "invalid envelope");
        return;
    }
    // The project is taken from the path's captured segment, not from the body.
    envelope->project = match[1];
    auto const event_id = envelope->header.find("event_id");
    // A 36-character event_id with four dashes leaves 32 characters and is sent back as it stands;
    // a missing, non-string or differently sized one gets a random id.
    std::string id = event_id != envelope->header.end() && event_id->is_string() ? event_id->get<std::string>() : "";
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    if (id.size() != 32)
        id = random_id();
    {
        std::lock_guard lock { m_mutex };
        // The envelope is appended under the lock and m_received is notified after the lock is
        // released.
        m_envelopes.push_back(std::move(*envelope));
    }
    m_received.notify_all();
    response.set_content(nlohmann::json { { "id", id } }.dump(), "application/json");
}

// Called from the base class's log_json; envelopes() takes its own copy under the lock, and each
// item is written as its header and raw payload.
void FakeSentry::add_to_log(nlohmann::json& log) const
{
    nlohmann::json envelopes = nlohmann::json::array();
    for (auto const& envelope : this->envelopes()) {
        nlohmann::json items = nlohmann::json::array();
        for (auto const& item : envelope.items)
            items.push_back({ { "header", item.header }, { "payload", item.payload } });
        envelopes.push_back({ { "project", envelope.project }, { "header", envelope.header }, { "items", items } });
    }
    log["envelopes"] = std::move(envelopes);
}

}
