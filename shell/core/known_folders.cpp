/*
 * Resolves the user's profile, data and configuration folders on a POSIX system. The data and
 * configuration folders first look at their XDG variable, taken only when absolute, then fall back
 * to a path under the profile folder. The profile folder comes from HOME, or else from the
 * password database entry of the current user. When no source gives a path, the result is empty.
 */
#include "shell/known_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace shell {

// An environment variable that holds an absolute path; empty and relative values count as unset,
// as the XDG base-directory rules say.
static std::optional<std::filesystem::path> absolute_from_environment(char const* name)
{
    char const* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::filesystem::path path { value };
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> profile_folder()
{
    if (char const* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path { home };
    // getpwuid_r writes into a caller's buffer; sysconf may give no suggestion (-1), and then
    // 16384 bytes are used. A call that errs or finds no entry gives nothing.
    long const suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr || *found->pw_dir == '\0')
        return std::nullopt;
    return std::filesystem::path { found->pw_dir };
}

std::optional<std::filesystem::path> local_data_folder()
{
    if (auto folder = absolute_from_environment("XDG_DATA_HOME"))
        return folder;
    // With XDG_DATA_HOME unset and HOME=/home/a, the result is /home/a/.local/share.
    if (auto profile = profile_folder())
        return *profile / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> app_config_folder(std::string_view identifier)
{
    if (auto folder = absolute_from_environment("XDG_CONFIG_HOME"))
        return *folder / identifier;
    if (auto profile = profile_folder())
        return *profile / ".config" / identifier;
    return std::nullopt;
}

}
