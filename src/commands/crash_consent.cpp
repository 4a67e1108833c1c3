/*
 * Gathers the stored consent, the endpoint overrides' DSN and the configured release, then hands
 * them to apply_crash_diagnostics.
 */
#include "commands/crash_consent.h"

#include "commands/diagnostics.h"
#include "commands/settings.h"
#include "support/endpoints.h"

#include "shell/known_folders.h"

#include <string>

namespace tarnwick {

void apply_crash_consent(shell::App& app)
{
    shell::AppConfig const& config = app.config();
    auto const home = shell::profile_folder();
    // A missing profile folder gives an empty home.
    apply_crash_diagnostics(CrashReporting {
        .enabled = load_settings(app).crash_diagnostics_enabled,
        .dsn = endpoints_from_overrides(app.overrides()).crash_report_dsn,
        .release = config.package_name + "@" + config.version,
        .home = home ? home->string() : std::string(),
    });
}

}
