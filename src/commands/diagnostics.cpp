#include "commands/diagnostics.h"

#include "crash_report/client.h"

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

}

void apply_crash_diagnostics(CrashReporting const& reporting)
{
    crash_report::set_home(reporting.home);
    auto& slot = crash_report_guard();
    std::lock_guard lock { slot.mutex };
    if (reporting.enabled && !slot.guard) {
        auto guard = crash_report::start({ reporting.dsn, reporting.release, CRASH_REPORT_ENVIRONMENT });
        if (crash_report::is_active())
            crash_report::set_tag(APP_TAG, APP_TAG_VALUE);
        slot.guard = std::move(guard);
    } else if (!reporting.enabled && slot.guard) {
        // The slot is empty before the client closes; the close waits for its queue with the lock held.
        slot.guard.reset();
    }
}

void capture_error(std::string const& message)
{
    if (crash_report::is_active())
        crash_report::capture_message(message, crash_report::Level::Error);
}

void capture_exception(std::string const& message, std::optional<std::string> const& context)
{
    if (!crash_report::is_active())
        return;
    if (context)
        crash_report::set_extra(CONTEXT_EXTRA, *context);
    crash_report::capture_message(message, crash_report::Level::Error);
}

}
