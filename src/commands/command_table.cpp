#include "commands/command_table.h"

#include "commands/crash_consent.h"
#include "commands/diagnostics.h"
#include "commands/lib.h"
#include "commands/settings.h"
#include "naming/folder_scan.h"
#include "naming/health.h"
#include "naming/learning_engine.h"
#include "naming/preview_answer.h"
#include "naming/renamer.h"
#include "shell/known_folders.h"
#include "smart_match/corrections_store.h"
#include "smart_match/smart_match.h"
#include "support/endpoints.h"
#include "tmdb/client.h"
#include "tmdb/preview.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

namespace {

// The corrections database under the local application-data folder, worked out anew at every call.
std::filesystem::path corrections_db()
{
    return corrections_db_path(shell::local_data_folder());
}

// The learned-word file in the user's profile folder, worked out anew at every call.
std::filesystem::path learned_file()
{
    return learned_data_path(shell::profile_folder());
}

// The model is asked unless TWK_DISABLE_OLLAMA is set now; the harness may aim it at a fake server.
SmartMatchResult smart_match_command(shell::App& app, std::string const& stem)
{
    return smart_match_filename(stem,
        { corrections_db(), endpoints_from_overrides(app.overrides()).ollama_base, model_use_from_environment() });
}

// tmdb_search and tmdb_images read the key (and the image limit) from the settings at the moment of use.
Task<std::vector<TmdbSearchResult>> tmdb_search_command(shell::App& app, std::string const& query,
    std::optional<std::string> const& year)
{
    return tmdb_search(endpoints_from_overrides(app.overrides()), load_tmdb_api_key(app), query, year);
}

Task<TmdbImages> tmdb_images_command(shell::App& app, std::uint64_t movie_id)
{
    std::uint32_t const image_limit = load_settings(app).tmdb_image_limit;
    return tmdb_images(endpoints_from_overrides(app.overrides()), load_tmdb_api_key(app), image_limit, movie_id);
}

// The key comes with the call; the application handle reads nothing from the payload and gives the endpoints.
// The command layer keeps `paths` and `learned_filters` until the task ends.
Task<std::vector<RenamePreview>> preview_renames_tmdb_command(shell::App& app, std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string const& pattern, std::string const& tmdb_api_key)
{
    return preview_renames_tmdb(endpoints_from_overrides(app.overrides()), paths, learned_filters, pattern, tmdb_api_key,
        corrections_db());
}

// Applies the stored consent; the record passed is not used.
void update_crash_diagnostics(shell::App& app, AppSettings const&)
{
    apply_crash_consent(app);
}

// `generate_nfo` is read from the settings once per call; `batch` is read and changes nothing.
std::vector<RenameResult> rename_files(shell::App& app, std::vector<RenameJob> const& jobs, bool)
{
    return perform_renames(jobs, load_settings(app).generate_nfo);
}

using CorrectionsDb = Computed<corrections_db>;
using LearnedFile = Computed<learned_file>;

// A command joins the table with its body. Names are compared in row order.
constexpr Command COMMANDS[] = {
    command<rename_files, AppHandle, Arg<"jobs", std::vector<RenameJob>>, Arg<"batch", bool>>("rename_files", Mode::Async),
    command<tmdb_search_command, AppHandle, Arg<"query", std::string>, Arg<"year", std::optional<std::string>>>("tmdb_search",
        Mode::Async),
    command<tmdb_images_command, AppHandle, Arg<"movieId", std::uint64_t>>("tmdb_images", Mode::Async),
    command<scan_folder, Arg<"path", std::string>>("scan_folder", Mode::Sync),
    command<preview_renames_answer, AnswerWriter, Arg<"paths", std::vector<std::string>>, Arg<"learnedFilters", std::vector<std::string>>,
        Arg<"pattern", std::string>>("preview_renames", Mode::Sync),
    command<preview_renames_tmdb_command, AppHandle, Arg<"paths", std::vector<std::string>>,
        Arg<"learnedFilters", std::vector<std::string>>, Arg<"pattern", std::string>, Arg<"tmdbApiKey", std::string>>(
        "preview_renames_tmdb", Mode::Async),
    command<get_settings, AppHandle>("get_settings", Mode::Sync),
    command<save_settings, AppHandle, Arg<"settings", AppSettings>>("save_settings", Mode::Sync),
    command<refresh_media_server, AppHandle>("refresh_media_server", Mode::Async),
    command<test_media_server, Arg<"config", MediaServerConfig>>("test_media_server", Mode::Async),
    command<get_active_filters, LearnedFile>("get_active_filters", Mode::Sync),
    command<get_pending_filters, LearnedFile>("get_pending_filters", Mode::Sync),
    command<all_patterns, LearnedFile>("all_patterns", Mode::Sync),
    command<record_confirmed, LearnedFile, Arg<"tokens", std::vector<std::string>>, Arg<"autoPromote", bool>>(
        "record_confirmed", Mode::Sync),
    command<batch_scan, LearnedFile, Arg<"filenameStems", std::vector<std::string>>, Arg<"autoPromote", bool>>(
        "batch_scan", Mode::Sync),
    command<confirm_promotion, LearnedFile, Arg<"word", std::string>>("confirm_promotion", Mode::Sync),
    command<reject_promotion, LearnedFile, Arg<"word", std::string>>("reject_promotion", Mode::Sync),
    command<add_protected, LearnedFile, Arg<"word", std::string>>("add_protected", Mode::Sync),
    command<remove_protected, LearnedFile, Arg<"word", std::string>>("remove_protected", Mode::Sync),
    command<get_dismissed, LearnedFile>("get_dismissed", Mode::Sync),
    command<undismiss, LearnedFile, Arg<"word", std::string>>("undismiss", Mode::Sync),
    command<add_manual, LearnedFile, Arg<"word", std::string>>("add_manual", Mode::Sync),
    command<remove_filter, LearnedFile, Arg<"word", std::string>>("remove_filter", Mode::Sync),
    command<toggle_active, LearnedFile, Arg<"word", std::string>>("toggle_active", Mode::Sync),
    command<smart_match_command, AppHandle, Arg<"stem", std::string>>("smart_match_filename", Mode::Sync),
    command<save_correction, CorrectionsDb, Arg<"rawStem", std::string>, Arg<"tmdbId", std::uint64_t>>(
        "save_correction", Mode::Sync),
    command<scan_health, Arg<"path", std::string>>("scan_health", Mode::Sync),
    command<update_crash_diagnostics, AppHandle, Arg<"settings", AppSettings>>("update_crash_diagnostics", Mode::Sync),
    command<capture_error, Arg<"message", std::string>>("capture_error", Mode::Sync),
    command<capture_exception, Arg<"message", std::string>, Arg<"context", std::optional<std::string>>>(
        "capture_exception", Mode::Sync),
};

}

std::span<Command const> command_table()
{
    return COMMANDS;
}

bool handle_invoke(shell::CommandRequest&& request)
{
    return dispatch(COMMANDS, std::move(request));
}

}
