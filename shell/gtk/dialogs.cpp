/*
 * Shows GTK 3 file-chooser and message dialogs whose answers reach a callback exactly once.
 * connect_response stores the callback and a cancel answer in a PendingAnswer owned by the
 * response handler. Each response handler works out the answer, hands it over and destroys the
 * dialog. When the handler is released, the cancel answer goes to a callback that has not yet run.
 */
#include "gtk/dialogs.h"

#include <glib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shell::gtk {

namespace {

// Owns a dialog's answer callback. The callback runs exactly once: with the dialog's response, or
// with the cancel answer when the dialog is destroyed without one (its parent closed).
template<typename Answer>
struct PendingAnswer {
    std::function<void(Answer)> done;
    Answer cancel_answer;

    void answer(Answer value)
    {
        // Swapping the callback for null before calling it turns later answers into no-ops, so the
        // release after a response does not answer a second time.
        if (auto callback = std::exchange(done, nullptr))
            callback(std::move(value));
    }

    static void release(gpointer data, GClosure*)
    {
        // Takes ownership here, so the pending answer is deleted once the cancel answer has been
        // given.
        std::unique_ptr<PendingAnswer> pending { static_cast<PendingAnswer*>(data) };
        pending->answer(std::move(pending->cancel_answer));
    }
};

template<typename Answer>
void connect_response(GtkWidget* dialog, GCallback on_response, std::function<void(Answer)> done, Answer cancel_answer)
{
    // Every way of closing the dialog (buttons, Escape, the window manager) ends in one response.
    g_signal_connect_data(dialog, "response", on_response,
        new PendingAnswer<Answer> { std::move(done), std::move(cancel_answer) }, PendingAnswer<Answer>::release, GConnectFlags {});
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser)
{
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = files; item != nullptr; item = item->next)
        paths.emplace_back(static_cast<char const*>(item->data));
    g_slist_free_full(files, g_free);
    return paths;
}

void on_open_response(GtkDialog* dialog, gint response, gpointer user_data)
{
    auto& pending = *static_cast<PendingAnswer<detail::DialogAnswer>*>(user_data);
    detail::DialogAnswer answer;
    // Any response other than accept, and an accept with no files, leaves the empty optional, the
    // same answer as cancel.
    if (response == GTK_RESPONSE_ACCEPT) {
        std::vector<std::string> paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
        if (!paths.empty())
            answer = std::move(paths);
    }
    pending.answer(std::move(answer));
    // Once the dialog is gone, the handler's release finds the callback already spent.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer user_data)
{
    // Only OK accepts; Cancel, Escape and closing the window all give false.
    static_cast<PendingAnswer<bool>*>(user_data)->answer(response == GTK_RESPONSE_OK);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}

void run_open_dialog(GtkWindow* parent, detail::DialogOptions const& options, std::string const& folder,
    std::function<void(detail::DialogAnswer)> done)
{
    GtkFileChooserAction const action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(options.directory ? "Select Folder" : "Open File", parent, action,
        "_Cancel", GTK_RESPONSE_CANCEL, options.directory ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The explicit template argument lets std::nullopt become the cancel DialogAnswer.
    connect_response<detail::DialogAnswer>(dialog, G_CALLBACK(on_open_response), std::move(done), std::nullopt);
    gtk_widget_show(dialog);
}

void run_message_box(GtkWindow* parent, detail::MessageBoxOptions const& options, std::function<void(bool)> done)
{
    // DESTROY_WITH_PARENT can destroy the box without a response, and the callback then gets the
    // cancel answer false.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        options.confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, options.confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
        "%s", options.text.c_str());
    connect_response<bool>(dialog, G_CALLBACK(on_message_response), std::move(done), false);
    gtk_widget_show(dialog);
}

}
