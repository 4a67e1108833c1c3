// Fatal errors: a failed internal check or a start-up step that cannot go on ends the process at once.
#pragma once

#include <string_view>

namespace base {

// Writes "tarnwick: fatal: {message}" and a line feed to standard error and aborts.
[[noreturn]] void fatal(std::string_view message);

}
