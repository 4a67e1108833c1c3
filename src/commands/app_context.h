// The application configuration: the constant context that the build step generates from app.conf.json,
// capabilities/main.json and the built page (see tools/embed_assets.cpp).
#pragma once

#include "shell/config.h"

#include <string>

namespace tarnwick {

// The embedded-asset record: the page's assets as brotli streams, sorted by key for the lookup.
shell::AssetRecord const& embedded_assets();

// The window selector of every granted operation: "main".
std::string window_label_pattern();

// The configuration (product, identifier, version, window, icon), the assets and the resolved permissions.
shell::Context build_context(shell::AssetRecord const& assets);

}
