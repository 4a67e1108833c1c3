// The script that carries one answer of the bridge back into the page.
#pragma once

#include <string>

namespace shell::gtk {

// window.__TARNWICK__.__answer(id, envelope), the envelope being {"ok": value} or {"error": value}. The
// value must be JSON text; anything else becomes a rejection instead of being spliced into the script.
[[nodiscard]] std::string reply_script(std::string const& id_json, bool ok, std::string const& json_text);

}
