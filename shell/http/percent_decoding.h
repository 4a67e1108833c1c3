// Percent-decoding of request paths and header values as the test twin's clients encode them.
#pragma once

#include <string>
#include <string_view>

namespace shell::http {

// `text` with every "%" and two hex digits replaced by the byte they name; a "%" without two hex
// digits after it stays as it is, and so does "+".
[[nodiscard]] std::string percent_decoded(std::string_view text);

}
