// Renaming files within their folders, with the NFO files written beside them.
#pragma once

#include "naming/movie_records.h"

#include <vector>

namespace tarnwick {

// Performs one job: renames the file within its folder, never over another file, then writes its NFO file
// when `generate_nfo` is on and the job carries metadata. A job is refused when its new name would hide the
// file (a leading "."), would make it an NFO file, or when its source path may stand for another file: a name
// that is not valid UTF-8 reaches the page with U+FFFD in place of what cannot be read, so a path holding U+FFFD
// is renamed only while no other name of its folder reads as the same text.
[[nodiscard]] RenameResult rename_one(RenameJob const& job, bool generate_nfo);

// Performs the jobs one after another; one result per job, in job order.
[[nodiscard]] std::vector<RenameResult> perform_renames(std::vector<RenameJob> const& jobs, bool generate_nfo);

}
