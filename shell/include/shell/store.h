// The settings-store plugin: persistent JSON key-value stores, one in-memory store per path per process.
#pragma once

#include "base/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Member values go in and out as JSON text.
class Store {
public:
    virtual ~Store() = default;
    // The member's value as compact JSON text, or nothing when the key is absent.
    virtual std::optional<std::string> get(std::string const& key) const = 0;
    // Adds or replaces the member in memory with the value that `json` holds; later gets see it at once.
    // Schedules the automatic save. Fails, changing nothing, when `json` is not one JSON value.
    virtual base::Result<void> set(std::string const& key, std::string_view json) = 0;
    // Writes the whole object to the file, replacing it atomically.
    virtual base::Result<void> save() = 0;
};

}
