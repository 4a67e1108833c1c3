// Renaming files within their folders, and the NFO files written beside them.
#pragma once

#include "movie_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// `text` with "&", "<", ">", the double quote and "'" replaced by their XML entities.
[[nodiscard]] std::string escape_xml(std::string_view text);

// Writes the NFO file of the renamed file `new_path` beside it, named after its stem, replacing one that
// exists. The text goes to a temporary file in the same folder first, so a failure leaves no partial file.
// Nothing is written over the renamed file itself, over anything but a regular file, or over a file without
// the owner's write permission. Returns whether the file was written.
[[nodiscard]] bool write_nfo(std::string_view new_path, NfoMeta const& meta);

// Performs one job: renames the file within its folder, never over another file, then writes its NFO file
// when `generate_nfo` is on and the job carries metadata.
[[nodiscard]] RenameResult rename_one(RenameJob const& job, bool generate_nfo);

// Performs the jobs one after another; one result per job, in job order.
[[nodiscard]] std::vector<RenameResult> perform_renames(std::vector<RenameJob> const& jobs, bool generate_nfo);

}
