// The answer of preview_renames, written while the previews are made.
#pragma once

#include "support/json_writer.h"

#include <string>
#include <vector>

namespace tarnwick {

// The JSON form of preview_renames(paths, learned_filters, pattern) written with `writer`, each preview as
// a walk over the call's own paths makes it: a call of a million paths never holds all its previews at once,
// and each path is let go once it has been previewed.
[[nodiscard]] json::WrittenJson preview_renames_answer(json::Writer writer, std::vector<std::string> paths,
    std::vector<std::string> learned_filters, std::string pattern);

}
