// The origin of a page address as the bridge compares it: scheme://host[:port].
#pragma once

#include <string>

namespace shell::gtk {

// "tarnwick://localhost/index.html" gives "tarnwick://localhost", "http://localhost:1430/" gives
// "http://localhost:1430". An address without a host (about:blank, data:) or one that does not parse
// gives "null", which no trusted origin equals.
[[nodiscard]] std::string origin_of(char const* uri);

// The user-content pattern for the documents of an address's host: "scheme://host/*". WebKit's
// patterns hold no port, so every port of the host matches; nothing for an address without a host.
[[nodiscard]] std::string host_pattern_of(char const* uri);

}
