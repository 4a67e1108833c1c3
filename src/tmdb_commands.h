// The command layer's TMDB rows: they take the API key and the image limit from the settings and the
// service endpoints from the application's overrides, then run the engine's bodies.
#pragma once

#include "renamer.h"
#include "shell/app.h"
#include "tmdb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::commands {

// tmdb_search: the stored key, then the search.
[[nodiscard]] std::vector<TmdbSearchResult> tmdb_search(shell::App& app, std::string const& query,
    std::optional<std::string> const& year);

// tmdb_images: the stored key and image limit, then the images request.
[[nodiscard]] TmdbImages tmdb_images(shell::App& app, std::uint64_t movie_id);

// preview_renames_tmdb: the key comes with the call; the application gives only the endpoints.
[[nodiscard]] std::vector<RenamePreview> preview_renames_tmdb(shell::App& app, std::vector<std::string> const& paths,
    std::vector<std::string> const& learned_filters, std::string const& pattern, std::string const& tmdb_api_key);

}
