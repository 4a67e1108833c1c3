/*
 * Gives command handlers lazy lookup of members in a call's JSON payload, along with the error
 * texts for missing or invalid arguments.
 */
#include "command_args.h"

namespace tarnwick {

CommandArgs::CommandArgs(std::string_view command, shell::Payload const& payload)
    : m_command(command)
    , m_payload(payload)
{
}

Result<json::Value const*> CommandArgs::find(std::string_view key)
{
    auto const* text = std::get_if<shell::JsonPayload>(&m_payload);
    if (!text) {
        return Result<json::Value const*>::failure("command " + std::string(m_command) + " expected a value for key "
            + std::string(key) + " but the IPC call used a bytes payload");
    }
    // The payload is parsed only on the first find, and later calls reuse m_parsed, including a
    // failed parse.
    if (!m_parsed)
        m_parsed = json::parse(text->text);
    if (!*m_parsed)
        return Result<json::Value const*>::failure("the arguments are not valid JSON: " + m_parsed->error());
    return m_parsed->value().find(key);
}

Error missing_required_key(std::string_view command, std::string_view key)
{
    return Error::from_text("command " + std::string(command) + " missing required key " + std::string(key));
}

std::string argument_error(std::string_view key, std::string_view command, std::string_view failure)
{
    // With key "path", command "open" and failure "not a string", this gives: invalid args `path`
    // for command `open`: not a string
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command;
    out += "`: ";
    out += failure;
    return out;
}

}
