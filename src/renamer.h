// The preview and rename records, and rename_files with the NFO files it writes.
#pragma once

#include "shell/app.h"
#include "support/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

constexpr auto describe(json::Tag<NfoMeta>)
{
    return json::record("NfoMeta",
        json::field("title", &NfoMeta::title),
        json::field("year", &NfoMeta::year),
        json::field("plot", &NfoMeta::plot),
        json::field("rating", &NfoMeta::rating),
        json::field("runtime", &NfoMeta::runtime),
        json::field("genres", &NfoMeta::genres),
        json::field("director", &NfoMeta::director),
        json::field("cast", &NfoMeta::cast),
        json::field("tmdb_id", &NfoMeta::tmdb_id),
        json::field("poster_url", &NfoMeta::poster_url));
}

constexpr auto describe(json::Tag<RenamePreview>)
{
    return json::record("RenamePreview",
        json::field("source_path", &RenamePreview::source_path),
        json::field("original_name", &RenamePreview::original_name),
        json::field("suggested_name", &RenamePreview::suggested_name),
        json::field("clean_query", &RenamePreview::clean_query),
        json::field("detected_year", &RenamePreview::detected_year),
        json::field("tmdb_id", &RenamePreview::tmdb_id),
        json::field("confidence", &RenamePreview::confidence),
        json::field("nfo_meta", &RenamePreview::nfo_meta));
}

constexpr auto describe(json::Tag<RenameJob>)
{
    return json::record("RenameJob",
        json::field("source_path", &RenameJob::source_path),
        json::field("target_name", &RenameJob::target_name),
        json::field("nfo_meta", &RenameJob::nfo_meta));
}

constexpr auto describe(json::Tag<RenameResult>)
{
    return json::record("RenameResult",
        json::field("source_path", &RenameResult::source_path),
        json::field("success", &RenameResult::success),
        json::field("error", &RenameResult::error),
        json::field("new_path", &RenameResult::new_path),
        json::field("nfo_written", &RenameResult::nfo_written));
}

// A copy of `meta` with every text and list of its own.
[[nodiscard]] NfoMeta clone_nfo_meta(NfoMeta const& meta);

// `text` with "&", "<", ">", the double quote and "'" replaced by their XML entities.
[[nodiscard]] std::string escape_xml(std::string_view text);

// Writes the NFO file of the renamed file `new_path` beside it, named after its stem, replacing one that
// exists. The text goes to a temporary file in the same folder first, so a failure leaves no partial file.
// Returns whether the file was written.
[[nodiscard]] bool write_nfo(std::string_view new_path, NfoMeta const& meta);

// Performs one job: renames the file within its folder, never over another file, then writes its NFO file
// when `generate_nfo` is on and the job carries metadata.
[[nodiscard]] RenameResult rename_one(RenameJob const& job, bool generate_nfo);

// Performs the jobs one after another; one result per job, in job order.
[[nodiscard]] std::vector<RenameResult> perform_renames(std::vector<RenameJob> const& jobs, bool generate_nfo);

// The command rename_files: reads `generate_nfo` from the settings once, then performs the jobs.
// `batch` is read with the other argument and changes nothing.
[[nodiscard]] std::vector<RenameResult> rename_files(shell::App& app, std::vector<RenameJob> const& jobs, bool batch);

}
