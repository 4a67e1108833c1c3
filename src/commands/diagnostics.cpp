#include "commands/diagnostics.h"

#include "crash_report/client.h"
#include "support/endpoints.h"

#include "shell/known_folders.h"

#include <memory>
#include <mutex>

namespace tarnwick {

namespace {

// The slot of the running client's guard. Never destroyed, so the process's exit neither closes nor
// flushes the client.
struct CrashReportGuard {
    std::mutex mutex;
    std::unique_ptr<crash_report::Guard> guard;
};

CrashReportGuard& crash_report_guard()
{
    static CrashReportGuard* const slot = new CrashReportGuard;
    return *slot;
}

std::string& release_name_storage()
{
    static std::string name;
    return name;
}

}

void init_release_name(shell::AppConfig const& config)
{
    static std::once_flag built;
    std::call_once(built, [&] { release_name_storage() = config.package_name + "@" + config.version; });
}

std::string const& release_name()
{
    return release_name_storage();
}

std::string crash_report_dsn(shell::App const& app)
{
    return endpoints_from_overrides(app.overrides()).crash_report_dsn;
}

void apply_crash_diagnostics(shell::App& app)
{
    AppSettings const settings = load_settings(app);
    auto const home = shell::profile_folder();
    crash_report::set_home(home ? home->string() : std::string());
    auto& slot = crash_report_guard();
    std::lock_guard lock { slot.mutex };
    if (settings.crash_diagnostics_enabled && !slot.guard) {
        init_release_name(app.config());
        auto guard = crash_report::start({ crash_report_dsn(app), release_name(), CRASH_REPORT_ENVIRONMENT });
        if (crash_report::is_active())
            crash_report::set_tag(APP_TAG, APP_TAG_VALUE);
        slot.guard = std::move(guard);
    } else if (!settings.crash_diagnostics_enabled && slot.guard) {
        // The slot is empty before the client closes; the close waits for its queue with the lock held.
        slot.guard.reset();
    }
}

void update_crash_diagnostics(shell::App& app, AppSettings const&)
{
    apply_crash_diagnostics(app);
}

void capture_error(std::string const& message)
{
    if (crash_report::is_active())
        crash_report::capture_message(message, crash_report::Level::Error);
}

void capture_exception(shell::App&, std::string const& message, std::optional<std::string> const& context)
{
    if (!crash_report::is_active())
        return;
    if (context)
        crash_report::set_extra(CONTEXT_EXTRA, *context);
    crash_report::capture_message(message, crash_report::Level::Error);
}

}
