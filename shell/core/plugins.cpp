/*
 * Builds the three built-in plugins from a kind, a name and a page script; the store has none.
 */
#include "shell/plugin.h"

#include "page_scripts/core.h"

namespace shell::plugins {

Plugin url_opener()
{
    return Plugin { PluginKind::UrlOpener, "opener", detail::URL_OPENER_SCRIPT };
}

Plugin settings_store()
{
    return Plugin { PluginKind::SettingsStore, "store", "" };
}

Plugin file_dialog()
{
    return Plugin { PluginKind::FileDialog, "dialog", detail::FILE_DIALOG_SCRIPT };
}

}
