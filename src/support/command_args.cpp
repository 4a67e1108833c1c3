/*
 * Reads a command's arguments from its IPC payload: the JSON text is parsed at the first lookup
 * and then released, and the detail helpers move strings out of the parsed tree instead of copying
 * them. The two error builders give the texts for a missing key and for a rejected argument.
 */
#include "support/command_args.h"

#include <algorithm>

namespace tarnwick {

CommandArgs::CommandArgs(std::string_view command, shell::Payload payload)
    : m_command(command)
    , m_payload(std::move(payload))
{
}

std::variant<json::Value*, json::ReadError> CommandArgs::find(std::string_view key)
{
    // Only a JSON payload holds keys, so a bytes payload fails every lookup with a ReadError
    // naming the command and the key.
    auto* text = std::get_if<shell::JsonPayload>(&m_payload);
    if (!text) {
        return json::ReadError { "command " + std::string(m_command) + " expected a value for key " + std::string(key)
            + " but the IPC call used a bytes payload" };
    }
    // Only the first find parses; the raw text is then swapped with an empty string to free its
    // storage. A stored parse error is reported again by every later find.
    if (!m_parsed) {
        m_parsed = json::parse(text->text);
        std::string().swap(text->text);
    }
    if (auto* error = std::get_if<json::ParseError>(&*m_parsed))
        return json::ReadError { "the arguments are not valid JSON: " + error->message };
    return std::get<json::Value>(*m_parsed).find(key);
}

namespace detail {

// On a non-string value this returns false and leaves `out` untouched; otherwise the tree keeps a
// moved-from string.
bool move_texts(json::Value& value, std::string& out)
{
    if (value.kind() != json::Value::Kind::String)
        return false;
    out = std::move(value.as_string());
    return true;
}

bool move_texts(json::Value& value, std::vector<std::string>& out)
{
    if (value.kind() != json::Value::Kind::Array)
        return false;
    auto& elements = value.as_array();
    // Every element is checked before any is moved, so an array such as ["a", 1] fails with both
    // the tree and `out` unchanged; on success the strings are appended to what `out` already
    // holds.
    if (!std::all_of(elements.begin(), elements.end(), [](json::Value const& element) { return element.kind() == json::Value::Kind::String; }))
        return false;
    out.reserve(elements.size());
    for (auto& element : elements)
        out.push_back(std::move(element.as_string()));
    return true;
}

}

json::ReadError missing_required_key(std::string_view command, std::string_view key)
{
    return json::ReadError { "command " + std::string(command) + " missing required key " + std::string(key) };
}

std::string argument_error(std::string_view key, std::string_view command, std::string_view failure)
{
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command;
    out += "`: ";
    out += failure;
    return out;
}

}
