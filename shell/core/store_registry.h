// The settings-store plugin's state: one in-memory store per file per process, the automatic save
// and the save of every changed store at exit.
#pragma once

#include "shell/store.h"

#include "base/result.h"

#include <chrono>
#include <memory>
#include <string_view>

namespace shell::detail {

inline constexpr std::chrono::milliseconds STORE_AUTOSAVE_DELAY_MS { 100 };

// Opens the store at `relative_path` inside the application-data folder of `identifier`. The first
// open of a file reads it (missing, unreadable or malformed: empty); later opens give the same store.
[[nodiscard]] base::Result<std::shared_ptr<Store>> open_store(std::string_view identifier, std::string_view relative_path);

// Saves every open store that has changes not yet written. The event loop's end calls it; any other
// exit runs it on its own. Errors are written to standard error, since nobody is left to take them.
void save_open_stores();

}
