// The app's own URI scheme: serves the embedded assets to the web view.
#pragma once

#include "core/backend.h"
#include "gtk/compat.h"

namespace shell::gtk {

inline constexpr char const* APP_SCHEME = "tarnwick";
inline constexpr char const* APP_ORIGIN = "tarnwick://localhost";

// Registers APP_SCHEME on the context as a secure, CORS-enabled scheme (so module scripts load) whose
// requests the host answers with its decompressed assets. The host must outlive the context.
void register_asset_scheme(WebKitWebContext* context, detail::BackendHost& host);

}
