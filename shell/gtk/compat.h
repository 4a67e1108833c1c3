// The one place for GTK and WebKitGTK version checks of the window back end.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// Script messages with replies and the main-frame test of a response, both of 2.40, are the newest API
// this back end uses.
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "the window back end needs WebKitGTK 2.40 or newer (webkit2gtk-4.1)"
#endif
