// The crash-report project address: parsing a DSN into the envelope endpoint and the auth header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::crash_report {

// A parsed DSN, "{scheme}://{public key}[:{secret}]@{host}[:{port}]{path}/{project}".
struct Dsn {
    std::string text;       // the DSN as given
    std::string scheme;     // "http" or "https"
    std::string public_key;
    std::string secret;     // empty when the DSN has none
    std::string host;       // an IPv6 address keeps its brackets
    std::optional<std::uint16_t> port;
    std::string path;       // the prefix before the project, "" or "/…" without a trailing "/"
    std::string project_id; // decimal digits

    // "{scheme}://{host}[:{port}]{path}/api/{project}/envelope/"
    [[nodiscard]] std::string envelope_url() const;

    // The value of the X-Sentry-Auth header: the protocol version, the client's name and version, the key.
    [[nodiscard]] std::string auth_header(std::string_view client) const;
};

// The DSN's parts; nothing for an empty text or one that does not have that form (another scheme, no key,
// no host, a port outside 1 to 65535, a project that is not a number, a query or a fragment, white space).
[[nodiscard]] std::optional<Dsn> parse_dsn(std::string_view text);

}
