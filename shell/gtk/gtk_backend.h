// The product's back end: GTK 3 windows with WebKitGTK 4.1 web views on the GLib main loop.
#pragma once

#include "core/backend.h"
#include "gtk/compat.h"
#include "gtk/web_window.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shell::gtk {

// Moves bytes between the core and the web views and draws the windows; every check and every
// decision about a call is the core's. All GTK and WebKit calls happen on the main thread.
class GtkBackend final : public detail::Backend {
public:
    GtkBackend(int argc, char** argv);

    base::Result<void> build(Context const& context, detail::BackendHost& host) override;
    void run_loop() override;
    void post_to_main(std::function<void()> task) override;
    base::Result<void> create_window(WindowConfig const& window) override;
    std::string app_origin() const override;
    void open_url(std::string const& url, std::function<void(base::Result<void>)> done) override;
    void open_dialog(detail::DialogOptions const& options, std::function<void(detail::DialogAnswer)> done) override;
    void message_box(detail::MessageBoxOptions const& options, std::function<void(bool accepted)> done) override;
    std::map<std::string, std::string> const& overrides() const override { return m_overrides; }

private:
    void on_page_call(std::string const& label, std::string const& origin, std::string text, std::unique_ptr<ScriptReply> reply);
    [[nodiscard]] bool may_navigate(NavigationStage stage, char const* uri);
    void on_window_destroyed(std::string const& label);
    [[nodiscard]] WebWindow* find_window(std::string const& label) const;
    [[nodiscard]] GtkWindow* dialog_parent() const;
    [[nodiscard]] std::string start_uri(WindowConfig const& window) const;

    std::vector<std::string> m_arguments;
    bool m_automation { false };
    detail::BackendHost* m_host { nullptr };
    AppConfig m_config;
    WebKitWebContext* m_web_context { nullptr };
    std::map<std::string, std::unique_ptr<WebWindow>> m_windows;
    std::map<std::string, std::string> m_overrides;
    // The folder last chosen in an open dialog during this run, where the next one opens; main thread only.
    std::string m_dialog_folder;
};

}
