// The run routine, the setup hook and the command dispatcher.
#pragma once

#include "shell/app.h"
#include "shell/request.h"

#include "base/result.h"

namespace tarnwick {

// Configures the desktop shell and hands the main thread to its event loop; does not return.
[[noreturn]] void run();

// The setup hook: runs once the window exists, before the first command; always succeeds.
base::Result<void> setup_app(shell::App& app);

// The command dispatcher. Returns false when the name is not one of the application's commands.
bool handle_invoke(shell::CommandRequest&& request);

}
