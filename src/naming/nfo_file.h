// NFO files: the small XML movie record written beside a renamed video for media-centre software.
#pragma once

#include "naming/movie_records.h"

#include <string>
#include <string_view>

namespace tarnwick {

// What an NFO file's name ends in: the stem of its video, then this.
inline constexpr std::string_view NFO_SUFFIX = ".nfo";

// `text` with "&", "<", ">", the double quote and "'" replaced by their XML entities.
[[nodiscard]] std::string escape_xml(std::string_view text);

// Writes the NFO file of the renamed file `new_path` beside it, named after its stem, replacing one that
// exists. The text goes to a temporary file in the same folder first, so a failure leaves no partial file.
// The texts lose every character XML 1.0 does not allow. Only an NFO file is replaced: a regular file of at most
// four mebibytes that reads as XML text, is not the renamed file itself and that this process may write (root:
// that its owner may write). Returns whether the file was written.
[[nodiscard]] bool write_nfo(std::string_view new_path, NfoMeta const& meta);

}
