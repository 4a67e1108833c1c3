// MIME types of the embedded assets, by file extension: the build step (tools/embed_assets.cpp) records
// each asset's type in the asset table, which the shell serves as it is.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace shell::detail {

inline constexpr std::string_view DEFAULT_MIME_TYPE = "application/octet-stream";

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 20> MIME_TYPES { {
    { "html", "text/html" },
    { "htm", "text/html" },
    { "js", "text/javascript" },
    { "mjs", "text/javascript" },
    { "css", "text/css" },
    { "json", "application/json" },
    { "map", "application/json" },
    { "webmanifest", "application/manifest+json" },
    { "svg", "image/svg+xml" },
    { "png", "image/png" },
    { "jpg", "image/jpeg" },
    { "jpeg", "image/jpeg" },
    { "gif", "image/gif" },
    { "webp", "image/webp" },
    { "ico", "image/vnd.microsoft.icon" },
    { "woff", "font/woff" },
    { "woff2", "font/woff2" },
    { "ttf", "font/ttf" },
    { "txt", "text/plain" },
    { "wasm", "application/wasm" },
} };

// The MIME type for an asset path ("/assets/index.js" gives "text/javascript"); extensions compare
// case-insensitively; an unknown or missing extension gives DEFAULT_MIME_TYPE.
constexpr std::string_view mime_type_for(std::string_view path)
{
    std::size_t const slash = path.rfind('/');
    std::string_view const name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return DEFAULT_MIME_TYPE;
    std::string_view const extension = name.substr(dot + 1);
    for (auto const& [known, type] : MIME_TYPES) {
        if (known.size() != extension.size())
            continue;
        bool same = true;
        for (std::size_t index = 0; index < known.size(); ++index) {
            char c = extension[index];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = same && c == known[index];
        }
        if (same)
            return type;
    }
    return DEFAULT_MIME_TYPE;
}

}
