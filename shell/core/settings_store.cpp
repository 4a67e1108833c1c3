#include "shell/plugin.h"

#include "core/plugin_call.h"

namespace shell {

namespace detail {

namespace {

// The application reaches its stores natively (App::store); the page has no store commands.
void refuse_store_operation(PluginCall const& call)
{
    call.channel->reject(command_not_found(call.command));
}

}

}

Plugin plugins::settings_store()
{
    return Plugin { "store", "", detail::refuse_store_operation };
}

}
