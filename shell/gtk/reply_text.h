// The text that carries one answer of the bridge back to the page's relay.
#pragma once

#include <string>

namespace shell::gtk {

// {"id": ID, "ok": VALUE} or {"id": ID, "error": VALUE}, written around `json_text`. The value must be JSON
// text; anything else becomes a rejection, so the page can always read the answer.
[[nodiscard]] std::string reply_text(std::string const& id_json, bool ok, std::string json_text);

}
