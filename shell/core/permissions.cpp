/*
 * Decides what a window may do with a plugin operation. An operation is mapped to a permission
 * name, and the capabilities whose window patterns match the window's label are searched for that
 * name. Glob patterns decide both the window match and whether a URL lies in a grant's scope.
 */
#include "core/permissions.h"

#include <algorithm>

namespace shell::detail {

std::string permission_for(std::string_view plugin, std::string_view operation)
{
    std::string permission { plugin };
    permission += ":allow-";
    for (char const c : operation)
        permission += c == '_' ? '-' : c;
    return permission;
}

Grant find_grant(std::span<Capability const> capabilities, std::string_view window_label, std::string_view permission)
{
    Grant grant;
    for (Capability const& capability : capabilities) {
        bool const for_window = std::any_of(capability.window_patterns.begin(), capability.window_patterns.end(),
            [&](std::string const& pattern) { return glob_match(pattern, window_label); });
        if (!for_window)
            continue;
        for (Permission const& entry : capability.permissions) {
            if (entry.identifier != permission)
                continue;
            // Each matching entry in every matching capability adds its URL patterns, so patterns
            // may repeat; an entry without any still sets granted.
            grant.granted = true;
            grant.allowed_url_patterns.insert(grant.allowed_url_patterns.end(),
                entry.allowed_url_patterns.begin(), entry.allowed_url_patterns.end());
        }
    }
    return grant;
}

bool glob_match(std::string_view pattern, std::string_view text)
{
    // Greedy matching with one backtrack point: linear in practice, no recursion.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // After a mismatch, the last star swallows one more text character and matching
            // resumes. For "a*c" against "abxc", c is tried at b, then x, then matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool url_in_scope(std::span<std::string const> patterns, std::string_view url)
{
    return std::any_of(patterns.begin(), patterns.end(),
        [&](std::string const& pattern) { return glob_match(pattern, url); });
}

}
