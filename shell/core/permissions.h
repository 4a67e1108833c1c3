// The permission check of plugin operations against the capabilities of the calling window.
#pragma once

#include "shell/config.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::detail {

// What the capabilities of one window grant for one permission.
struct Grant {
    bool granted { false };
    // The union of the URL scopes of every matching entry; empty means no URL is in scope.
    std::vector<std::string> allowed_url_patterns;
};

// The permission that guards an operation: plugin "dialog", operation "open" gives "dialog:allow-open";
// underscores become hyphens ("reveal_item_in_dir" gives "opener:allow-reveal-item-in-dir").
[[nodiscard]] std::string permission_for(std::string_view plugin, std::string_view operation);

[[nodiscard]] Grant find_grant(std::span<Capability const> capabilities, std::string_view window_label,
    std::string_view permission);

// Whether `text` matches `pattern`, where "*" stands for any run of characters (also none).
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

// Whether a URL lies in one of the scopes.
[[nodiscard]] bool url_in_scope(std::span<std::string const> patterns, std::string_view url);

}
