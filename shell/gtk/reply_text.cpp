#include "gtk/reply_text.h"

#include "core/backend.h"
#include "core/json_text.h"

#include <nlohmann/json.hpp>

namespace shell::gtk {

std::string reply_text(std::string const& id_json, bool ok, std::string json_text)
{
    if (!nlohmann::json::accept(json_text))
        return detail::answer_envelope(false, detail::to_json_text(nlohmann::json("The command's answer is not valid JSON")), id_json);
    return detail::answer_envelope(ok, std::move(json_text), id_json);
}

}
