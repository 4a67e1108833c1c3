// Fatal errors: a failed internal check or an unrecoverable start-up failure ends the process.
#pragma once

#include <string_view>

namespace shell::detail {

// Writes "tarnwick: fatal: <message>" to standard error and aborts.
[[noreturn]] void fatal(std::string_view message);

}
