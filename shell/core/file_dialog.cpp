/*
 * Provides the "dialog" plugin. run_dialog checks that the arguments form an object and picks the
 * operation. open_dialog and show_message validate their own arguments, then hand the request to
 * the back end and resolve the shared reply channel from its callback, which may run on another
 * thread.
 */
#include "shell/plugin.h"

#include "core/json_text.h"
#include "core/plugin_call.h"
#include "page_scripts/core.h"

#include <utility>

namespace shell {

namespace detail {

namespace {

using Json = nlohmann::json;

// open {options: {directory, multiple}}: the chosen path, the list of them with "multiple", or null on cancel.
void open_dialog(PluginCall const& call)
{
    auto const& channel = call.channel;
    DialogOptions options;
    // A missing "options" becomes an empty object, so both flags keep their false defaults.
    Json const options_value = call.arguments.value("options", Json::object());
    if (!options_value.is_object()) {
        channel->reject(call.command + ": \"options\" must be an object");
        return;
    }
    for (auto [name, flag] : { std::pair { "directory", &options.directory }, std::pair { "multiple", &options.multiple } }) {
        auto const found = options_value.find(name);
        // A null flag counts as absent and leaves the default in place.
        if (found == options_value.end() || found->is_null())
            continue;
        if (!found->is_boolean()) {
            channel->reject(call.command + ": \"options." + name + "\" must be true or false");
            return;
        }
        *flag = found->get<bool>();
    }
    // The flag is captured by value because `options` goes out of scope when this returns, which
    // may be before the back end answers.
    call.backend.open_dialog(options, [channel, multiple = options.multiple](DialogAnswer answer) {
        // Cancel and an empty selection both resolve to null; without "multiple", only the first
        // chosen path is returned.
        if (!answer || answer->empty())
            channel->resolve("null");
        else if (multiple)
            channel->resolve(to_json_text(Json(*answer)));
        else
            channel->resolve(to_json_text(Json(answer->front())));
    });
}

// message {message} answers null once the box is closed; ask and confirm {message} answer the choice.
void show_message(PluginCall const& call, bool confirm)
{
    auto const& channel = call.channel;
    auto const text = text_argument(call.arguments, "message");
    if (!text) {
        channel->reject(call.command + " needs the argument \"message\" as a text");
        return;
    }
    call.backend.message_box(MessageBoxOptions { *text, confirm }, [channel, confirm](bool accepted) {
        // With confirm the answer is true or false; a plain message resolves to null whichever way
        // the box was closed.
        channel->resolve(confirm ? (accepted ? "true" : "false") : "null");
    });
}

void run_dialog(PluginCall const& call)
{
    if (!call.arguments.is_object()) {
        call.channel->reject(call.command + " takes a JSON object of arguments");
        return;
    }
    // "ask" and "confirm" both show OK and Cancel, and "message" shows OK alone.
    bool const confirm = call.operation == "ask" || call.operation == "confirm";
    if (call.operation == "open")
        open_dialog(call);
    else if (call.operation == "message" || confirm)
        show_message(call, confirm);
    else
        call.channel->reject(command_not_found(call.command));
}

}

}

Plugin plugins::file_dialog()
{
    return Plugin { "dialog", detail::FILE_DIALOG_SCRIPT, detail::run_dialog };
}

}
