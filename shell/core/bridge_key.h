// The per-process bridge key: every page message must carry it.
#pragma once

#include <string>

namespace shell::detail {

// 16 bytes from the OS's secure random source, Z85-encoded to 20 characters. Without a working
// random source the process stops with a fatal error: a guessable key would protect nothing.
[[nodiscard]] std::string make_bridge_key();

}
