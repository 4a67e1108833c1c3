/*
 * Sets up WebDriver automation on a web context. allow_automation enables it and connects a
 * handler that owns the app's name, its version and a view getter. When a session starts, the
 * handler reports the name and the parsed version, then connects create-web-view, which answers
 * each browsing-context request with whatever view the getter returns.
 */
#include "gtk/automation.h"

#include <charconv>
#include <string_view>

namespace shell::gtk {

namespace {

struct AutomationState {
    std::string name;
    std::string version;
    std::function<WebKitWebView*()> main_view;
};

// "0.3.1" as major, minor, micro; missing or unreadable parts count as 0.
void set_version(WebKitApplicationInfo* info, std::string_view version)
{
    // The version is parsed left to right, so "2.7" gives 2, 7, 0 and "1.x" gives 1, 0, 0: the
    // part where parsing stops, and every part after it, stays 0.
    guint64 parts[3] {};
    for (guint64& part : parts) {
        auto const [end, error] = std::from_chars(version.data(), version.data() + version.size(), part);
        if (error != std::errc {})
            break;
        version.remove_prefix(static_cast<std::size_t>(end - version.data()));
        if (version.empty() || version.front() != '.')
            break;
        version.remove_prefix(1);
    }
    webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer user_data)
{
    return static_cast<AutomationState*>(user_data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data)
{
    auto& state = *static_cast<AutomationState*>(user_data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state.name.c_str());
    set_version(info, state.version);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Every session shares the one state, which is freed only with the context's handler.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), user_data);
}

}

void allow_automation(WebKitWebContext* context, AppConfig const& app, std::function<WebKitWebView*()> main_view)
{
    webkit_web_context_set_automation_allowed(context, TRUE);
    // The state lives as long as the context's signal handler.
    g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
        new AutomationState { app.product_name, app.version, std::move(main_view) },
        [](gpointer data, GClosure*) { delete static_cast<AutomationState*>(data); }, GConnectFlags {});
}

}
