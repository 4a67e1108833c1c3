/*
 * Turns one page call text into a PageCall. The text is checked against the size limit and split
 * into its top-level members as spans of the text itself. The five known members are then picked
 * out by name, and the arguments' span is cut out of the same string, so their text reaches the
 * handler exactly as written.
 */
#include "core/page_call.h"

#include "core/json_members.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace shell::detail {

namespace {

using Json = nlohmann::json;

// The slot order is the order of the structured binding below; changing one without the other
// mixes up the members.
constexpr std::array<std::string_view, 5> MEMBERS { "id", "key", "cmd", "args", "bytes" };

// The text a JSON string token stands for; the token is known to be valid JSON.
std::optional<std::string> text_of(std::string_view token)
{
    Json const value = Json::parse(token);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

}

std::string oversized_call(std::size_t bytes)
{
    return "the call is " + std::to_string(bytes) + " bytes long; a call may have at most "
        + std::to_string(MAX_CALL_BYTES) + " bytes (64 MiB)";
}

base::Result<PageCall> read_page_call(std::string text)
{
    if (text.size() > MAX_CALL_BYTES)
        return base::Error::from_text(oversized_call(text.size()));
    auto members = top_level_members(text);
    if (!members)
        return base::Error::from_text("the call is not valid JSON: " + members.error());
    // Unknown keys are skipped; a known key seen twice refuses the whole call instead of letting
    // one copy win.
    std::array<std::optional<std::string_view>, MEMBERS.size()> found;
    for (JsonMember const& member : members.value()) {
        std::size_t slot = 0;
        while (slot < MEMBERS.size() && MEMBERS[slot] != member.key)
            ++slot;
        if (slot == MEMBERS.size())
            continue;
        if (found[slot])
            return base::Error::from_text("the call has the member \"" + member.key + "\" twice");
        found[slot] = member.value;
    }
    auto const& [id, key, command, arguments, bytes] = found;

    PageCall call;
    if (id) {
        // Only the first character is checked: a quote or a minus or digit, so true, null, objects
        // and arrays are refused. The raw text is kept, quotes included.
        if (!id->starts_with('"') && !id->starts_with('-') && (id->front() < '0' || id->front() > '9'))
            return base::Error::from_text("the call's \"id\" must be a number or a text");
        call.id = *id;
    }
    if (key) {
        auto text_key = text_of(*key);
        if (!text_key)
            return base::Error::from_text("the call's \"key\" must be a text");
        call.key = std::move(*text_key);
    }
    std::optional<std::string> name = command ? text_of(*command) : std::nullopt;
    std::optional<std::string> base64 = bytes ? text_of(*bytes) : std::nullopt;
    // With neither args nor bytes, the arguments keep their default "{}".
    if (!name || (bytes && !base64) || (arguments && bytes))
        return base::Error::from_text("the call needs \"cmd\" as a text and either \"args\" or \"bytes\" (a base64 text)");
    call.command = std::move(*name);
    call.bytes = std::move(base64);
    if (arguments) {
        // The arguments stay where they are: the rest of the text goes around them.
        std::size_t const start = static_cast<std::size_t>(arguments->data() - text.data());
        std::size_t const length = arguments->size();
        text.erase(start + length);
        text.erase(0, start);
        call.arguments = std::move(text);
    }
    return call;
}

}
