#include "crash_report/dsn.h"

#include <algorithm>
#include <charconv>

namespace tarnwick::crash_report {

namespace {

bool is_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters no part of a DSN may hold: the URL's own delimiters beyond those the form uses, white space
// and control characters.
bool has_forbidden_character(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f || c == '?' || c == '#' || c == '\\';
    });
}

}

std::string Dsn::envelope_url() const
{
    std::string url = scheme + "://" + host;
    if (port)
        url += ":" + std::to_string(*port);
    return url + path + "/api/" + project_id + "/envelope/";
}

std::string Dsn::auth_header(std::string_view client) const
{
    std::string header = "Sentry sentry_key=" + public_key + ", sentry_version=7, sentry_client=" + std::string(client);
    if (!secret.empty())
        header += ", sentry_secret=" + secret;
    return header;
}

std::optional<Dsn> parse_dsn(std::string_view text)
{
    if (text.empty() || has_forbidden_character(text))
        return std::nullopt;
    Dsn dsn;
    dsn.text = std::string(text);

    std::size_t const scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos)
        return std::nullopt;
    dsn.scheme = std::string(text.substr(0, scheme_end));
    if (dsn.scheme != "http" && dsn.scheme != "https")
        return std::nullopt;
    std::string_view rest = text.substr(scheme_end + 3);

    std::size_t const authority_end = rest.find('/');
    if (authority_end == std::string_view::npos)
        return std::nullopt;
    std::string_view const authority = rest.substr(0, authority_end);
    std::string_view const location = rest.substr(authority_end);

    std::size_t const at = authority.find('@');
    if (at == std::string_view::npos || authority.find('@', at + 1) != std::string_view::npos)
        return std::nullopt;
    std::string_view const user = authority.substr(0, at);
    std::string_view host_port = authority.substr(at + 1);
    std::size_t const colon = user.find(':');
    dsn.public_key = std::string(user.substr(0, colon));
    if (colon != std::string_view::npos)
        dsn.secret = std::string(user.substr(colon + 1));
    if (dsn.public_key.empty() || dsn.secret.find(':') != std::string::npos)
        return std::nullopt;

    std::string_view host;
    std::string_view port_text;
    bool has_port = false;
    if (host_port.starts_with('[')) {
        std::size_t const close = host_port.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = host_port.substr(0, close + 1);
        std::string_view const after = host_port.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return std::nullopt;
        has_port = !after.empty();
        port_text = has_port ? after.substr(1) : std::string_view {};
    } else {
        std::size_t const port_colon = host_port.find(':');
        host = host_port.substr(0, port_colon);
        has_port = port_colon != std::string_view::npos;
        port_text = has_port ? host_port.substr(port_colon + 1) : std::string_view {};
    }
    if (host.empty() || host == "[]")
        return std::nullopt;
    dsn.host = std::string(host);
    if (has_port) {
        unsigned port = 0;
        auto const [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (!is_digits(port_text) || error != std::errc {} || end != port_text.data() + port_text.size() || port == 0 || port > 65535)
            return std::nullopt;
        dsn.port = static_cast<std::uint16_t>(port);
    }

    std::size_t const last_slash = location.rfind('/');
    std::string_view const project = location.substr(last_slash + 1);
    if (!is_digits(project))
        return std::nullopt;
    dsn.project_id = std::string(project);
    dsn.path = std::string(location.substr(0, last_slash));
    if (dsn.path.ends_with('/'))
        return std::nullopt;
    return dsn;
}

}
