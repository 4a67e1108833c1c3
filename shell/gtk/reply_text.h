// The text that carries one answer of the bridge back to the page's relay.
#pragma once

#include <string>

namespace shell::gtk {

// The envelope {"id": ID, "ok": VALUE} or {"id": ID, "error": VALUE} of the call `id_json` as it is, when it
// is JSON; anything else becomes a rejection, so the page can always read the answer.
[[nodiscard]] std::string reply_text(std::string const& id_json, std::string envelope);

}
