// The settings-store plugin: persistent JSON key-value stores, one in-memory store per path per process.
#pragma once

#include "shell/result.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace shell {

class Store {
public:
    virtual ~Store() = default;
    // A copy of the member's value, or nothing when the key is absent.
    virtual std::optional<nlohmann::ordered_json> get(std::string const& key) const = 0;
    // Adds or replaces the member in memory; later gets see it at once. Schedules the automatic save.
    virtual void set(std::string const& key, nlohmann::ordered_json value) = 0;
    // Writes the whole object to the file, replacing it atomically.
    virtual Result<void> save() = 0;
};

}
