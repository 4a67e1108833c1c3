// Plugins: named groups of shell commands with a page script, checked against the permission list.
#pragma once

#include <string>

namespace shell {

enum class PluginKind {
    UrlOpener,
    SettingsStore,
    FileDialog,
};

struct Plugin {
    PluginKind kind;
    std::string name;        // "opener", "store", "dialog"
    std::string init_script; // runs in the page before any page script
};

namespace plugins {
// Each with its own defaults and no configuration from the application.
Plugin url_opener();
Plugin settings_store();
Plugin file_dialog();
}

}
