/*
 * Shows one folder chooser at a time and hands its answer to a callback once. Choosing stores the
 * dialog, the callback and the signal connection; a response takes the callback out, closes the
 * dialog and then answers. Closing directly drops the callback unanswered.
 */
#include "gtk/app/FileChooserDialogAdapter.h"

#include "gtk/app/AdwWindowAdapter.h"

namespace vantu::gtkui {

FileChooserDialogAdapter::~FileChooserDialogAdapter() { close(); }

void FileChooserDialogAdapter::choose(platform::Window& parent, const Options& options,
                                      std::function<void(std::optional<std::string>)> done) {
    close();
    auto* window = dynamic_cast<AdwWindowAdapter*>(&parent);
    dialog_ = FileDialog::folderChooser(window ? window->widget() : nullptr, options.title, options.message,
                                        options.acceptLabel, options.startingFolder);
    // Held, so that a dialog the toolkit destroyed first (at quit) is still safe to close.
    g_object_ref(dialog_);
    done_ = std::move(done);
    response_ = SignalConnection(dialog_, "response", G_CALLBACK(responded), this);
    gtk_window_present(GTK_WINDOW(dialog_));
}

void FileChooserDialogAdapter::responded(GtkDialog*, int response, gpointer data) {
    auto* self = static_cast<FileChooserDialogAdapter*>(data);
    // The path stays empty for every response but accept, and is read while the dialog still
    // exists.
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) path = FileDialog::chosenPath(self->dialog_);
    // Moved out first because close() clears done_. Called last, the callback may start another
    // chooser.
    auto done = std::move(self->done_);
    self->close();
    if (done) done(std::move(path));
}

void FileChooserDialogAdapter::close() {
    // Disconnected before the destruction, so tearing the dialog down cannot come back as a
    // response.
    response_.disconnect();
    done_ = nullptr;
    if (!dialog_) return;
    GtkWidget* dialog = dialog_;
    // Cleared before the destroy, so a nested or repeated close() finds nothing to do.
    dialog_ = nullptr;
    gtk_window_destroy(GTK_WINDOW(dialog));
    g_object_unref(dialog);
}

}  // namespace vantu::gtkui
