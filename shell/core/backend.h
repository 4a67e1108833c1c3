// The seam between the back-end independent shell core and one back end (GTK window or HTTP twin).
// The core does the shared work: bridge key and origin checks, routing of calls, permissions,
// plugins, stores, assets. A back end only moves bytes and draws windows.
#pragma once

#include "core/page_call.h"
#include "shell/config.h"

#include "base/result.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::detail {

// Carries one answer back into the page: its envelope, written by answer_envelope() with the id of the call
// answered when the call had one. May be called from any thread; the back end moves it to the event-loop
// thread when it needs to.
using ReplySink = std::function<void(std::string envelope)>;

struct DialogOptions {
    bool directory { false };
    bool multiple { false };
};
// Nothing on cancel, else the chosen paths.
using DialogAnswer = std::optional<std::vector<std::string>>;

struct MessageBoxOptions {
    std::string text;
    bool confirm { false }; // OK and Cancel instead of OK alone
};

struct ServedAsset {
    std::string mime_type;
    std::string body;
};

// The answer as the bridge script takes it, {"ok": VALUE} or {"error": VALUE}, where VALUE is
// `json_text` (a JSON string for error texts); with `call_id`, {"id": ID, "ok": VALUE}.
inline std::string answer_envelope(bool ok, std::string json_text, std::string_view call_id = {})
{
    std::string opening = call_id.empty() ? "{" : "{\"id\":" + std::string { call_id } + ",";
    opening += ok ? "\"ok\":" : "\"error\":";
    json_text.insert(0, opening);
    json_text += '}';
    return json_text;
}

// What the core offers to a back end.
class BackendHost {
public:
    virtual ~BackendHost() = default;

    // The script to run in every page before its own scripts: the bridge and the plugins' scripts.
    // `transport` is the back end's piece that defines window.__TARNWICK__.__post(message). The bridge
    // calls __post with the message object {id, cmd, key, payload (the arguments as JSON text) or bytes
    // (base64)}; the transport sends it to the native side as the text that read_page_call() reads, and
    // the back end hands the call to on_page_call. The answer reaches the page either as the value of
    // the Promise that __post returns, or by a call of window.__TARNWICK__.__answer(id, envelope); the
    // envelope is the object that answer_envelope() writes.
    virtual std::string init_script(std::string const& transport) const = 0;

    // A call from the page of a window, on the event-loop thread, in arrival order. `origin` is the
    // origin of the document that sent it, as the back end saw it (scheme://host[:port]). Returns false
    // when the call was refused (wrong or missing key, foreign origin): then `reply` is never called.
    virtual bool on_page_call(std::string const& window_label, std::string const& origin, PageCall call,
        ReplySink reply) = 0;

    // The event loop is ready: the core creates the start windows, then runs the setup hook.
    virtual void on_ready() = 0;

    // An embedded asset by its request path ("/index.html"; "/" means the index), decompressed.
    virtual std::optional<ServedAsset> serve_asset(std::string const& path) const = 0;

    // The origins the core accepts messages from.
    virtual bool is_trusted_origin(std::string const& origin) const = 0;
};

// What a back end implements.
class Backend {
public:
    virtual ~Backend() = default;

    // Prepares the event loop; a failure here is fatal for the process.
    virtual base::Result<void> build(Context const& context, BackendHost& host) = 0;
    // Runs the event loop on the calling (main) thread; calls host.on_ready() once when ready.
    // Returns when the loop ends.
    virtual void run_loop() = 0;
    // Runs a task on the event-loop thread; callable from any thread.
    virtual void post_to_main(std::function<void()> task) = 0;

    virtual base::Result<void> create_window(WindowConfig const& window) = 0;

    // The origin the back end serves the embedded page from (for example "tarnwick://localhost").
    virtual std::string app_origin() const = 0;

    // Platform hooks of the plugins. Each answers through its callback, on any thread.
    virtual void open_url(std::string const& url, std::function<void(base::Result<void>)> done) = 0;
    virtual void open_dialog(DialogOptions const& options, std::function<void(DialogAnswer)> done) = 0;
    virtual void message_box(MessageBoxOptions const& options, std::function<void(bool accepted)> done) = 0;

    // Named values from the test twin's command line; empty in the product.
    virtual std::map<std::string, std::string> const& overrides() const = 0;
};

// The back end linked into this executable (GTK in the product, HTTP in the test twin).
// `override_names` are the names of the values the application takes from the command line (see
// Builder::accept_overrides); only the test twin reads them.
std::unique_ptr<Backend> make_backend(int argc, char** argv, std::vector<std::string> const& override_names);

}
