/*
 * Saves a store file by making sure its folder exists, then replacing the file through the shared
 * replacement with an owner-only mode that ignores the umask.
 */
#include "core/store_file.h"

#include <system_error>

namespace shell::detail {

base::Result<void> replace_store_file(
    std::filesystem::path const& file, std::string_view text, base::files::SystemCalls const& calls)
{
    // Errors are ignored here: a folder that cannot be made makes the replacement fail instead.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    base::files::ReplaceOptions const options {
        .mode = 0600,
        .exact_mode = true,
        .temporary_named_after_target = true,
        .action = "save the store",
    };
    return base::files::replace_file(file.string(), text, options, calls);
}

}
