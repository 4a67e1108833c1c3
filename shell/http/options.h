// The test twin's command line: where it listens and the service endpoints it hands to the application.
#pragma once

#include "shell/result.h"

#include <cstdint>
#include <map>
#include <string>

namespace shell::http {

struct HarnessOptions {
    std::uint16_t port { 0 }; // 0: the system picks one
    std::map<std::string, std::string> overrides;
};

inline constexpr char const* HARNESS_USAGE = "usage: tarnwick-harness [--listen 127.0.0.1:PORT] [--tmdb-api-base URL] "
                                             "[--tmdb-image-base URL] [--ollama-base URL] [--sentry-dsn DSN]";

// Reads the options, given as "--name value" or "--name=value".
[[nodiscard]] Result<HarnessOptions> parse_options(int argc, char** argv);

}
