/*
 * Builds the not-found answer text, and reads one string member from a call's arguments, giving
 * nothing for any other kind.
 */
#include "core/plugin_call.h"

namespace shell::detail {

std::string command_not_found(std::string const& command)
{
    return "Command " + command + " not found";
}

std::optional<std::string> text_argument(nlohmann::json const& arguments, char const* name)
{
    if (!arguments.is_object())
        return std::nullopt;
    auto const found = arguments.find(name);
    if (found == arguments.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

}
