/*
 * Checks and routes each page call. on_page_call refuses foreign origins and wrong keys, then
 * turns the arguments, or their base64 bytes, into a payload. Commands prefixed "plugin:" go
 * through run_plugin_command's lookup and permission check, and the application's invoke handler
 * gets the rest. Every accepted call answers through one shared ReplyChannel that carries its id.
 * on_ready creates the start windows before it runs the setup hook, and serve_asset maps request
 * paths onto the embedded assets.
 */
#include "core/core.h"

#include "core/assets.h"
#include "core/base64.h"
#include "core/bridge_script.h"
#include "core/json_text.h"
#include "core/permissions.h"
#include "core/plugin_call.h"
#include "core/store_registry.h"

#include "base/fatal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace shell::detail {

namespace {

using Json = nlohmann::json;

constexpr std::string_view PLUGIN_PREFIX = "plugin:";

// Compares in time independent of where the texts differ, so the key cannot be guessed piecewise.
bool same_key(std::string const& given, std::string const& expected)
{
    // Only the length can show through timing; all characters are compared before the answer is
    // known.
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    // OR-ing each byte difference leaves zero only when every character matches.
    for (std::size_t index = 0; index < given.size(); ++index)
        difference |= static_cast<unsigned char>(given[index] ^ expected[index]);
    return difference == 0;
}

#ifdef TARNWICK_DEV
// The origin of an address as the bridge compares it: scheme://host[:port], without path.
std::string origin_of_url(std::string const& url)
{
    // Without "://" the text is returned whole. Otherwise everything from the first slash after
    // the host on is cut, so a dev URL with a path still matches the bare origin that the back end
    // reports.
    std::size_t const scheme_end = url.find("://");
    if (scheme_end == std::string::npos)
        return url;
    std::size_t const path = url.find('/', scheme_end + 3);
    return url.substr(0, path);
}
#endif

}

Core::Core(Context context, std::vector<Plugin> plugins, SetupHook setup, InvokeHandler invoke_handler,
    std::string bridge_key, Backend& backend)
    : m_context(std::move(context))
    , m_plugins(std::move(plugins))
    , m_setup(std::move(setup))
    , m_invoke_handler(std::move(invoke_handler))
    , m_bridge_key(std::move(bridge_key))
    , m_backend(backend)
{
}

base::Result<std::shared_ptr<Store>> Core::store(std::string_view relative_path)
{
    return open_store(m_context.config.identifier, relative_path);
}

std::string Core::init_script(std::string const& transport) const
{
    std::string script = bridge_script(m_bridge_key, transport);
    for (Plugin const& plugin : m_plugins)
        script += plugin.init_script;
    return script;
}

bool Core::is_trusted_origin(std::string const& origin) const
{
    // The app origin is asked of the back end on every check rather than stored here.
    if (origin == m_backend.app_origin())
        return true;
#ifdef TARNWICK_DEV
    // Only dev builds accept the dev server's origin, and only when a dev URL is configured.
    if (!m_context.config.dev_url.empty() && origin == origin_of_url(m_context.config.dev_url))
        return true;
#endif
    return false;
}

bool Core::on_page_call(std::string const& window_label, std::string const& origin, PageCall call, ReplySink reply)
{
    // Refused calls get no answer from here and leave no trace of their content or of the key.
    if (!is_trusted_origin(origin)) {
        // The origin is printed as JSON text, so quotes or control characters in it cannot garble
        // the log line.
        std::fprintf(stderr, "tarnwick: refused a call from the foreign origin %s\n", to_json_text(Json(origin)).c_str());
        return false;
    }
    if (!same_key(call.key, m_bridge_key)) {
        std::fprintf(stderr, "tarnwick: refused a call without the bridge key\n");
        return false;
    }

    // The channel is shared so that handlers answering later from callbacks can keep it after this
    // returns. Its success flag is dropped because the envelope alone carries the outcome.
    auto channel = std::make_shared<ReplyChannel>(call.id, [reply = std::move(reply)](bool, std::string envelope) {
        reply(std::move(envelope));
    });
    std::string const& name = call.command;
    Payload arguments = JsonPayload { std::move(call.arguments) };
    // A byte payload replaces the JSON arguments entirely. Text that is not valid base64 is
    // rejected, yet the call still counts as accepted, so true is returned.
    if (call.bytes) {
        auto decoded = base64_decode(*call.bytes);
        if (!decoded) {
            channel->reject("the byte payload of " + name + " is not valid base64");
            return true;
        }
        arguments = std::move(*decoded);
    }

    if (name.starts_with(PLUGIN_PREFIX)) {
        run_plugin_command(window_label, name, std::move(arguments), channel);
        return true;
    }
    CommandRequest request {
        name,
        std::move(arguments),
        CallingWindow { window_label, this },
        Responder { channel },
    };
    // A false return from the handler means it does not know the command, and the page then gets a
    // not-found rejection.
    if (!m_invoke_handler(std::move(request)))
        channel->reject(command_not_found(name));
    return true;
}

void Core::run_plugin_command(std::string const& window_label, std::string const& command, Payload payload,
    std::shared_ptr<ReplyChannel> const& channel)
{
    // "plugin:<plugin>|<operation>"
    std::string_view const rest = std::string_view { command }.substr(PLUGIN_PREFIX.size());
    // Example: "plugin:dialog|open" gives the plugin "dialog" and the operation "open"; a name
    // without '|' is treated as not found.
    std::size_t const bar = rest.find('|');
    if (bar == std::string_view::npos) {
        channel->reject(command_not_found(command));
        return;
    }
    std::string const plugin_name { rest.substr(0, bar) };
    std::string const operation { rest.substr(bar + 1) };
    auto const plugin = std::find_if(m_plugins.begin(), m_plugins.end(),
        [&](Plugin const& registered) { return registered.name == plugin_name; });
    if (plugin == m_plugins.end()) {
        channel->reject(command_not_found(command));
        return;
    }
    std::string const permission = permission_for(plugin_name, operation);
    // The grant is looked up per window, so the same command can be allowed in one window and
    // refused in another; the grant then travels with the call to the handler.
    Grant const grant = find_grant(m_context.capabilities, window_label, permission);
    if (!grant.granted) {
        channel->reject(command + " is not allowed for the window \"" + window_label + "\": the permission "
            + permission + " is not granted");
        return;
    }
    auto const* json = std::get_if<JsonPayload>(&payload);
    // Plugin handlers take JSON only, so a byte payload is refused before dispatch.
    if (json == nullptr) {
        channel->reject(command + " takes a JSON object, not a byte payload");
        return;
    }
    // Parsing without exceptions turns malformed text into a discarded value instead of throwing,
    // and the handler sees a value that is not an object.
    Json const arguments = Json::parse(json->text, nullptr, false);
    plugin->handler(PluginCall { command, operation, arguments, grant, m_backend, channel });
}

void Core::on_ready()
{
    // Only windows marked create_at_start open here. A failure to create one ends the process
    // before the setup hook runs.
    for (WindowConfig const& window : m_context.config.windows) {
        if (!window.create_at_start)
            continue;
        if (auto created = m_backend.create_window(window); !created)
            base::fatal("cannot create the window \"" + window.label + "\": " + created.error());
    }
    // An empty hook, left by setting an empty function, is skipped.
    if (!m_setup)
        return;
    if (auto set_up = m_setup(*this); !set_up)
        base::fatal("Failed to setup app: " + set_up.error());
}

std::optional<ServedAsset> Core::serve_asset(std::string const& path) const
{
    Asset const* asset = m_context.assets.find(asset_key_for(path));
    if (asset == nullptr)
        return std::nullopt;
    // A stored asset that fails to decompress is logged and then served as absent, the same as an
    // unknown path.
    auto body = decode_asset(*asset);
    if (!body) {
        std::fprintf(stderr, "tarnwick: the embedded asset %s is corrupt\n", std::string { asset->key }.c_str());
        return std::nullopt;
    }
    return ServedAsset { std::string { asset->mime_type }, std::move(*body) };
}

}
