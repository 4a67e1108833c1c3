// Builder: configures the desktop shell and hands the main thread to its event loop.
#pragma once

#include "shell/app.h"
#include "shell/config.h"
#include "shell/plugin.h"
#include "shell/request.h"

#include "base/result.h"

#include <functional>
#include <string>
#include <vector>

namespace shell {

using SetupHook = std::function<base::Result<void>(App&)>;

class Builder {
public:
    // The builder with its defaults: the page bridge scripts and a fresh per-process bridge key,
    // a setup hook that does nothing and an invoke handler that answers every call as unknown.
    static Builder with_defaults();

    Builder& plugin(Plugin plugin);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(InvokeHandler handler);
    // The names of the values the application takes from the test twin's command line, each given as
    // "--name VALUE" or "--name=VALUE"; App::overrides() holds those given. The window takes none.
    Builder& accept_overrides(std::vector<std::string> names);

    // Builds the application for the linked back end and runs its event loop on this thread.
    // Creates the windows marked for creation at start, then calls the setup hook. Does not return:
    // the process ends when the loop ends. A failure to build is fatal.
    [[noreturn]] void run(Context context);

    std::vector<Plugin> const& plugins() const { return m_plugins; }

private:
    Builder() = default;

    std::string m_bridge_key;
    std::vector<Plugin> m_plugins;
    SetupHook m_setup;
    InvokeHandler m_invoke_handler;
    std::vector<std::string> m_override_names;
};

}
