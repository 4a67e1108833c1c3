// One top-level window holding a web view that runs the page with the bridge injected.
#pragma once

#include "gtk/compat.h"
#include "shell/config.h"

#include <functional>
#include <string>

namespace shell::gtk {

// What a window reports to its owner, on the main thread.
struct WebWindowEvents {
    // A bridge message from the page, with the page's origin as the view saw it when it arrived.
    std::function<void(std::string const& origin, std::string const& message)> on_message;
    // The window is gone (closed by the user, by the page or by automation).
    std::function<void()> on_destroyed;
};

struct WebWindowOptions {
    WindowConfig const& window;
    AppConfig const& app;
    WebKitWebContext* context;
    std::string const& init_script;
    // The documents the bridge (which holds the key) is injected into: those of the page's own host.
    std::string const& bridge_pattern;
    bool controlled_by_automation;
};

// Builds and shows the GTK window and its web view. Owns nothing once the window is destroyed; the
// owner drops it after on_destroyed. Main thread only.
class WebWindow {
public:
    // The script message handler the transport (transport.js) posts to: window.webkit.messageHandlers.<name>.
    static constexpr char const* MESSAGE_HANDLER = "tarnwick";

    WebWindow(WebWindowOptions const& options, WebWindowEvents events);
    ~WebWindow();
    WebWindow(WebWindow const&) = delete;
    WebWindow& operator=(WebWindow const&) = delete;

    void load(std::string const& uri);
    // Runs a script in the page's top frame; the result is not awaited.
    void evaluate(std::string const& script);
    // The origin of the page the view shows now.
    [[nodiscard]] std::string origin() const;

    [[nodiscard]] GtkWindow* window() const { return GTK_WINDOW(m_window); }
    [[nodiscard]] WebKitWebView* web_view() const { return m_view; }

private:
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static void on_window_destroy(GtkWidget*, gpointer self);

    GtkWidget* m_window { nullptr };
    WebKitWebView* m_view { nullptr };
    WebKitUserContentManager* m_content { nullptr };
    WebWindowEvents m_events;
};

}
