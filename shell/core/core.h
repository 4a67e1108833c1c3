// Core: the back-end independent shell. It checks and routes the page's messages (bridge key, origin,
// plugins with their permissions, the application's invoke handler), serves the embedded assets,
// creates the start windows and runs the setup hook. Windows, event loop and transport are the back end's.
#pragma once

#include "core/backend.h"
#include "core/reply_channel.h"
#include "shell/app.h"
#include "shell/builder.h"
#include "shell/plugin.h"

#include <memory>
#include <string>
#include <vector>

namespace shell::detail {

class Core final : public BackendHost, public App {
public:
    Core(Context context, std::vector<Plugin> plugins, SetupHook setup, InvokeHandler invoke_handler,
        std::string bridge_key, Backend& backend);

    Context const& context() const { return m_context; }

    AppConfig const& config() const override { return m_context.config; }
    base::Result<std::shared_ptr<Store>> store(std::string_view relative_path) override;
    std::map<std::string, std::string> const& overrides() const override { return m_backend.overrides(); }

    std::string init_script(std::string const& transport) const override;
    bool on_page_call(std::string const& window_label, std::string const& origin, PageCall call,
        ReplySink reply) override;
    void on_ready() override;
    std::optional<ServedAsset> serve_asset(std::string const& path) const override;
    bool is_trusted_origin(std::string const& origin) const override;

private:
    void run_plugin_command(std::string const& window_label, std::string const& command, Payload payload,
        std::shared_ptr<ReplyChannel> const& channel);

    Context m_context;
    std::vector<Plugin> m_plugins;
    SetupHook m_setup;
    InvokeHandler m_invoke_handler;
    std::string m_bridge_key;
    Backend& m_backend;
};

}
