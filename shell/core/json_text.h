// JSON text as the shell sends and stores it.
#pragma once

#include <string>

namespace shell::detail {

// The compact JSON text of a value (indented by `indent` spaces when it is not negative). Texts that
// are not valid UTF-8 are written with U+FFFD in place of the bad bytes instead of failing.
template<typename Json>
[[nodiscard]] std::string to_json_text(Json const& value, int indent = -1)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}
