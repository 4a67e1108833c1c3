// Serving the embedded assets: lookup by request path and brotli decoding.
#pragma once

#include "shell/config.h"

#include <optional>
#include <string>
#include <string_view>

namespace shell::detail {

// The decoded bytes of an asset, or nothing when its stream is corrupt or has another size than recorded.
[[nodiscard]] std::optional<std::string> decode_asset(Asset const& asset);

// The asset key for a request path: "/" and "" name "/index.html"; a query or fragment is ignored.
[[nodiscard]] std::string asset_key_for(std::string_view request_path);

}
