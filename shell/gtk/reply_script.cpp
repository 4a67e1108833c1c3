/*
 * Builds the script that settles one bridge call in the page. An answer that is not JSON is
 * swapped for a rejection carrying a JSON error text, so the spliced script stays well-formed.
 */
#include "gtk/reply_script.h"

#include "core/backend.h"
#include "core/json_text.h"

#include <nlohmann/json.hpp>

namespace shell::gtk {

std::string reply_script(std::string const& id_json, bool ok, std::string const& json_text)
{
    std::string const envelope = nlohmann::json::accept(json_text)
        ? detail::answer_envelope(ok, json_text)
        : detail::answer_envelope(false, detail::to_json_text(nlohmann::json("The command's answer is not valid JSON")));
    return "window.__TARNWICK__.__answer(" + id_json + "," + envelope + ")";
}

}
