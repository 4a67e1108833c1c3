// One call of the page as the transports carry it, the JSON text
//
//     {"cmd": NAME, "args": VALUE}   or   {"cmd": NAME, "bytes": BASE64}
//
// to which the window's transport adds "id" (a number or a text) and "key" (the bridge key); the test
// twin carries those two beside the text. Members may come in any order; others are ignored.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <optional>
#include <string>

namespace shell::detail {

// The longest call text the shell reads; a longer one is refused before it is parsed.
inline constexpr std::size_t MAX_CALL_BYTES = std::size_t { 64 } << 20;

// The refusal of a call text of `bytes` bytes, longer than MAX_CALL_BYTES.
[[nodiscard]] std::string oversized_call(std::size_t bytes);

struct PageCall {
    std::string id;                   // the call's id as JSON text; empty when the text carries none
    std::string key;                  // the bridge key the call carries; empty when it carries none
    std::string command;
    std::string arguments { "{}" };   // the arguments' JSON text, exactly as written
    std::optional<std::string> bytes; // a raw byte payload as base64, in place of the arguments
};

// The call in `text`, or why it cannot be read. The arguments are cut out of `text` in place, so the
// text of a large call is never copied.
[[nodiscard]] base::Result<PageCall> read_page_call(std::string text);

}
