// Plugins: named groups of shell commands with a page script, checked against the permission list.
#pragma once

#include <string>

namespace shell {

namespace detail {
struct PluginCall;
}

// Answers one call of one of a plugin's operations, made by a window that is allowed to make it.
using PluginHandler = void (*)(detail::PluginCall const& call);

struct Plugin {
    std::string name;        // "opener", "store", "dialog"
    std::string init_script; // runs in the page before any page script
    PluginHandler handler;
};

namespace plugins {
// Each with its own defaults and no configuration from the application.
Plugin url_opener();
Plugin settings_store();
Plugin file_dialog();
}

}
