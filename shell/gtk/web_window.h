// One top-level window holding a web view that runs the page with the bridge injected.
#pragma once

#include "gtk/compat.h"
#include "gtk/navigation.h"
#include "shell/config.h"

#include <functional>
#include <memory>
#include <string>

namespace shell::gtk {

// The answer path of one script message. Main thread only. Dropped unanswered, it answers that the call
// ended without an answer, so the page's promise always settles.
class ScriptReply {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~ScriptReply();
    ScriptReply(ScriptReply const&) = delete;
    ScriptReply& operator=(ScriptReply const&) = delete;

    // The relay's post resolves with this text.
    void answer(std::string const& text);
    // The relay's post rejects with this reason.
    void refuse(std::string const& reason);

private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
    bool m_answered { false };
};

// What a window reports to its owner, on the main thread.
struct WebWindowEvents {
    // A call's text from the relay, which runs in the top frame of the app's documents only, with the
    // origin of the document it came from.
    std::function<void(std::string const& origin, std::string text, std::unique_ptr<ScriptReply> reply)> on_call;
    // Whether the view may go on to `uri`.
    std::function<bool(NavigationStage stage, char const* uri)> on_navigation;
    // The window is gone (closed by the user, by the page or by automation).
    std::function<void()> on_destroyed;
};

struct WebWindowOptions {
    WindowConfig const& window;
    AppConfig const& app;
    WebKitWebContext* context;
    // The page's own scripts' world gets the bridge; the relay runs in a script world of its own.
    std::string const& init_script;
    std::string const& relay_script;
    // The documents both are injected into: those of the page's own host.
    std::string const& bridge_pattern;
    bool controlled_by_automation;
};

// Builds and shows the GTK window and its web view. Owns nothing once the window is destroyed; the
// owner drops it after on_destroyed. Main thread only.
class WebWindow {
public:
    // The script message handler the relay (relay.js) posts to: window.webkit.messageHandlers.<name>,
    // which exists only in the script world RELAY_WORLD.
    static constexpr char const* MESSAGE_HANDLER = "tarnwick";
    static constexpr char const* RELAY_WORLD = "tarnwick-relay";

    WebWindow(WebWindowOptions const& options, WebWindowEvents events);
    ~WebWindow();
    WebWindow(WebWindow const&) = delete;
    WebWindow& operator=(WebWindow const&) = delete;

    void load(std::string const& uri);
    // The origin of the page the view shows now.
    [[nodiscard]] std::string origin() const;

    [[nodiscard]] GtkWindow* window() const { return GTK_WINDOW(m_window); }
    [[nodiscard]] WebKitWebView* web_view() const { return m_view; }

private:
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static void on_window_destroy(GtkWidget*, gpointer self);

    GtkWidget* m_window { nullptr };
    WebKitWebView* m_view { nullptr };
    WebKitUserContentManager* m_content { nullptr };
    WebWindowEvents m_events;
};

}
