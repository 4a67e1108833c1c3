/*
 * Each command builds the service endpoints from the application's overrides and calls the engine
 * function of the same name. The search and images commands first load the stored API key, and the
 * images command also loads the image limit from the settings; the preview command takes its key
 * from the caller.
 */
#include "tmdb_commands.h"

#include "settings.h"
#include "tmdb_preview.h"

namespace tarnwick::commands {

std::vector<TmdbSearchResult> tmdb_search(shell::App& app, std::string const& query, std::optional<std::string> const& year)
{
    // The key is loaded on every call, so a changed setting applies to the next command.
    std::string api_key = load_tmdb_api_key(app);
    return tarnwick::tmdb_search(endpoints_from_overrides(app.overrides()), std::move(api_key), query, year);
}

TmdbImages tmdb_images(shell::App& app, std::uint64_t movie_id)
{
    std::string api_key = load_tmdb_api_key(app);
    std::uint32_t const image_limit = load_settings(app).tmdb_image_limit;
    return tarnwick::tmdb_images(endpoints_from_overrides(app.overrides()), std::move(api_key), image_limit, movie_id);
}

std::vector<RenamePreview> preview_renames_tmdb(shell::App& app, std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string const& pattern, std::string const& tmdb_api_key)
{
    return tarnwick::preview_renames_tmdb(endpoints_from_overrides(app.overrides()), paths, learned_filters, pattern, tmdb_api_key);
}

}
