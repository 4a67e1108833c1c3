/*
 * Passes a JSON answer envelope through unchanged and replaces any other text with a rejection
 * envelope for the same call id.
 */
#include "gtk/reply_text.h"

#include "core/backend.h"
#include "core/json_members.h"
#include "core/json_text.h"

#include <nlohmann/json.hpp>

namespace shell::gtk {

std::string reply_text(std::string const& id_json, std::string envelope)
{
    if (!detail::is_json(envelope))
        return detail::answer_envelope(false, detail::to_json_text(nlohmann::json("The command's answer is not valid JSON")), id_json);
    return envelope;
}

}
