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

// Where `needle` first occurs in `text` from `from` on, compared by index. string_view::find tests a
// pointer into the script for null, which GCC cannot decide at compile time when null-pointer checks are
// kept (-fsanitize=null implies -fno-delete-null-pointer-checks).
constexpr std::size_t find_from(std::string_view text, std::string_view needle, std::size_t from)
{
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at)
        if (text.substr(at, needle.size()) == needle)
            return at;
    return std::string_view::npos;
}

constexpr std::size_t KEY_AT = find_from(BRIDGE, KEY_PLACEHOLDER, 0);
static_assert(KEY_AT != std::string_view::npos && find_from(BRIDGE, KEY_PLACEHOLDER, KEY_AT + 1) == std::string_view::npos,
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
