/*
 * Builds the application's command table as a constant array, one row per command pairing its name
 * and mode with its body and the parameters read from each call. Incoming requests go to the
 * dispatcher over that table, which matches names in row order. command_table exposes the rows
 * read-only. handle_invoke routes a request passed as an rvalue, and handle_invoke_by_value
 * accepts a request by value and forwards it.
 */
#include "command_table.h"

#include "file_ops.h"
#include "health.h"
#include "learning_engine.h"
#include "lib.h"
#include "preview_answer.h"
#include "renamer.h"
#include "settings.h"

namespace tarnwick {

namespace {

// A command joins the table with its body. Rows keep this order, which is the order names are compared in:
// rename_files, tmdb_search, tmdb_images, scan_folder, preview_renames, preview_renames_tmdb, get_settings,
// save_settings, refresh_media_server, test_media_server, get_active_filters, get_pending_filters,
// all_patterns, record_confirmed, batch_scan, confirm_promotion, reject_promotion, add_protected,
// remove_protected, get_dismissed, undismiss, add_manual, remove_filter, toggle_active,
// smart_match_filename, save_correction, scan_health, update_crash_diagnostics, capture_error,
// capture_exception.
constexpr Command COMMANDS[] = {
    command<rename_files, AppHandle, Arg<"jobs", std::vector<RenameJob>>, Arg<"batch", bool>>("rename_files", Mode::Async),
    command<scan_folder, Arg<"path", std::string>>("scan_folder", Mode::Sync),
    command<preview_renames_answer, Arg<"paths", std::vector<std::string>>, Arg<"learnedFilters", std::vector<std::string>>,
        Arg<"pattern", std::string>>("preview_renames", Mode::Sync),
    command<get_settings, AppHandle>("get_settings", Mode::Sync),
    command<save_settings, AppHandle, Arg<"settings", AppSettings>>("save_settings", Mode::Sync),
    command<refresh_media_server, AppHandle>("refresh_media_server", Mode::Async),
    command<test_media_server, Arg<"config", MediaServerConfig>>("test_media_server", Mode::Async),
    command<get_active_filters>("get_active_filters", Mode::Sync),
    command<get_pending_filters>("get_pending_filters", Mode::Sync),
    command<all_patterns>("all_patterns", Mode::Sync),
    command<record_confirmed, Arg<"tokens", std::vector<std::string>>, Arg<"autoPromote", bool>>("record_confirmed", Mode::Sync),
    command<batch_scan, Arg<"filenameStems", std::vector<std::string>>, Arg<"autoPromote", bool>>("batch_scan", Mode::Sync),
    command<confirm_promotion, Arg<"word", std::string>>("confirm_promotion", Mode::Sync),
    command<reject_promotion, Arg<"word", std::string>>("reject_promotion", Mode::Sync),
    command<add_protected, Arg<"word", std::string>>("add_protected", Mode::Sync),
    command<remove_protected, Arg<"word", std::string>>("remove_protected", Mode::Sync),
    command<get_dismissed>("get_dismissed", Mode::Sync),
    command<undismiss, Arg<"word", std::string>>("undismiss", Mode::Sync),
    command<add_manual, Arg<"word", std::string>>("add_manual", Mode::Sync),
    command<remove_filter, Arg<"word", std::string>>("remove_filter", Mode::Sync),
    command<toggle_active, Arg<"word", std::string>>("toggle_active", Mode::Sync),
    command<scan_health, Arg<"path", std::string>>("scan_health", Mode::Sync),
};

}

// The span views the namespace-scope array, so it stays valid for the whole program.
std::span<Command const> command_table()
{
    return COMMANDS;
}

bool handle_invoke(shell::CommandRequest&& request)
{
    // Returns true when a row's name matched the request's command; that row then takes the
    // request and answers through its responder. On false, no row took the request.
    return dispatch(COMMANDS, std::move(request));
}

// The request lives in this parameter, so when no row matches, the untouched request is destroyed
// on return instead of reaching the caller. A caller that must handle an unknown command itself
// needs handle_invoke.
bool handle_invoke_by_value(shell::CommandRequest request)
{
    return handle_invoke(std::move(request));
}

}
