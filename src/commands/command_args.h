// Command arguments: reading one argument of a call by its key, as the command declares its kind.
#pragma once

#include "shell/request.h"
#include "support/record.h"

#include "base/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarnwick {

// The arguments of one call, owning the payload. A JSON payload is parsed on the first read and kept for
// the later ones; its text is released once parsed. A payload that is not a JSON object has no keys.
class CommandArgs {
public:
    CommandArgs(std::string_view command, shell::Payload payload);

    [[nodiscard]] std::string_view command() const { return m_command; }

    // The value under `key`: the value, null when the key is absent, or why nothing can be looked up
    // (a bytes payload, or JSON text that does not parse). Each argument is read once, so a reader may
    // move what it takes out of the value.
    [[nodiscard]] base::Result<json::Value*> find(std::string_view key);

private:
    std::string_view m_command;
    shell::Payload m_payload;
    std::optional<base::Result<json::Value>> m_parsed;
};

namespace detail {

// Moves a text, or a list of texts, out of `value` when it is exactly that, and says whether it did. A call
// can carry a million paths: moved, they are not held twice.
[[nodiscard]] bool move_texts(json::Value& value, std::string& out);
[[nodiscard]] bool move_texts(json::Value& value, std::vector<std::string>& out);

}

// "command {command} missing required key {key}"
[[nodiscard]] base::Error missing_required_key(std::string_view command, std::string_view key);

// "invalid args `{key}` for command `{command}`: {failure}", the rejection of a call whose argument failed.
[[nodiscard]] std::string argument_error(std::string_view key, std::string_view command, std::string_view failure);

// Reads the argument `key` as a T: text (std::string), optional text (std::optional<std::string>, where a
// missing key or null is no value), list of text, bool, std::uint64_t or a described record. The failure is
// the reader's text, without the frame of `argument_error`.
template<typename T>
[[nodiscard]] base::Result<T> read_command_arg(CommandArgs& args, std::string_view key)
{
    auto found = args.find(key);
    if (!found)
        return std::move(found).take_error();
    auto* value = found.value();
    if (!value) {
        if constexpr (json::IS_OPTIONAL<T>)
            return T {};
        else
            return missing_required_key(args.command(), key);
    }
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::string>>) {
        T moved;
        if (detail::move_texts(*value, moved))
            return moved;
    }
    return json::read<T>(*value);
}

}
