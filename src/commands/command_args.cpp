/*
 * Implements the lazy argument lookup of CommandArgs and the text-moving helpers that
 * read_command_arg uses. A JSON payload is parsed on the first find, and later finds reuse the
 * parsed result. Texts are moved out of it rather than copied.
 */
#include "commands/command_args.h"

#include <algorithm>

namespace tarnwick {

CommandArgs::CommandArgs(std::string_view command, shell::Payload payload)
    : m_command(command)
    , m_payload(std::move(payload))
{
}

base::Result<json::Value*> CommandArgs::find(std::string_view key)
{
    auto* text = std::get_if<shell::JsonPayload>(&m_payload);
    if (!text) {
        return base::Result<json::Value*>::failure("command " + std::string(m_command) + " expected a value for key "
            + std::string(key) + " but the IPC call used a bytes payload");
    }
    // Swapping with an empty string frees the text's buffer, which clear() would keep, so a large
    // payload is not held both as text and as parsed JSON.
    if (!m_parsed) {
        m_parsed = json::parse(text->text);
        std::string().swap(text->text);
    }
    // A parse failure is kept as well, so every later lookup reports the same error without
    // parsing again.
    if (!*m_parsed)
        return base::Result<json::Value*>::failure("the arguments are not valid JSON: " + m_parsed->error());
    return m_parsed->value().find(key);
}

base::Error missing_required_key(std::string_view command, std::string_view key)
{
    return base::Error::from_text("command " + std::string(command) + " missing required key " + std::string(key));
}

namespace detail {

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
    // Checking every element first means a mixed list such as ["a", 1] moves nothing, leaving the
    // value whole for json::read to reject.
    if (!std::all_of(elements.begin(), elements.end(), [](json::Value const& element) { return element.kind() == json::Value::Kind::String; }))
        return false;
    out.reserve(elements.size());
    for (auto& element : elements)
        out.push_back(std::move(element.as_string()));
    return true;
}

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
