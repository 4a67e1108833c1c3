// Crash diagnostics: the consent routine that starts and stops the crash-report client as the stored
// settings say, and the bodies of the commands capture_error and capture_exception. It takes plain
// values; the command layer works them out from the application.
#pragma once

#include <optional>
#include <string>

namespace tarnwick {

inline constexpr char CRASH_REPORT_ENVIRONMENT[] = "production";
inline constexpr char APP_TAG[] = "app";
inline constexpr char APP_TAG_VALUE[] = "tarnwick";
inline constexpr char CONTEXT_EXTRA[] = "context";

// How crash reporting is to run, as the stored settings and the application say at one moment.
struct CrashReporting {
    bool enabled { false }; // the stored consent
    std::string dsn;        // where reports go: the DSN compiled in, or the test twin's "sentry-dsn" value
    std::string release;    // the package name and version joined by "@"
    std::string home;       // the profile folder that events are scrubbed of; empty when there is none
};

// Starts the crash-report client when reporting is enabled and none runs, stops the running one when it
// is not (waiting up to 2 s for its queue), and does nothing otherwise. Every call also sets the home
// folder that events are scrubbed of; the settings' secrets are learnt by the settings store itself.
// Never fails.
void apply_crash_diagnostics(CrashReporting const& reporting);

// The command capture_error: a message event of level error while reporting is on.
void capture_error(std::string const& message);

// The command capture_exception: while reporting is on, sets the scope extra "context" when a context is
// given, then sends a message event of level error; while it is off, does nothing at all.
void capture_exception(std::string const& message, std::optional<std::string> const& context);

}
