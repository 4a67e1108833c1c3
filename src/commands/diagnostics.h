// Crash diagnostics: the consent routine that starts and stops the crash-report client as the stored
// settings say, and the commands update_crash_diagnostics, capture_error and capture_exception.
#pragma once

#include "commands/settings.h"

#include "shell/app.h"

#include <optional>
#include <string>

namespace tarnwick {

inline constexpr char CRASH_REPORT_ENVIRONMENT[] = "production";
inline constexpr char APP_TAG[] = "app";
inline constexpr char APP_TAG_VALUE[] = "tarnwick";
inline constexpr char CONTEXT_EXTRA[] = "context";

// Builds the release name, the package name and version joined by "@", the first time it is called.
void init_release_name(shell::AppConfig const& config);

// The release name that init_release_name built; empty before.
[[nodiscard]] std::string const& release_name();

// Where crash reports go: the DSN compiled in, or the test twin's "sentry-dsn" value.
[[nodiscard]] std::string crash_report_dsn(shell::App const& app);

// Starts the crash-report client when the stored consent is on and none runs, stops the running one when
// the consent is off (waiting up to 2 s for its queue), and does nothing otherwise. Every call also sets
// the home folder that events are scrubbed of; the settings' secrets are learnt by the settings store
// itself. Never fails.
void apply_crash_diagnostics(shell::App& app);

// The command update_crash_diagnostics: applies the stored consent; the record passed is not used.
void update_crash_diagnostics(shell::App& app, AppSettings const& settings);

// The command capture_error: a message event of level error while reporting is on.
void capture_error(std::string const& message);

// The command capture_exception: while reporting is on, sets the scope extra "context" when a context is
// given, then sends a message event of level error; while it is off, does nothing at all.
void capture_exception(shell::App& app, std::string const& message, std::optional<std::string> const& context);

}
