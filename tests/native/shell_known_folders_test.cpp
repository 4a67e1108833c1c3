// Known folders on Linux: the XDG variables when they hold absolute paths, else the profile's defaults.
#include "shell/known_folders.h"
#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using std::filesystem::path;
using tarnwick::testing::ScopedVariable;

TEST(KnownFolders, FollowTheXdgVariablesAndFallBackToTheProfile)
{
    // Each row gives HOME and the two XDG variables, with std::nullopt for the rows named unset,
    // then the expected folders; in "XDG relative" the values cfg and data are not absolute, so
    // both fall back to /home/u/.local/share and /home/u/.config/org.example.app.
    struct Row {
        char const* name;
        std::optional<std::string> home;
        std::optional<std::string> config;
        std::optional<std::string> data;
        path profile;
        path local_data;
        path app_config;
    };
    std::vector<Row> const rows {
        { "all set", "/home/u", "/cfg", "/data", "/home/u", "/data", "/cfg/org.example.app" },
        { "XDG unset", "/home/u", std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share", "/home/u/.config/org.example.app" },
        { "XDG empty", "/home/u", "", "", "/home/u", "/home/u/.local/share", "/home/u/.config/org.example.app" },
        { "XDG relative", "/home/u", "cfg", "data", "/home/u", "/home/u/.local/share", "/home/u/.config/org.example.app" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // The three guards are declared in the loop body, so each lives for one row only and the
        // next row starts from its own values.
        ScopedVariable const home { "HOME", row.home };
        ScopedVariable const config { "XDG_CONFIG_HOME", row.config };
        ScopedVariable const data { "XDG_DATA_HOME", row.data };
        EXPECT_EQ(shell::profile_folder(), row.profile);
        EXPECT_EQ(shell::local_data_folder(), row.local_data);
        EXPECT_EQ(shell::app_config_folder("org.example.app"), row.app_config);
    }
}

TEST(KnownFolders, WithoutHomeTheProfileComesFromThePasswordDatabase)
{
    // With HOME and XDG_CONFIG_HOME both held at nullopt, the test checks only that the profile is
    // absolute and that the config folder is built as profile/.config/identifier.
    ScopedVariable const home { "HOME", std::nullopt };
    ScopedVariable const config { "XDG_CONFIG_HOME", std::nullopt };
    auto const profile = shell::profile_folder();
    // Every account that can run the tests has a password-database entry with a home folder.
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->is_absolute());
    EXPECT_EQ(shell::app_config_folder("org.example.app"), *profile / ".config" / "org.example.app");
}

}
