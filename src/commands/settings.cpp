#include "commands/settings.h"

#include "crash_report/client.h"
#include "support/text.h"

#include <string_view>

namespace tarnwick {

namespace {

constexpr char IMAGE_LIMIT_KEY[] = "tmdb_image_limit";

// A non-negative integer keeps its low 32 bits, and 0 becomes 1. Negative integers, numbers written with a
// fraction or an exponent and other types give the default.
std::uint32_t image_limit_or_default(json::Value const* value)
{
    if (!value || value->kind() != json::Value::Kind::Unsigned)
        return DEFAULT_TMDB_IMAGE_LIMIT;
    auto const low_bits = static_cast<std::uint32_t>(value->as_unsigned());
    return low_bits == 0 ? 1 : low_bits;
}

// The password of an address "scheme://user:password@host…": between the first ":" after "://" and the
// last "@". Read loosely, so that a password with a "/", "?" or "#" left in it is found whole.
std::string_view address_password(std::string_view url)
{
    std::size_t const scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return {};
    std::string_view const rest = url.substr(scheme_end + 3);
    std::size_t const at = rest.rfind('@');
    if (at == std::string_view::npos)
        return {};
    std::string_view const user_information = rest.substr(0, at);
    std::size_t const colon = user_information.find(':');
    return colon == std::string_view::npos ? std::string_view {} : user_information.substr(colon + 1);
}

// Every settings record passes here on its way into the store or out of it, so crash reports are scrubbed
// of its secrets, current and earlier ones, before the store holds them: the TMDB key and the media-server
// token, each as given and trimmed, and the media-server address's password.
void note_secrets(AppSettings const& settings)
{
    crash_report::add_secret(settings.tmdb_api_key);
    crash_report::add_secret(std::string(text::trim(settings.tmdb_api_key)));
    if (settings.media_server) {
        crash_report::add_secret(settings.media_server->token);
        crash_report::add_secret(std::string(text::trim(settings.media_server->token)));
        crash_report::add_secret(std::string(address_password(settings.media_server->url)));
    }
}

}

AppSettings load_settings(shell::App& app)
{
    auto opened = app.store(SETTINGS_STORE_PATH);
    if (!opened)
        return {};
    auto const& store = *opened.value();
    json::Object members;
    for (auto const name : json::field_names<AppSettings>()) {
        auto const text = store.get(std::string(name));
        if (!text)
            continue;
        if (auto value = json::parse(*text))
            members.push_back(json::Member { std::string(name), std::move(value).value() });
    }
    json::Value const stored { std::move(members) };
    auto settings = json::read_lenient<AppSettings>(stored);
    settings.tmdb_image_limit = image_limit_or_default(stored.find(IMAGE_LIMIT_KEY));
    note_secrets(settings);
    return settings;
}

std::string load_tmdb_api_key(shell::App& app)
{
    return load_settings(app).tmdb_api_key;
}

AppSettings get_settings(shell::App& app)
{
    return load_settings(app);
}

base::Result<void> save_settings(shell::App& app, AppSettings const& settings)
{
    auto opened = app.store(SETTINGS_STORE_PATH);
    if (!opened)
        return std::move(opened).take_error();
    auto& store = *opened.value();
    note_secrets(settings);
    AppSettings stored = settings;
    if (stored.tmdb_image_limit == 0)
        stored.tmdb_image_limit = 1;
    std::optional<std::string> failure;
    json::write_members(stored, [&](std::string_view name, std::string const& value) {
        if (auto set = store.set(std::string(name), value); !set && !failure)
            failure = set.error();
    });
    if (failure)
        return base::Result<void>::failure(std::move(*failure));
    if (auto saved = store.save(); !saved)
        return std::move(saved).take_error();
    return {};
}

base::Result<void> test_media_server(MediaServerConfig const&)
{
    return base::Result<void>::failure(MEDIA_SERVER_DISABLED);
}

void refresh_media_server(shell::App&)
{
}

}
