// The native dialogs behind the file-dialog plugin: the open dialog and the message boxes.
#pragma once

#include "core/backend.h"
#include "gtk/compat.h"

#include <functional>
#include <string>

namespace shell::gtk {

// Shows a modal GtkFileChooserDialog over the parent (may be null), opened at `folder`, and answers once
// on the main thread when it closes: nothing on cancel, else the chosen paths. Call on the main thread.
// Without a folder GTK would show its "Recent" view, which is empty here and whose model is queried
// before it exists.
void run_open_dialog(GtkWindow* parent, detail::DialogOptions const& options, std::string const& folder,
    std::function<void(detail::DialogAnswer)> done);

// Shows a modal GtkMessageDialog (OK, or OK and Cancel to confirm) and answers once on the main thread
// whether it was accepted. Call on the main thread.
void run_message_box(GtkWindow* parent, detail::MessageBoxOptions const& options, std::function<void(bool)> done);

}
