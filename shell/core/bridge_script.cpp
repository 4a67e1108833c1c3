#include "core/bridge_script.h"

#include "core/json_text.h"
#include "page_scripts/core.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace shell::detail {

namespace {

// The bridge script names the key's value once, by this placeholder.
constexpr std::string_view KEY_PLACEHOLDER = "BRIDGE_KEY";
constexpr std::string_view BRIDGE = BRIDGE_SCRIPT;
constexpr std::size_t KEY_AT = BRIDGE.find(KEY_PLACEHOLDER);
static_assert(KEY_AT != std::string_view::npos && BRIDGE.find(KEY_PLACEHOLDER, KEY_AT + 1) == std::string_view::npos,
    "the bridge script names its key once");

}

std::string bridge_script(std::string const& bridge_key, std::string const& transport)
{
    std::string script = transport;
    script += BRIDGE.substr(0, KEY_AT);
    script += to_json_text(nlohmann::json(bridge_key));
    script += BRIDGE.substr(KEY_AT + KEY_PLACEHOLDER.size());
    return script;
}

}
