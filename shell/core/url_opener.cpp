/*
 * Implements the opener plugin. An open_url call is checked in turn for the operation name, a text
 * "url" argument, the absence of spaces or control characters, and a match with the grant's URL
 * patterns. Each failed check rejects the call with its own message. Only then does the URL go to
 * the back end, whose later result resolves the call with null or rejects it with the error text.
 */
#include "shell/plugin.h"

#include "core/plugin_call.h"
#include "page_scripts/core.h"

#include <algorithm>

namespace shell {

namespace detail {

namespace {

using Json = nlohmann::json;

bool has_control_characters(std::string const& text)
{
    // Bytes 0x00 through 0x20 (space included) and DEL count; bytes above 0x7f, as in UTF-8 text,
    // do not.
    return std::any_of(text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

// Builds the comma-separated scope list for the rejection message; an empty list gives an empty
// text.
std::string join(std::vector<std::string> const& items)
{
    std::string text;
    for (auto const& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// open_url {url}: hands a URL in one of the window's scopes to the system's handler.
void open_url(PluginCall const& call)
{
    auto const& channel = call.channel;
    if (call.operation != "open_url") {
        channel->reject(command_not_found(call.command));
        return;
    }
    auto const url = text_argument(call.arguments, "url");
    if (!url) {
        channel->reject(call.command + " needs the argument \"url\" as a text");
        return;
    }
    if (has_control_characters(*url)) {
        channel->reject("not allowed to open the URL " + Json(*url).dump() + ": it contains spaces or control characters");
        return;
    }
    std::vector<std::string> const& scope = call.grant.allowed_url_patterns;
    if (!url_in_scope(scope, *url)) {
        channel->reject("not allowed to open the URL " + Json(*url).dump() + ": it matches none of the opener's scopes ("
            + join(scope) + ")");
        return;
    }
    call.backend.open_url(*url, [channel](base::Result<void> opened) {
        if (opened)
            channel->resolve("null");
        else
            channel->reject(opened.error());
    });
}

}

}

Plugin plugins::url_opener()
{
    return Plugin { "opener", detail::URL_OPENER_SCRIPT, detail::open_url };
}

}
