// The test twin's command line: where it listens and the values it hands to the application.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace shell::http {

struct HarnessOptions {
    std::uint16_t port { 0 }; // 0: the system picks one
    std::map<std::string, std::string> overrides;
};

// "usage: tarnwick-harness [--listen 127.0.0.1:PORT] [--NAME VALUE]…" for the names the application takes.
[[nodiscard]] std::string harness_usage(std::vector<std::string> const& override_names);

// Reads the options, given as "--name value" or "--name=value": --listen and the names the application
// takes (`override_names`), which go into `overrides`.
[[nodiscard]] base::Result<HarnessOptions> parse_options(int argc, char** argv, std::vector<std::string> const& override_names);

}
