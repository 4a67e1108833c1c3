/*
 * Picks the folder the open dialog starts in and the folder a choice leaves for the next dialog.
 */
#include "gtk/dialog_folder.h"

#include <filesystem>

namespace shell::gtk {

std::string folder_of_choice(detail::DialogOptions const& options, std::vector<std::string> const& paths)
{
    if (paths.empty())
        return {};
    if (options.directory)
        return paths.front();
    // A file choice such as /home/u/a.txt leaves /home/u.
    return std::filesystem::path { paths.front() }.parent_path().string();
}

std::string starting_folder(std::string const& remembered, std::string const& home,
    std::function<bool(std::string const&)> const& is_folder)
{
    return !remembered.empty() && is_folder(remembered) ? remembered : home;
}

}
