// The native dialogs behind the file-dialog plugin: the open dialog and the message boxes.
#pragma once

#include "core/backend.h"
#include "gtk/compat.h"

#include <functional>

namespace shell::gtk {

// Shows a modal GtkFileChooserDialog over the parent (may be null) and answers once on the main thread
// when it closes: nothing on cancel, else the chosen paths. Call on the main thread.
void run_open_dialog(GtkWindow* parent, detail::DialogOptions const& options, std::function<void(detail::DialogAnswer)> done);

// Shows a modal GtkMessageDialog (OK, or OK and Cancel to confirm) and answers once on the main thread
// whether it was accepted. Call on the main thread.
void run_message_box(GtkWindow* parent, detail::MessageBoxOptions const& options, std::function<void(bool)> done);

}
