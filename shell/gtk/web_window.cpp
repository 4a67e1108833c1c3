/*
 * Builds one GTK window around a WebKit view whose top frame gets the page's init script, plus a
 * relay script in a world of its own, and routes what the view reports to the owner's callbacks.
 * Relay messages become calls with a ScriptReply that settles them. Navigation decisions are put
 * to on_navigation, and refused ones are ignored. The destroy handler clears the window and view
 * pointers, and the other handlers and the destructor check these pointers, so gone widgets are
 * not touched.
 */
#include "gtk/web_window.h"

#include "core/page_call.h"
#include "gtk/origin.h"

#include <cstring>
#include <utility>

namespace shell::gtk {

namespace {

void set_window_icon(GtkWindow* window, AppConfig const& app)
{
    std::size_t const side = static_cast<std::size_t>(app.window_icon_size);
    // The icon is set only when the data holds exactly side × side pixels of four bytes each, for
    // example 32 × 32 × 4 = 4096 bytes; otherwise the window keeps no icon.
    if (side == 0 || app.window_icon_rgba.size() != side * side * 4)
        return;
    // The pixels are constant data of the executable, so the pixbuf may borrow them.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(app.window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
        app.window_icon_size, app.window_icon_size, app.window_icon_size * 4, nullptr, nullptr);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
}

WebKitUserScript* top_frame_script(std::string const& source, char const* world, std::string const& pattern)
{
    // The allow list is a null-terminated array whose one entry borrows pattern's buffer. Both
    // scripts inject at document start into the top frame only, and a null world picks the page's
    // own world.
    char const* const allow_list[] = { pattern.c_str(), nullptr };
    return world == nullptr
        ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr)
        : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow_list, nullptr);
}

}

// Takes its own references to the reply and the context, so the answer can come after the signal
// handler has returned.
ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : m_reply(webkit_script_message_reply_ref(reply))
    , m_context(JSC_CONTEXT(g_object_ref(context)))
{
}

ScriptReply::~ScriptReply()
{
    // This does nothing when answer or refuse already ran, so only a call that was never answered
    // gets this rejection.
    refuse("the command ended without an answer");
    webkit_script_message_reply_unref(m_reply);
    g_object_unref(m_context);
}

void ScriptReply::answer(std::string const& text)
{
    // std::exchange sets the flag and returns its previous value, so a second answer or refusal
    // does nothing.
    if (std::exchange(m_answered, true))
        return;
    JSCValue* value = jsc_value_new_string(m_context, text.c_str());
    webkit_script_message_reply_return_value(m_reply, value);
    g_object_unref(value);
}

void ScriptReply::refuse(std::string const& reason)
{
    if (std::exchange(m_answered, true))
        return;
    webkit_script_message_reply_return_error_message(m_reply, reason.c_str());
}

WebWindow::WebWindow(WebWindowOptions const& options, WebWindowEvents events)
    : m_events(std::move(events))
{
    m_content = webkit_user_content_manager_new();
    // The content manager keeps each script it is given, so the local reference is dropped at
    // once.
    for (WebKitUserScript* script : { top_frame_script(options.init_script, nullptr, options.bridge_pattern),
             top_frame_script(options.relay_script, RELAY_WORLD, options.bridge_pattern) }) {
        webkit_user_content_manager_add_script(m_content, script);
        webkit_user_script_unref(script);
    }
    // Connected before the handler is registered, so no message can arrive unseen. The handler exists in
    // the relay's world only, which no frame and no script of a page can reach.
    g_signal_connect(m_content, (std::string("script-message-with-reply-received::") + MESSAGE_HANDLER).c_str(),
        G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content, MESSAGE_HANDLER, RELAY_WORLD);

    WebKitSettings* settings = webkit_settings_new_with_settings("enable-developer-extras", FALSE, nullptr);
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "web-context", options.context,
        "user-content-manager", m_content,
        "settings", settings,
        "is-controlled-by-automation", options.controlled_by_automation ? TRUE : FALSE,
        nullptr));
    g_object_unref(settings);
    g_signal_connect(m_view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), options.window.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), options.window.width, options.window.height);
    gtk_window_set_resizable(GTK_WINDOW(m_window), options.window.resizable);
    set_window_icon(GTK_WINDOW(m_window), options.app);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_window_destroy), this);
    gtk_widget_show_all(m_window);
}

WebWindow::~WebWindow()
{
    // The window is destroyed here only when GTK has not destroyed it already, since
    // on_window_destroy clears m_window.
    if (m_content != nullptr) {
        g_signal_handlers_disconnect_by_data(m_content, this);
        g_object_unref(m_content);
    }
    if (m_window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_signal_handlers_disconnect_by_data(m_view, this);
        gtk_widget_destroy(m_window);
    }
}

void WebWindow::load(std::string const& uri)
{
    webkit_web_view_load_uri(m_view, uri.c_str());
}

std::string WebWindow::origin() const
{
    return origin_of(m_view != nullptr ? webkit_web_view_get_uri(m_view) : nullptr);
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self)
{
    auto& window = *static_cast<WebWindow*>(self);
    // Once the window is destroyed the view is null, and the message is declined without taking
    // its reply.
    if (window.m_view == nullptr)
        return FALSE;
    // Made before any check, so every path below settles the page's call, at the latest when the
    // owner drops the reply.
    auto answer = std::make_unique<ScriptReply>(reply, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
        answer->refuse("the call is not a text");
        return TRUE;
    }
    // The size is known once the text is out of the script engine, before anything parses it.
    char* text = jsc_value_to_string(value);
    std::size_t const size = std::strlen(text);
    // A text over MAX_CALL_BYTES is refused with its size before it is copied or parsed.
    if (size > detail::MAX_CALL_BYTES) {
        g_free(text);
        answer->refuse(detail::oversized_call(size));
        return TRUE;
    }
    std::string call { text, size };
    g_free(text);
    // The origin is read from the view's current address at the moment of the call, and ownership
    // of the reply moves to the owner.
    window.m_events.on_call(window.origin(), std::move(call), std::move(answer));
    return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    auto& window = *static_cast<WebWindow*>(self);
    NavigationStage stage = NavigationStage::Request;
    WebKitURIRequest* request = nullptr;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // Navigation and new-window decisions carry their request in the navigation action;
        // responses carry it in the response decision.
        stage = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? NavigationStage::Request : NavigationStage::NewWindow;
        request = webkit_navigation_action_get_request(
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
        break;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // Frames inside the page may show what they like; their documents have no bridge.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
            return FALSE;
        stage = NavigationStage::TopDocument;
        request = webkit_response_policy_decision_get_request(response);
        break;
    }
    default:
        return FALSE;
    }
    if (window.m_events.on_navigation(stage, webkit_uri_request_get_uri(request)))
        return FALSE; // the default handler goes on
    // A refused step is ignored, and returning TRUE stops further handling of this decision.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void WebWindow::on_view_close(WebKitWebView*, gpointer self)
{
    auto& window = *static_cast<WebWindow*>(self);
    // The page's close request destroys the GTK window, which in turn runs on_window_destroy.
    if (window.m_window != nullptr)
        gtk_widget_destroy(window.m_window);
}

void WebWindow::on_window_destroy(GtkWidget*, gpointer self)
{
    auto& window = *static_cast<WebWindow*>(self);
    // The view's handlers are disconnected and both pointers cleared before the owner hears of it,
    // so later signals and the destructor leave the gone widgets alone.
    g_signal_handlers_disconnect_by_data(window.m_view, self);
    window.m_window = nullptr;
    window.m_view = nullptr;
    // The owner may drop this window from inside the callback, so it runs from a copy.
    auto on_destroyed = window.m_events.on_destroyed;
    on_destroyed();
}

}
