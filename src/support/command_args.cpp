#include "support/command_args.h"

namespace tarnwick {

CommandArgs::CommandArgs(std::string_view command, shell::Payload const& payload)
    : m_command(command)
    , m_payload(payload)
{
}

std::variant<json::Value const*, json::ReadError> CommandArgs::find(std::string_view key)
{
    auto const* text = std::get_if<shell::JsonPayload>(&m_payload);
    if (!text) {
        return json::ReadError { "command " + std::string(m_command) + " expected a value for key " + std::string(key)
            + " but the IPC call used a bytes payload" };
    }
    if (!m_parsed)
        m_parsed = json::parse(text->text);
    if (auto* error = std::get_if<json::ParseError>(&*m_parsed))
        return json::ReadError { "the arguments are not valid JSON: " + error->message };
    return std::get<json::Value>(*m_parsed).find(key);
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
