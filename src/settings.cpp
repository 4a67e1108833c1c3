/*
 * Maps AppSettings to and from the keys of the settings store at SETTINGS_STORE_PATH.
 * load_settings opens the store and reads each key through a helper that checks the stored JSON
 * type and falls back when it does not match. A store that cannot be opened gives a default
 * AppSettings. save_settings writes every field back, then saves the store and returns that
 * result. The media server passes through its record description in both directions.
 */
#include "settings.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

using StoredValue = std::optional<nlohmann::ordered_json>;

// Only a JSON string replaces the fallback, so a stored number or null keeps the default the
// caller moved in.
std::string text_or(StoredValue const& value, std::string fallback)
{
    if (value && value->is_string())
        return value->get<std::string>();
    return fallback;
}

// Anything but a stored boolean true reads as false, whatever AppSettings starts with.
bool flag_or_false(StoredValue const& value)
{
    return value && value->is_boolean() && value->get<bool>();
}

// A non-negative integer keeps its low 32 bits, and 0 becomes 1. Negative integers, numbers written with
// a fraction or an exponent (which the store parses as floating point) and other types give the default.
std::uint32_t image_limit_or_default(StoredValue const& value)
{
    if (!value || !value->is_number_unsigned())
        return DEFAULT_TMDB_IMAGE_LIMIT;
    // Example: 4294967301 (2^32 + 5) keeps 5, and 4294967296 keeps 0 and so reads as 1.
    auto const low_bits = static_cast<std::uint32_t>(value->get<std::uint64_t>());
    return low_bits == 0 ? 1 : low_bits;
}

// A stored media server that does not read as a MediaServerConfig is none, silently.
std::optional<MediaServerConfig> media_server_or_none(StoredValue const& value)
{
    if (!value || !(value->is_object() || value->is_array()))
        return std::nullopt;
    // The value is converted first because json::read takes a json::Value, not the store's
    // nlohmann value.
    auto converted = json::from_nlohmann(*value);
    if (!converted)
        return std::nullopt;
    auto config = json::read<MediaServerConfig>(*converted);
    if (!config)
        return std::nullopt;
    return std::move(config).value();
}

// The store's form of a described value, through its JSON text so that the record is described once.
template<typename T>
nlohmann::ordered_json stored_form(T const& value)
{
    // The false argument turns exceptions off, so a failed parse gives a discarded value instead
    // of throwing.
    return nlohmann::ordered_json::parse(json::to_json(value), nullptr, false);
}

}

AppSettings load_settings(shell::App& app)
{
    AppSettings settings;
    auto opened = app.store(SETTINGS_STORE_PATH);
    if (!opened)
        return settings;
    auto const& store = *opened.value();
    // Each key is read on its own, so one mistyped value falls back alone and the others still
    // load.
    settings.tmdb_api_key = text_or(store.get("tmdb_api_key"), std::move(settings.tmdb_api_key));
    settings.tmdb_image_limit = image_limit_or_default(store.get("tmdb_image_limit"));
    settings.naming_pattern = text_or(store.get("naming_pattern"), std::move(settings.naming_pattern));
    settings.generate_nfo = flag_or_false(store.get("generate_nfo"));
    settings.media_server = media_server_or_none(store.get("media_server"));
    settings.color_mode = text_or(store.get("color_mode"), std::move(settings.color_mode));
    settings.crash_diagnostics_enabled = flag_or_false(store.get("crash_diagnostics_enabled"));
    return settings;
}

std::string load_tmdb_api_key(shell::App& app)
{
    return load_settings(app).tmdb_api_key;
}

json::ReadResult<AppSettings> deserialize_app_settings(json::Value const& value)
{
    return json::read<AppSettings>(value);
}

AppSettings get_settings(shell::App& app)
{
    return load_settings(app);
}

shell::Result<void> save_settings(shell::App& app, AppSettings const& settings)
{
    auto opened = app.store(SETTINGS_STORE_PATH);
    if (!opened)
        return shell::Error { opened.error() };
    auto& store = *opened.value();
    store.set("tmdb_api_key", settings.tmdb_api_key);
    // A zero limit is written as 1, the value load_settings would make of it, so a reload gives
    // the same number.
    store.set("tmdb_image_limit", settings.tmdb_image_limit == 0 ? std::uint32_t { 1 } : settings.tmdb_image_limit);
    store.set("naming_pattern", settings.naming_pattern);
    store.set("generate_nfo", settings.generate_nfo);
    // No media server is written as JSON null, which media_server_or_none reads back as none.
    store.set("media_server", settings.media_server ? stored_form(*settings.media_server) : nlohmann::ordered_json {});
    store.set("color_mode", settings.color_mode);
    store.set("crash_diagnostics_enabled", settings.crash_diagnostics_enabled);
    return store.save();
}

// Fails with MEDIA_SERVER_DISABLED for any config, without reading it.
shell::Result<void> test_media_server(MediaServerConfig const&)
{
    return shell::Error { MEDIA_SERVER_DISABLED };
}

void refresh_media_server(shell::App&)
{
}

}
