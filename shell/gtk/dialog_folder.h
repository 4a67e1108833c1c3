// Where the open dialog starts: the folder last chosen in it during this run, else the home folder.
#pragma once

#include "core/backend.h"

#include <functional>
#include <string>
#include <vector>

namespace shell::gtk {

// The folder a choice leaves for the next dialog: a chosen folder itself, or the folder of the first
// chosen file (the files of one choice share their folder). Empty when it names none.
[[nodiscard]] std::string folder_of_choice(detail::DialogOptions const& options, std::vector<std::string> const& paths);

// The folder the next dialog opens at: `remembered` while `is_folder` still says it is one, else `home`.
[[nodiscard]] std::string starting_folder(std::string const& remembered, std::string const& home,
    std::function<bool(std::string const&)> const& is_folder);

}
