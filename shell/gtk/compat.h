// The one place for GTK and WebKitGTK version checks of the window back end.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// webkit_web_view_evaluate_javascript and the 2.40 script-message API are the oldest this back end uses.
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "the window back end needs WebKitGTK 2.40 or newer (webkit2gtk-4.1)"
#endif
