/*
 * Collects the application's parts by chaining. with_defaults supplies a fresh bridge key, a setup
 * hook that succeeds and an invoke handler that claims no command.
 */
#include "shell/builder.h"

#include "core/bridge_key.h"

namespace shell {

Builder Builder::with_defaults()
{
    Builder builder;
    builder.m_bridge_key = detail::make_bridge_key();
    builder.m_setup = [](App&) { return base::Result<void> {}; };
    // Returning false means Core answers every application command as not found.
    builder.m_invoke_handler = [](CommandRequest&&) { return false; };
    return builder;
}

Builder& Builder::plugin(Plugin plugin)
{
    m_plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook)
{
    m_setup = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler)
{
    m_invoke_handler = std::move(handler);
    return *this;
}

Builder& Builder::accept_overrides(std::vector<std::string> names)
{
    // Like the setup and handler setters, this replaces any earlier value, while plugin() appends.
    m_override_names = std::move(names);
    return *this;
}

}
