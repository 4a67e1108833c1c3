// The settings record, its store file "settings.json", and the settings and media-server commands.
#pragma once

#include "shell/app.h"
#include "support/record.h"

#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

inline constexpr char SETTINGS_STORE_PATH[] = "settings.json";

inline constexpr std::uint32_t DEFAULT_TMDB_IMAGE_LIMIT = 40;
inline constexpr char DEFAULT_NAMING_PATTERN[] = "{title} ({year})";
inline constexpr char DEFAULT_COLOR_MODE[] = "dark";

inline constexpr char MEDIA_SERVER_DISABLED[] = "Media server connection is temporarily disabled.";

enum class ServerType {
    Plex,
    Jellyfin,
    Emby,
    Kodi,
};

// A media-server connection the settings can describe; the system never connects to it.
struct MediaServerConfig {
    ServerType server_type { ServerType::Plex };
    std::string url;
    std::string token;

    bool operator==(MediaServerConfig const&) const = default;
};

// The user's settings. The member defaults are the values `load_settings` gives a missing or mistyped member.
struct AppSettings {
    std::string tmdb_api_key;
    std::uint32_t tmdb_image_limit { DEFAULT_TMDB_IMAGE_LIMIT };
    std::string naming_pattern { DEFAULT_NAMING_PATTERN };
    bool generate_nfo { false };
    std::optional<MediaServerConfig> media_server;
    std::string color_mode { DEFAULT_COLOR_MODE };
    bool crash_diagnostics_enabled { false };

    bool operator==(AppSettings const&) const = default;
};

constexpr auto describe(json::Tag<ServerType>)
{
    return json::enumeration<ServerType>("ServerType", {
        { "plex", ServerType::Plex },
        { "jellyfin", ServerType::Jellyfin },
        { "emby", ServerType::Emby },
        { "kodi", ServerType::Kodi },
    });
}

constexpr auto describe(json::Tag<MediaServerConfig>)
{
    return json::record("MediaServerConfig",
        json::field("server_type", &MediaServerConfig::server_type),
        json::field("url", &MediaServerConfig::url),
        json::field("token", &MediaServerConfig::token));
}

constexpr auto describe(json::Tag<AppSettings>)
{
    return json::record("AppSettings",
        json::field("tmdb_api_key", &AppSettings::tmdb_api_key),
        json::field("tmdb_image_limit", &AppSettings::tmdb_image_limit),
        json::field("naming_pattern", &AppSettings::naming_pattern),
        json::field("generate_nfo", &AppSettings::generate_nfo),
        json::field("media_server", &AppSettings::media_server),
        json::field("color_mode", &AppSettings::color_mode),
        json::field("crash_diagnostics_enabled", &AppSettings::crash_diagnostics_enabled));
}

// The settings as stored, read by their description: each missing or mistyped member gives its default. A stored
// `tmdb_image_limit` that is a non-negative integer keeps its low 32 bits, and 0 becomes 1. Never fails and
// never writes. Crash reports are scrubbed of the record's secrets from then on.
[[nodiscard]] AppSettings load_settings(shell::App& app);

// The stored TMDB API key; empty when there is none.
[[nodiscard]] std::string load_tmdb_api_key(shell::App& app);

// The command get_settings.
[[nodiscard]] AppSettings get_settings(shell::App& app);

// The command save_settings: stores every member in field order (an image limit of 0 as 1) and saves the store.
// Fails with the store's error text. Crash reports are scrubbed of the record's secrets before the store holds them.
[[nodiscard]] base::Result<void> save_settings(shell::App& app, AppSettings const& settings);

// The command test_media_server: never connects; always fails with MEDIA_SERVER_DISABLED.
[[nodiscard]] base::Result<void> test_media_server(MediaServerConfig const& config);

// The command refresh_media_server: does nothing.
void refresh_media_server(shell::App& app);

}
