// Known folders of the current user, as the platform defines them.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace shell {

// The user's profile folder ($HOME, else the password database).
std::optional<std::filesystem::path> profile_folder();
// The user's local application-data folder ($XDG_DATA_HOME, else ~/.local/share).
std::optional<std::filesystem::path> local_data_folder();
// The application-data folder of an identifier ($XDG_CONFIG_HOME, else ~/.config, then the identifier).
std::optional<std::filesystem::path> app_config_folder(std::string_view identifier);

}
