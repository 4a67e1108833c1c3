// PluginCall: one permitted call of a plugin operation as the plugin's handler receives it, and the
// texts the core and the plugins answer with.
#pragma once

#include "core/backend.h"
#include "core/permissions.h"
#include "core/reply_channel.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shell::detail {

struct PluginCall {
    std::string const& command;                   // the whole name as sent, "plugin:dialog|open"
    std::string_view operation;                   // "open"
    nlohmann::json const& arguments;              // the parsed arguments; discarded when their text is not JSON
    Grant const& grant;                           // what the window's capabilities grant for the operation
    Backend& backend;                             // the platform hooks
    std::shared_ptr<ReplyChannel> const& channel; // the call's one answer
};

// "Command {command} not found": the answer to a name that no command and no operation has.
[[nodiscard]] std::string command_not_found(std::string const& command);

// A text member of the arguments; nothing when the arguments are not an object or it is missing or no text.
[[nodiscard]] std::optional<std::string> text_argument(nlohmann::json const& arguments, char const* name);

}
