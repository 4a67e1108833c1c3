// The application context: constant configuration, embedded assets and resolved permissions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct WindowConfig {
    std::string label;
    std::string url;   // an asset path such as "index.html"
    std::string title;
    int width { 800 };
    int height { 600 };
    bool resizable { true };
    bool create_at_start { true };
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string package_name;
    std::vector<WindowConfig> windows;
    std::string dev_url;                      // development builds load the page from here
    std::span<std::uint8_t const> window_icon_rgba; // 32 by 32 RGBA pixels
    int window_icon_size { 32 };
};

// One embedded asset, stored as a brotli stream.
struct Asset {
    std::string_view key;
    std::string_view mime_type;
    std::span<std::uint8_t const> brotli;
    std::size_t decoded_size { 0 };
};

// The asset table with its lookup: the embedded-asset record that the run routine hands over.
struct AssetRecord {
    std::span<Asset const> assets;
    // The asset with this key ("/index.html"), or null.
    Asset const* find(std::string_view key) const;
};

// One granted operation, e.g. "dialog:allow-open" or "opener:allow-open-url" with its URL scopes.
struct Permission {
    std::string identifier;
    std::vector<std::string> allowed_url_patterns;
};

struct Capability {
    std::string identifier;
    std::vector<std::string> window_patterns;
    std::vector<Permission> permissions;
};

struct Context {
    AppConfig config;
    AssetRecord assets;
    std::vector<Capability> capabilities;
};

}
