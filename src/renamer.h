// The preview and rename records, and rename_files with the NFO files it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The metadata of one TMDB movie, as an NFO file is written from it.
struct NfoMeta {
    std::string title;
    std::string year;
    std::string plot;
    double rating { 0 };
    std::uint32_t runtime { 0 };
    std::vector<std::string> genres;
    std::string director;
    std::vector<std::string> cast;
    std::uint64_t tmdb_id { 0 };
    std::optional<std::string> poster_url;

    bool operator==(NfoMeta const&) const = default;
};

// The proposed rename of one file. Without a TMDB match `tmdb_id` and `nfo_meta` are absent and `confidence` is 0.
struct RenamePreview {
    std::string source_path;
    std::string original_name;
    std::string suggested_name;
    std::string clean_query;
    std::optional<std::string> detected_year;
    std::optional<std::uint64_t> tmdb_id;
    std::uint8_t confidence { 0 };
    std::optional<NfoMeta> nfo_meta;

    bool operator==(RenamePreview const&) const = default;
};

// One rename the page asks for: a file and its new name in the same folder.
struct RenameJob {
    std::string source_path;
    std::string target_name;
    std::optional<NfoMeta> nfo_meta;

    bool operator==(RenameJob const&) const = default;
};

// The outcome of one job: on success `new_path` is set, on failure `error`.
struct RenameResult {
    std::string source_path;
    bool success { false };
    std::optional<std::string> error;
    std::optional<std::string> new_path;
    bool nfo_written { false };

    bool operator==(RenameResult const&) const = default;
};

// A copy of `meta` with every text and list of its own.
[[nodiscard]] NfoMeta clone_nfo_meta(NfoMeta const& meta);

}
