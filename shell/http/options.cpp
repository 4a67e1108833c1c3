#include "http/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace shell::http {

static constexpr std::string_view LOOPBACK_PREFIX = "127.0.0.1:";

std::string harness_usage(std::vector<std::string> const& override_names)
{
    std::string usage = "usage: tarnwick-harness [--listen 127.0.0.1:PORT]";
    for (std::string const& name : override_names)
        usage += " [--" + name + " VALUE]";
    return usage;
}

base::Result<HarnessOptions> parse_options(int argc, char** argv, std::vector<std::string> const& override_names)
{
    HarnessOptions options;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument { argv[index] };
        if (!argument.starts_with("--"))
            return base::Error::from_text("unexpected argument \"" + std::string { argument } + "\"");
        std::string name { argument.substr(2) };
        std::string value;
        // The value starts after the first "=", so "--api=a=b" gives the name "api" and the value
        // "a=b", and "--api=" gives an empty value.
        if (auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (index + 1 < argc) {
            value = argv[++index];
        } else {
            return base::Error::from_text("--" + name + " needs a value");
        }
        if (name == "listen") {
            // Loopback only: the twin runs the real application without any protection for other hosts.
            std::string_view const port_text = std::string_view { value }.substr(std::min(value.size(), LOOPBACK_PREFIX.size()));
            unsigned port = 0;
            auto const [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
            if (!value.starts_with(LOOPBACK_PREFIX) || port_text.empty() || error != std::errc {}
                || end != port_text.data() + port_text.size() || port > 65535)
                return base::Error::from_text("--listen takes 127.0.0.1:PORT, not \"" + value + "\"");
            options.port = static_cast<std::uint16_t>(port);
            continue;
        }
        if (std::find(override_names.begin(), override_names.end(), name) == override_names.end())
            return base::Error::from_text("unknown option --" + name);
        // A name given twice keeps its last value.
        options.overrides[name] = value;
    }
    return options;
}

}
