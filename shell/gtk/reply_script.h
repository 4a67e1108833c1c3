// The script that carries one answer of the bridge back into the page.
#pragma once

#include <optional>
#include <string>

namespace shell::gtk {

// The call id of a bridge message, as JSON text ready to go into script; nothing when the message is
// not a JSON object with a number or string "id".
[[nodiscard]] std::optional<std::string> message_id(std::string const& message);

// window.__TARNWICK__.__answer(id, envelope), the envelope being {"ok": value} or {"error": value}. The
// value must be JSON text; anything else becomes a rejection instead of being spliced into the script.
[[nodiscard]] std::string reply_script(std::string const& id_json, bool ok, std::string const& json_text);

}
