// The page side of the bridge: window.__TARNWICK__.invoke(cmd, payload) returning a Promise.
#pragma once

#include <string>

namespace shell::detail {

// The bridge script for one process: `transport` (the back end's script that puts
// window.__TARNWICK__ = { __post } in place) first, then the bridge with the key put in as JSON text.
// The script defines window.__TARNWICK__ once per page.
[[nodiscard]] std::string bridge_script(std::string const& bridge_key, std::string const& transport);

}
