#include "gtk/origin.h"

#include <glib.h>

#include <optional>

namespace shell::gtk {

namespace {

struct Authority {
    std::string scheme;
    std::string host; // in lower case, IPv6 literals in brackets
    int port { -1 };  // -1 when the address names none
};

std::optional<Authority> authority_of(char const* uri)
{
    if (uri == nullptr)
        return std::nullopt;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (parsed == nullptr)
        return std::nullopt;
    char const* host = g_uri_get_host(parsed);
    if (host == nullptr || *host == '\0') {
        g_uri_unref(parsed);
        return std::nullopt;
    }
    // Host names compare without case; the view hands them over in lower case already.
    char* lower_host = g_ascii_strdown(host, -1);
    Authority authority { g_uri_get_scheme(parsed), lower_host, g_uri_get_port(parsed) };
    g_free(lower_host);
    g_uri_unref(parsed);
    // GUri hands IPv6 literals back without their brackets; an origin keeps them.
    if (authority.host.find(':') != std::string::npos)
        authority.host = "[" + authority.host + "]";
    return authority;
}

}

std::string origin_of(char const* uri)
{
    std::optional<Authority> authority = authority_of(uri);
    if (!authority)
        return "null";
    std::string origin = authority->scheme + "://" + authority->host;
    // As in a web origin, a scheme's default port is not written.
    int const port = authority->port;
    bool const default_port = (authority->scheme == "http" && port == 80) || (authority->scheme == "https" && port == 443);
    if (port != -1 && !default_port)
        origin += ":" + std::to_string(port);
    return origin;
}

std::string host_pattern_of(char const* uri)
{
    std::optional<Authority> authority = authority_of(uri);
    if (!authority)
        return {};
    return authority->scheme + "://" + authority->host + "/*";
}

}
