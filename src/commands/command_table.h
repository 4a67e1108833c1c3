// The application's command table, in the order in which the dispatcher compares names.
#pragma once

#include "commands/command_dispatch.h"

#include <span>

namespace tarnwick {

[[nodiscard]] std::span<Command const> command_table();

}
