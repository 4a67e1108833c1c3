#include "http/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace shell::http {

static constexpr std::array<std::string_view, 4> OVERRIDE_NAMES { "tmdb-api-base", "tmdb-image-base", "ollama-base", "sentry-dsn" };
static constexpr std::string_view LOOPBACK_PREFIX = "127.0.0.1:";

Result<HarnessOptions> parse_options(int argc, char** argv)
{
    HarnessOptions options;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument { argv[index] };
        if (!argument.starts_with("--"))
            return Error { "unexpected argument \"" + std::string { argument } + "\"" };
        std::string name { argument.substr(2) };
        std::string value;
        if (auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (index + 1 < argc) {
            value = argv[++index];
        } else {
            return Error { "--" + name + " needs a value" };
        }
        if (name == "listen") {
            // Loopback only: the twin runs the real application without any protection for other hosts.
            std::string_view const port_text = std::string_view { value }.substr(std::min(value.size(), LOOPBACK_PREFIX.size()));
            unsigned port = 0;
            auto const [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
            if (!value.starts_with(LOOPBACK_PREFIX) || port_text.empty() || error != std::errc {}
                || end != port_text.data() + port_text.size() || port > 65535)
                return Error { "--listen takes 127.0.0.1:PORT, not \"" + value + "\"" };
            options.port = static_cast<std::uint16_t>(port);
            continue;
        }
        bool known = false;
        for (auto const known_name : OVERRIDE_NAMES)
            known = known || name == known_name;
        if (!known)
            return Error { "unknown option --" + name };
        options.overrides[name] = value;
    }
    return options;
}

}
