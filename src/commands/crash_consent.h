// Crash consent: crash diagnostics run as the stored settings say, with the values the application gives.
#pragma once

#include "shell/app.h"

namespace tarnwick {

// Runs the consent routine (apply_crash_diagnostics) with the stored consent, the application's DSN and
// release and the user's profile folder; the setup hook and the command update_crash_diagnostics run it.
void apply_crash_consent(shell::App& app);

}
