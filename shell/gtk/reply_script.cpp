#include "gtk/reply_script.h"

#include "core/backend.h"

#include <nlohmann/json.hpp>

namespace shell::gtk {

namespace {

using nlohmann::json;

std::string to_json_text(json const& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}

std::optional<std::string> message_id(std::string const& message)
{
    json const parsed = json::parse(message, nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    auto const id = parsed.find("id");
    if (id == parsed.end() || !(id->is_number() || id->is_string()))
        return std::nullopt;
    return to_json_text(*id);
}

std::string reply_script(std::string const& id_json, bool ok, std::string const& json_text)
{
    std::string const envelope = json::accept(json_text)
        ? detail::answer_envelope(ok, json_text)
        : detail::answer_envelope(false, to_json_text("The command's answer is not valid JSON"));
    return "window.__TARNWICK__.__answer(" + id_json + "," + envelope + ")";
}

}
