// The top-level members of a JSON object as spans of the original text, so a member's value can be
// handed on exactly as it was written (key order, spacing and duplicate keys inside it included).
#pragma once

#include "base/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace shell::detail {

struct JsonMember {
    std::string key;        // decoded
    std::string_view value; // the value's text, a view into the parsed text
};

// The members of `text`, which must be a JSON object, in document order; else why it is not one
// (the parser's description of the first fault, or "not an object").
[[nodiscard]] base::Result<std::vector<JsonMember>> top_level_members(std::string_view text);

// Whether `text` is one JSON value, judged in the same single pass, without building anything.
[[nodiscard]] bool is_json(std::string_view text);

}
