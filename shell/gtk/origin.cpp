#include "gtk/origin.h"

#include <glib.h>

namespace shell::gtk {

std::string origin_of(char const* uri)
{
    std::string const opaque { "null" };
    if (uri == nullptr)
        return opaque;
    GUri* parsed = g_uri_parse(uri, static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr);
    if (parsed == nullptr)
        return opaque;
    char const* host = g_uri_get_host(parsed);
    if (host == nullptr || *host == '\0') {
        g_uri_unref(parsed);
        return opaque;
    }
    std::string const host_text { host };
    // GUri hands IPv6 literals back without their brackets; an origin keeps them.
    bool const ipv6 = host_text.find(':') != std::string::npos;
    std::string origin = std::string(g_uri_get_scheme(parsed)) + "://" + (ipv6 ? "[" + host_text + "]" : host_text);
    if (int port = g_uri_get_port(parsed); port != -1)
        origin += ":" + std::to_string(port);
    g_uri_unref(parsed);
    return origin;
}

}
