/*
 * The GTK back end. Construction keeps the command line and looks for the automation argument.
 * build initialises GTK and sets up the default web context with the asset scheme. run_loop queues
 * the host's ready call and then enters the GTK main loop. Windows are kept by label. Page
 * messages are parsed and handed to the host, whose replies come back through tasks posted to the
 * main thread. Closing the main window ends the loop.
 */
#include "gtk/gtk_backend.h"

#include "gtk/asset_scheme.h"
#include "gtk/automation.h"
#include "gtk/dialog_folder.h"
#include "gtk/dialogs.h"
#include "gtk/origin.h"
#include "gtk/reply_text.h"
#include "page_scripts/gtk.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace shell::gtk {

namespace {

// The window that ends the event loop, and with it the process, when it closes.
constexpr char const* MAIN_WINDOW = "main";

// Each task runs once; G_SOURCE_REMOVE drops the idle source, and delete_task then frees the
// function.
gboolean run_task(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

}

// Only the arguments after the program name are searched, so argv[0] never turns on automation.
GtkBackend::GtkBackend(int argc, char** argv)
    : m_arguments(argv, argv + argc)
    , m_automation(m_arguments.size() > 1
          && std::find(m_arguments.begin() + 1, m_arguments.end(), AUTOMATION_ARGUMENT) != m_arguments.end())
{
}

base::Result<void> GtkBackend::build(Context const& context, detail::BackendHost& host)
{
    // gtk_init_check may rearrange the pointer array, so it gets a NUL-terminated array of
    // pointers into m_arguments rather than the caller's argv.
    std::vector<char*> argv;
    for (std::string& argument : m_arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(m_arguments.size());
    char** argv_pointer = argv.data();
    if (!gtk_init_check(&argc, &argv_pointer))
        return base::Error::from_text("cannot open a window: no display could be opened (DISPLAY or WAYLAND_DISPLAY)");

    // The host and the config are stored only after a display opens; a failed build leaves m_host
    // null.
    m_host = &host;
    m_config = context.config;
    // The web processes inherit this. Painting the page with Skia on the CPU leaves GL only the
    // compositing: where GL is a software renderer (no GPU, a virtual machine, Xvfb) that halves
    // the web process's work before the first frame, most of it shader compiles that a first start
    // with an empty shader cache pays in full. Set by the user, the variable stays as it is; WebKit
    // before 2.46 paints without Skia and ignores it.
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    // The default context is shared, so the scheme and the automation hooks apply to every view
    // built on it.
    m_web_context = webkit_web_context_get_default();
    register_asset_scheme(m_web_context, host);
    if (m_automation)
        allow_automation(m_web_context, m_config, [this] {
            WebWindow* window = find_window(MAIN_WINDOW);
            return window != nullptr ? window->web_view() : nullptr;
        });
    return {};
}

void GtkBackend::run_loop()
{
    // Queued, so on_ready runs from inside the loop rather than before gtk_main starts.
    post_to_main([this] { m_host->on_ready(); });
    gtk_main();
}

void GtkBackend::post_to_main(std::function<void()> task)
{
    // Always queued, never run in place: tasks run in the order they were posted, and a caller
    // holding a lock on the main thread cannot re-enter itself.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), delete_task);
}

base::Result<void> GtkBackend::create_window(WindowConfig const& window)
{
    // Labels are unique: a second window with the same label is refused before anything is built.
    if (m_windows.contains(window.label))
        return base::Error::from_text("a window labelled \"" + window.label + "\" already exists");
    std::string const init_script = m_host->init_script(TRANSPORT_SCRIPT);
    std::string const relay_script = RELAY_SCRIPT;
    std::string const uri = start_uri(window);
    std::string const bridge_pattern = host_pattern_of(uri.c_str());
    std::string const label = window.label;
    WebWindowEvents events {
        .on_call = [this, label](std::string const& origin, std::string text, std::unique_ptr<ScriptReply> reply) {
            on_page_call(label, origin, std::move(text), std::move(reply));
        },
        .on_navigation = [this](NavigationStage stage, char const* uri) { return may_navigate(stage, uri); },
        .on_destroyed = [this, label] { on_window_destroyed(label); },
    };
    auto web_window = std::make_unique<WebWindow>(WebWindowOptions {
        .window = window,
        .app = m_config,
        .context = m_web_context,
        .init_script = init_script,
        .relay_script = relay_script,
        .bridge_pattern = bridge_pattern,
        .controlled_by_automation = m_automation,
    }, std::move(events));
    // The reference is taken before the pointer moves into the map, so load runs on the stored
    // window.
    WebWindow& created = *web_window;
    m_windows.emplace(label, std::move(web_window));
    created.load(uri);
    return {};
}

std::string GtkBackend::app_origin() const
{
    return APP_ORIGIN;
}

std::string GtkBackend::start_uri([[maybe_unused]] WindowConfig const& window) const
{
#ifdef TARNWICK_DEV
    // Development builds load the configured development URL for every window.
    return m_config.dev_url;
#else
    // A page "index.html" becomes APP_ORIGIN + "/index.html"; a page that starts with '/' keeps
    // its own slash.
    std::string const& page = window.url;
    return std::string(APP_ORIGIN) + (page.starts_with('/') ? "" : "/") + page;
#endif
}

void GtkBackend::on_page_call(std::string const& label, std::string const& origin, std::string text, std::unique_ptr<ScriptReply> reply)
{
    // The reply may be dropped on any thread; it is freed, and answers if it has not, on this one.
    std::shared_ptr<ScriptReply> shared { reply.release(), [this](ScriptReply* dropped) { post_to_main([dropped] { delete dropped; }); } };
    auto call = detail::read_page_call(std::move(text));
    if (!call) {
        shared->refuse(call.error());
        return;
    }
    // Every answer is tagged with the call's id through reply_text, so a call without one is
    // refused.
    if (call.value().id.empty()) {
        shared->refuse("the call has no \"id\"");
        return;
    }
    // The sink holds a share of the reply, which keeps it alive while any copy of the sink exists;
    // each envelope is wrapped with the call id and answered on the main thread.
    detail::ReplySink sink = [this, shared, call_id = call.value().id](std::string envelope) {
        post_to_main([shared, text = reply_text(call_id, std::move(envelope))] { shared->answer(text); });
    };
    // When the host turns the call down, it is refused here with a fixed text.
    if (!m_host->on_page_call(label, origin, std::move(call.value()), std::move(sink)))
        shared->refuse("the message was refused");
}

bool GtkBackend::may_navigate(NavigationStage stage, char const* uri)
{
    // The verdict combines the stage, the URL, and whether the host trusts the URL's origin.
    switch (navigation_verdict(stage, uri, m_host->is_trusted_origin(origin_of(uri)))) {
    case NavigationVerdict::Follow:
        return true;
    case NavigationVerdict::OpenOutside:
        open_url(uri, [](base::Result<void> opened) {
            if (!opened)
                std::fprintf(stderr, "tarnwick: %s\n", opened.error().c_str());
        });
        return false;
    case NavigationVerdict::Refuse:
        std::fprintf(stderr, "tarnwick: refused to leave the app for %s\n", uri);
        return false;
    }
    return false;
}

void GtkBackend::on_window_destroyed(std::string const& label)
{
    // Erasing frees the WebWindow; only the main window's destruction also makes gtk_main return.
    m_windows.erase(label);
    if (label == MAIN_WINDOW)
        gtk_main_quit();
}

WebWindow* GtkBackend::find_window(std::string const& label) const
{
    auto const found = m_windows.find(label);
    return found != m_windows.end() ? found->second.get() : nullptr;
}

GtkWindow* GtkBackend::dialog_parent() const
{
    WebWindow* window = find_window(MAIN_WINDOW);
    return window != nullptr ? window->window() : nullptr;
}

void GtkBackend::open_url(std::string const& url, std::function<void(base::Result<void>)> done)
{
    // The URL is launched on the main thread, where done also runs; a failure's text includes the
    // URL and GLib's message.
    post_to_main([url, done = std::move(done)] {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
            std::string message = "Failed to open " + url + ": " + error->message;
            g_error_free(error);
            done(base::Error::from_text(std::move(message)));
            return;
        }
        done({});
    });
}

void GtkBackend::open_dialog(detail::DialogOptions const& options, std::function<void(detail::DialogAnswer)> done)
{
    // Runs on the main thread, so m_dialog_folder is read and written without a lock.
    post_to_main([this, options, done = std::move(done)]() mutable {
        auto const is_folder = [](std::string const& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) != FALSE; };
        std::string const folder = starting_folder(m_dialog_folder, g_get_home_dir(), is_folder);
        run_open_dialog(dialog_parent(), options, folder, [this, options, done = std::move(done)](detail::DialogAnswer answer) {
            // Only a non-empty choice that yields a folder updates the remembered folder; a cancel
            // leaves it unchanged.
            if (answer) {
                if (std::string chosen = folder_of_choice(options, *answer); !chosen.empty())
                    m_dialog_folder = std::move(chosen);
            }
            done(std::move(answer));
        });
    });
}

void GtkBackend::message_box(detail::MessageBoxOptions const& options, std::function<void(bool accepted)> done)
{
    // The parent is looked up when the task runs, so a main window created after the call is still
    // used.
    post_to_main([this, options, done = std::move(done)]() mutable { run_message_box(dialog_parent(), options, std::move(done)); });
}

}

namespace shell::detail {

std::unique_ptr<Backend> make_backend(int argc, char** argv, std::vector<std::string> const&)
{
    return std::make_unique<gtk::GtkBackend>(argc, argv);
}

}
