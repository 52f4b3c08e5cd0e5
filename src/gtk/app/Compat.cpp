/*
 * Gives the application one set of functions over differing toolkit releases, chosen when
 * compiling, and over X11 and Wayland, told apart when running. An alert dialog goes from `create`
 * through the setters to `present`, which lists it so that `shown` and `parent` can find it until
 * it is answered, closed or destroyed. File dialogs are asynchronous: `save` and `open` return at
 * once and later pass their answer to `done`. The clipboard may have to wait on Wayland until a
 * window has the focus. The lists and waiting content are process-wide statics, so calls belong on
 * the GTK thread.
 */
#include "gtk/app/Compat.h"

#include <algorithm>

#include "common/DialogLabels.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

namespace vantu::gtkui {

// Tests the libadwaita headers being compiled against, so a build holds one family of dialogs or
// the other. The about dialog relies on it too, because its dialog form arrived in the same
// release.
#define VANTU_HAS_ALERT_DIALOG ADW_CHECK_VERSION(1, 5, 0)

// Either call loads a whole sheet, so what the provider held before is replaced and not added to.
void loadStyleSheet(GtkCssProvider* provider, const std::string& css) {
#if GTK_CHECK_VERSION(4, 12, 0)
    gtk_css_provider_load_from_string(provider, css.c_str());
#else
    // A length of -1 means the text runs to its terminating null.
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
#endif
}

namespace AlertDialog {
namespace {

// The dialogs presented and not yet gone, with the window each was presented for: a dialog too
// large for its window is shown apart from it, so neither the toolkit's list of windows nor the
// window's own dialog tells reliably what is on screen and for whom.
struct Presented {
    // Neither pointer holds a reference. The weak notifications below remove the entry or clear
    // `parent` as the object goes.
    GtkWidget* dialog;
    GtkWindow* parent;
};

// Entries stand in order of presentation, oldest first, and `shown` passes that order on.
std::vector<Presented>& presented() {
    static std::vector<Presented> list;
    return list;
}

// Runs when a dialog is destroyed without having gone through `drop`. GLib has used up the weak
// reference by then, so only the entry is left to remove.
void forget(gpointer, GObject* gone) {
    std::erase_if(presented(), [gone](const Presented& p) { return G_OBJECT(p.dialog) == gone; });
}

// Several dialogs may share one window, so the whole list is searched. The entries themselves
// stay, because a dialog can outlive its parent.
void forgetParent(gpointer, GObject* gone) {
    for (auto& p : presented())
        if (G_OBJECT(p.parent) == gone) p.parent = nullptr;
}

// Each entry takes its own weak reference on the parent: two dialogs over one window make two, and
// `drop` gives back one per entry.
void remember(GtkWidget* dialog, GtkWindow* parent) {
    g_object_weak_ref(G_OBJECT(dialog), forget, nullptr);
    if (parent) g_object_weak_ref(G_OBJECT(parent), forgetParent, nullptr);
    presented().push_back({dialog, parent});
}

// Undoes `remember`. A dialog that is not listed has no effect here, which lets the response, the
// closing and `close` each call this for the same dialog.
void drop(GtkWidget* dialog) {
    auto& list = presented();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->dialog == dialog) {
            // Function and data must match those given in `remember`, or GLib finds no such
            // reference. A parent that went first is already null here, and its weak reference
            // went with it.
            g_object_weak_unref(G_OBJECT(dialog), forget, nullptr);
            if (it->parent) g_object_weak_unref(G_OBJECT(it->parent), forgetParent, nullptr);
            list.erase(it);
            // Erasing has invalidated the iterator, so the loop must not go on.
            return;
        }
}

// A dialog that has answered is over, though it may stay on screen a moment longer as it leaves:
// a later look must find the dialog that came after it, not this one.
void dropOnResponse(GtkWidget* dialog) {
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkWidget* answered, const char*, gpointer) { drop(answered); }), nullptr);
}

}  // namespace

namespace {

// Searches the whole subtree depth first and does not stop at a match, since one response can have
// more than one button.
void buttonsLabelled(GtkWidget* widget, const char* label, std::vector<GtkWidget*>& found) {
    if (GTK_IS_BUTTON(widget) && text(gtk_button_get_label(GTK_BUTTON(widget))) == label) found.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        buttonsLabelled(child, label, found);
}

}  // namespace

// `label` is the text on the button, not the response's id. If no button carries it, the focus
// stays where the dialog put it.
void focusResponseOnMap(GtkWidget* dialog, const std::string& label) {
    // The label travels with the dialog and dies with it.
    g_object_set_data_full(G_OBJECT(dialog), "vantu-default-label", g_strdup(label.c_str()), g_free);
    // The dialog keeps a row and a column of its buttons and shows the column when it finds itself
    // narrow, handing the focus to the column's first button. Whichever copy of the default's
    // button comes on screen takes the focus, so the answer that keeps things holds it.
    g_signal_connect_after(
        dialog, "map", G_CALLBACK(+[](GtkWidget* mapped, gpointer) {
            const char* wanted = static_cast<const char*>(g_object_get_data(G_OBJECT(mapped), "vantu-default-label"));
            if (!wanted) return;
            std::vector<GtkWidget*> buttons;
            buttonsLabelled(mapped, wanted, buttons);
            for (GtkWidget* button : buttons) {
                // A dialog can map more than once, so a mark on the button keeps a second handler
                // from being connected to it.
                if (!g_object_get_data(G_OBJECT(button), "vantu-default-watch")) {
                    g_object_set_data(G_OBJECT(button), "vantu-default-watch", button);
                    g_signal_connect(button, "map",
                                     G_CALLBACK(+[](GtkWidget* shown, gpointer) { gtk_widget_grab_focus(shown); }),
                                     nullptr);
                }
                // A button that is already on screen has had its `map`, so it is focused here. A
                // hidden copy waits for its own.
                if (gtk_widget_get_mapped(button)) gtk_widget_grab_focus(button);
            }
        }),
        nullptr);
}

// The child is kept as a bare pointer, so it must live for as long as the dialog can map, as a
// widget inside the dialog does. The handler may cast to `AdwDialog`, so the dialog should be one
// made by `create`.
void focusChildOnMap(GtkWidget* dialog, GtkWidget* child) {
    // The dialog hands its default button the focus as it maps; the field takes it after.
    g_object_set_data(G_OBJECT(dialog), "vantu-focus-child", child);
    g_signal_connect_after(dialog, "map", G_CALLBACK(+[](GtkWidget* mapped, gpointer) {
                               auto* target =
                                   static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(mapped), "vantu-focus-child"));
                               if (!target) return;
#if VANTU_HAS_ALERT_DIALOG
                               // A dialog inside its window keeps a focus of its own, which it restores when shown.
                               adw_dialog_set_focus(ADW_DIALOG(mapped), target);
#endif
                               if (gtk_widget_get_mapped(target)) gtk_widget_grab_focus(target);
                           }),
                           nullptr);
}

// Null can mean that the dialog was presented without a window, that its window has gone since, or
// that the dialog is not listed because it was not presented or is already over.
GtkWindow* parent(GtkWidget* dialog) {
    for (const auto& p : presented())
        if (p.dialog == dialog) return p.parent;
    return nullptr;
}

// The last element is the dialog presented most recently. A dialog can be listed and yet hidden,
// and such ones are left out.
std::vector<GtkWidget*> shown() {
    std::vector<GtkWidget*> dialogs;
    for (const auto& p : presented())
        if (gtk_widget_get_visible(p.dialog)) dialogs.push_back(p.dialog);
    return dialogs;
}

#if VANTU_HAS_ALERT_DIALOG
// Both halves of this condition define the same functions, so callers need not know which
// libadwaita type is behind the widget.
#define VANTU_ALERT(dialog) ADW_ALERT_DIALOG(dialog)

// The dialog belongs to no window yet; `present` supplies one.
GtkWidget* create(const std::string& heading, const std::string& body) {
    return GTK_WIDGET(adw_alert_dialog_new(heading.c_str(), body.c_str()));
}
// `id` is what the `response` signal reports and what the appearance setters look up, so a
// response has to be added before it is styled.
void addResponse(GtkWidget* d, const char* id, const std::string& label) {
    adw_alert_dialog_add_response(VANTU_ALERT(d), id, label.c_str());
}
void setDefaultResponse(GtkWidget* d, const char* id) { adw_alert_dialog_set_default_response(VANTU_ALERT(d), id); }
void setSuggested(GtkWidget* d, const char* id) {
    adw_alert_dialog_set_response_appearance(VANTU_ALERT(d), id, ADW_RESPONSE_SUGGESTED);
}
void setDestructive(GtkWidget* d, const char* id) {
    adw_alert_dialog_set_response_appearance(VANTU_ALERT(d), id, ADW_RESPONSE_DESTRUCTIVE);
}
void setCloseResponse(GtkWidget* d, const char* id) { adw_alert_dialog_set_close_response(VANTU_ALERT(d), id); }
void setExtraChild(GtkWidget* d, GtkWidget* child) { adw_alert_dialog_set_extra_child(VANTU_ALERT(d), child); }
GtkWidget* extraChild(GtkWidget* d) { return adw_alert_dialog_get_extra_child(VANTU_ALERT(d)); }
std::string heading(GtkWidget* d) { return text(adw_alert_dialog_get_heading(VANTU_ALERT(d))); }
std::string body(GtkWidget* d) { return text(adw_alert_dialog_get_body(VANTU_ALERT(d))); }
// The dialog is listed first, so that handlers running while it is being presented can already ask
// for its `parent`.
void present(GtkWidget* d, GtkWindow* parent) {
    remember(d, parent);
    dropOnResponse(d);
    // A closed dialog is gone for good, even while something still holds it.
    g_signal_connect(d, "closed", G_CALLBACK(+[](AdwDialog* closed, gpointer) { drop(GTK_WIDGET(closed)); }), nullptr);
    // Without a parent, libadwaita shows the dialog in a window of its own.
    adw_dialog_present(ADW_DIALOG(d), parent ? GTK_WIDGET(parent) : nullptr);
}
// Dropping first takes the dialog out of `shown` at once, even if it is still leaving the screen,
// and leaves the `closed` handler nothing to do. A forced close also succeeds where the dialog
// would refuse an ordinary one.
void close(GtkWidget* d) {
    drop(d);
    adw_dialog_force_close(ADW_DIALOG(d));
}
void respond(GtkWidget* d, const char* id) {
    g_signal_emit_by_name(d, "response", id);
    adw_dialog_force_close(ADW_DIALOG(d));
}
#else
#define VANTU_ALERT(dialog) ADW_MESSAGE_DIALOG(dialog)

// This older kind is a window itself and not a sheet inside its parent, so it has to be made modal
// here. Its parent stays null until `present`.
GtkWidget* create(const std::string& heading, const std::string& body) {
    GtkWidget* dialog = adw_message_dialog_new(nullptr, heading.c_str(), body.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return dialog;
}
void addResponse(GtkWidget* d, const char* id, const std::string& label) {
    adw_message_dialog_add_response(VANTU_ALERT(d), id, label.c_str());
}
void setDefaultResponse(GtkWidget* d, const char* id) { adw_message_dialog_set_default_response(VANTU_ALERT(d), id); }
void setSuggested(GtkWidget* d, const char* id) {
    adw_message_dialog_set_response_appearance(VANTU_ALERT(d), id, ADW_RESPONSE_SUGGESTED);
}
void setDestructive(GtkWidget* d, const char* id) {
    adw_message_dialog_set_response_appearance(VANTU_ALERT(d), id, ADW_RESPONSE_DESTRUCTIVE);
}
void setCloseResponse(GtkWidget* d, const char* id) { adw_message_dialog_set_close_response(VANTU_ALERT(d), id); }
void setExtraChild(GtkWidget* d, GtkWidget* child) { adw_message_dialog_set_extra_child(VANTU_ALERT(d), child); }
GtkWidget* extraChild(GtkWidget* d) { return adw_message_dialog_get_extra_child(VANTU_ALERT(d)); }
std::string heading(GtkWidget* d) { return text(adw_message_dialog_get_heading(VANTU_ALERT(d))); }
std::string body(GtkWidget* d) { return text(adw_message_dialog_get_body(VANTU_ALERT(d))); }
// No `closed` signal is connected in this half: an entry goes with the response, with `close`, or
// through the weak reference once the dialog is destroyed.
void present(GtkWidget* d, GtkWindow* parent) {
    remember(d, parent);
    dropOnResponse(d);
    gtk_window_set_transient_for(GTK_WINDOW(d), parent);
    gtk_window_present(GTK_WINDOW(d));
}
// The entry goes first because destroying the window may release its last reference, and `drop`
// has to take its weak references off a live object.
void close(GtkWidget* d) {
    drop(d);
    gtk_window_destroy(GTK_WINDOW(d));
}
void respond(GtkWidget* d, const char* id) {
    adw_message_dialog_response(VANTU_ALERT(d), id);
    gtk_window_close(GTK_WINDOW(d));
}
#endif

}  // namespace AlertDialog

namespace FileDialog {
namespace {

// The caller keeps ownership of `file`. A location without a local path, as some remote ones are,
// gives nullopt just as a null file does.
std::optional<std::string> pathOf(GFile* file) {
    if (!file) return std::nullopt;
    char* path = g_file_get_path(file);
    std::optional<std::string> result;
    if (path) result = std::string(path);
    g_free(path);
    return result;
}

// Files without a local path are left out, so the result can be shorter than the selection or even
// empty. A null model gives an empty list.
std::vector<std::string> pathsOf(GListModel* files) {
    std::vector<std::string> paths;
    for (guint i = 0; files && i < g_list_model_get_n_items(files); ++i) {
        auto* file = G_FILE(g_list_model_get_item(files, i));
        if (auto path = pathOf(file)) paths.push_back(*path);
        // The list model handed over a new reference with the item.
        g_object_unref(file);
    }
    return paths;
}

// Null for an empty list means that no filter is set at all. Otherwise the caller owns the filter
// and releases it once the dialog has taken its own reference.
GtkFileFilter* filterFor(const std::vector<std::string>& contentTypes) {
    if (contentTypes.empty()) return nullptr;
    GtkFileFilter* filter = gtk_file_filter_new();
    for (const auto& type : contentTypes) gtk_file_filter_add_mime_type(filter, type.c_str());
    return filter;
}

// One slot for the whole process, filled when a save dialog opens and read through
// `openSaveRequest`.
std::optional<SaveRequest>& saveRequest() {
    static std::optional<SaveRequest> request;
    return request;
}

// Records the request for as long as its dialog is open.
std::function<void(std::optional<std::string>)> recordingSave(const std::string& name,
                                                              const std::optional<std::string>& folder,
                                                              std::function<void(std::optional<std::string>)> done) {
    saveRequest() = SaveRequest{name, folder};
    return [done = std::move(done)](std::optional<std::string> path) {
        // Cleared before `done` runs, so that a callback which opens another save dialog keeps the
        // new request. Resetting afterwards would wipe it.
        saveRequest().reset();
        done(std::move(path));
    };
}

}  // namespace

// The reference itself stays valid, but what it refers to changes as save dialogs open and close,
// so copy the value to keep it.
const std::optional<SaveRequest>& openSaveRequest() { return saveRequest(); }

#if GTK_CHECK_VERSION(4, 10, 0)

// Carries the C++ callback through the single pointer that the C interface passes along.
template <typename Answer>
struct Pending {
    std::function<void(Answer)> done;
};

// Returns before the user has chosen, so whatever `done` captures must still be usable later. It
// receives nullopt for a cancel, for an error and for a chosen place without a local path alike.
void save(GtkWindow* parent, const std::string& proposedName, const std::vector<std::string>& contentTypes,
          const std::optional<std::string>& folder, std::function<void(std::optional<std::string>)> done) {
    done = recordingSave(proposedName, folder, std::move(done));
    GtkFileDialog* dialog = gtk_file_dialog_new();
    if (folder) {
        GFile* initial = g_file_new_for_path(folder->c_str());
        gtk_file_dialog_set_initial_folder(dialog, initial);
        g_object_unref(initial);
    }
    gtk_file_dialog_set_title(dialog, text::tr(common::DialogLabels::saveTitle).c_str());
    gtk_file_dialog_set_accept_label(dialog, text::tr(common::DialogLabels::saveButton).c_str());
    gtk_file_dialog_set_modal(dialog, TRUE);
    gtk_file_dialog_set_initial_name(dialog, proposedName.c_str());
    if (GtkFileFilter* filter = filterFor(contentTypes)) {
        gtk_file_dialog_set_default_filter(dialog, filter);
        g_object_unref(filter);
    }
    // The call owns its answer and frees it with the one result; it reaches no C++ object.
    gtk_file_dialog_save(
        dialog, parent, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending<std::optional<std::string>>> pending(
                static_cast<Pending<std::optional<std::string>>*>(data));
            // A cancel arrives as an error with a null file. The error is not asked for, and
            // `pathOf` turns the null into nullopt.
            GFile* file = gtk_file_dialog_save_finish(GTK_FILE_DIALOG(source), result, nullptr);
            auto path = pathOf(file);
            if (file) g_object_unref(file);
            pending->done(path);
        },
        new Pending<std::optional<std::string>>{std::move(done)});
    // The running operation keeps the dialog alive, so the reference from creation can go at once.
    g_object_unref(dialog);
}

// `done` gets nullopt when the dialog yields nothing, as after a cancel, and a list otherwise. The
// two differ on purpose: a single file picked without a local path gives an empty list, not
// nullopt.
void open(GtkWindow* parent, Pick pick, std::function<void(std::optional<std::vector<std::string>>)> done,
          const std::string& title) {
    using Answer = std::optional<std::vector<std::string>>;
    GtkFileDialog* dialog = gtk_file_dialog_new();
    gtk_file_dialog_set_title(dialog, (title.empty() ? text::tr(common::DialogLabels::openTitle) : title).c_str());
    gtk_file_dialog_set_accept_label(dialog, text::tr(common::DialogLabels::openButton).c_str());
    gtk_file_dialog_set_modal(dialog, TRUE);
    auto* pending = new Pending<Answer>{std::move(done)};
    // Each kind of dialog must be finished by the call that matches the one which started it, so
    // `pick` has to come along with the result.
    auto finish = [](GObject* source, GAsyncResult* result, gpointer data, Pick pick) {
        std::unique_ptr<Pending<Answer>> pending(static_cast<Pending<Answer>*>(data));
        auto* dialog = GTK_FILE_DIALOG(source);
        if (pick == Pick::files) {
            GListModel* files = gtk_file_dialog_open_multiple_finish(dialog, result, nullptr);
            // The early returns still free the callback, since `pending` is owned by the unique
            // pointer.
            if (!files) return pending->done(std::nullopt);
            auto paths = pathsOf(files);
            g_object_unref(files);
            return pending->done(paths);
        }
        GFile* file = pick == Pick::folder ? gtk_file_dialog_select_folder_finish(dialog, result, nullptr)
                                           : gtk_file_dialog_open_finish(dialog, result, nullptr);
        if (!file) return pending->done(std::nullopt);
        auto path = pathOf(file);
        g_object_unref(file);
        pending->done(path ? Answer(std::vector<std::string>{*path}) : Answer(std::vector<std::string>{}));
    };
    // A C callback cannot capture, and its one pointer is taken by `pending`, so each case has a
    // lambda that names its `Pick` itself. `decltype(finish){}` makes a fresh object of the
    // captureless lambda, which avoids capturing `finish`.
    switch (pick) {
    case Pick::file:
        gtk_file_dialog_open(
            dialog, parent, nullptr,
            [](GObject* s, GAsyncResult* r, gpointer d) { decltype(finish){}(s, r, d, Pick::file); }, pending);
        break;
    case Pick::files:
        gtk_file_dialog_open_multiple(
            dialog, parent, nullptr,
            [](GObject* s, GAsyncResult* r, gpointer d) { decltype(finish){}(s, r, d, Pick::files); }, pending);
        break;
    case Pick::folder:
        gtk_file_dialog_select_folder(
            dialog, parent, nullptr,
            [](GObject* s, GAsyncResult* r, gpointer d) { decltype(finish){}(s, r, d, Pick::folder); }, pending);
        break;
    }
    g_object_unref(dialog);
}

#else

struct ChooserContext {
    std::function<void(GtkFileChooser*, bool accepted)> done;
};

// Takes over the caller's reference. The chooser has to live until it is answered, so the response
// handler releases it, and `save` and `open` must not.
void runChooser(GtkFileChooserNative* chooser, std::function<void(GtkFileChooser*, bool)> done) {
    // The handler owns its context and frees it with the one response; it reaches no C++ object.
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                         std::unique_ptr<ChooserContext> context(static_cast<ChooserContext*>(data));
                         context->done(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
                         // Released only after `done`, which still reads the selection from the
                         // chooser.
                         g_object_unref(dialog);
                     }),
                     new ChooserContext{std::move(done)});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Gives the same answers as the version for newer toolkits, including nullopt for a chosen place
// without a local path.
void save(GtkWindow* parent, const std::string& proposedName, const std::vector<std::string>& contentTypes,
          const std::optional<std::string>& folder, std::function<void(std::optional<std::string>)> done) {
    done = recordingSave(proposedName, folder, std::move(done));
    const std::string saveTitle = text::tr(common::DialogLabels::saveTitle),
                      saveButton = text::tr(common::DialogLabels::saveButton),
                      cancelButton = text::tr(common::DialogLabels::cancelButton);
    auto* chooser = gtk_file_chooser_native_new(saveTitle.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                saveButton.c_str(), cancelButton.c_str());
    if (folder) {
        GFile* initial = g_file_new_for_path(folder->c_str());
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), initial, nullptr);
        g_object_unref(initial);
    }
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposedName.c_str());
    if (GtkFileFilter* filter = filterFor(contentTypes)) {
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_object_unref(filter);
    }
    runChooser(chooser, [done = std::move(done)](GtkFileChooser* dialog, bool accepted) {
        if (!accepted) return done(std::nullopt);
        GFile* file = gtk_file_chooser_get_file(dialog);
        auto path = pathOf(file);
        if (file) g_object_unref(file);
        done(path);
    });
}

// The chooser returns a list whatever `pick` was, so the answer needs no case of its own for each
// kind. One file gives a list of one, or an empty list if it has no local path.
void open(GtkWindow* parent, Pick pick, std::function<void(std::optional<std::vector<std::string>>)> done,
          const std::string& title) {
    auto action = pick == Pick::folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string shownTitle = title.empty() ? text::tr(common::DialogLabels::openTitle) : title,
                      openButton = text::tr(common::DialogLabels::openButton),
                      cancelButton = text::tr(common::DialogLabels::cancelButton);
    auto* chooser =
        gtk_file_chooser_native_new(shownTitle.c_str(), parent, action, openButton.c_str(), cancelButton.c_str());
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), pick == Pick::files);
    runChooser(chooser, [done = std::move(done)](GtkFileChooser* dialog, bool accepted) {
        if (!accepted) return done(std::nullopt);
        GListModel* files = gtk_file_chooser_get_files(dialog);
        auto paths = pathsOf(files);
        if (files) g_object_unref(files);
        done(paths);
    });
}

#endif

// Builds the chooser without showing it: the caller presents it, handles its `response` and reads
// the choice with `chosenPath` while the dialog still exists. As a widget, unlike the native
// dialogs above, it has a content area where a message can go.
GtkWidget* folderChooser(GtkWindow* parent, const std::string& title, const std::string& message,
                         const std::string& acceptLabel, const std::optional<std::string>& startingFolder) {
    // Newer toolkits mark this dialog as deprecated but still provide it, so the warnings are
    // silenced around its use.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                    GTK_RESPONSE_CANCEL, acceptLabel.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    // Only a folder that already exists can be chosen.
    gtk_file_chooser_set_create_folders(chooser, FALSE);
    if (startingFolder) {
        GFile* folder = g_file_new_for_path(startingFolder->c_str());
        gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
        g_object_unref(folder);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkWidget* label = gtk_label_new(message.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 72);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_margin_start(label, 12);
    gtk_widget_set_margin_end(label, 12);
    gtk_widget_set_margin_top(label, 12);
    gtk_widget_set_margin_bottom(label, 6);
    // Prepended, because the content area already holds the chooser and the message belongs above
    // it.
    gtk_box_prepend(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

// Gives nullopt when nothing is selected or when the folder has no local path.
std::optional<std::string> chosenPath(GtkWidget* dialog) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto path = pathOf(file);
    if (file) g_object_unref(file);
    return path;
}

}  // namespace FileDialog

// The about box is not entered in the list of alert dialogs, so `AlertDialog::shown` does not
// report it.
void presentAbout(GtkWindow* parent, const std::string& name, const std::string& version, const std::string& comments,
                  const char* icon) {
#if VANTU_HAS_ALERT_DIALOG
    AdwDialog* about = adw_about_dialog_new();
    adw_about_dialog_set_application_name(ADW_ABOUT_DIALOG(about), name.c_str());
    adw_about_dialog_set_version(ADW_ABOUT_DIALOG(about), version.c_str());
    adw_about_dialog_set_comments(ADW_ABOUT_DIALOG(about), comments.c_str());
    adw_about_dialog_set_application_icon(ADW_ABOUT_DIALOG(about), icon);
    adw_dialog_present(about, parent ? GTK_WIDGET(parent) : nullptr);
#else
    GtkWidget* about = adw_about_window_new();
    adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), name.c_str());
    adw_about_window_set_version(ADW_ABOUT_WINDOW(about), version.c_str());
    adw_about_window_set_comments(ADW_ABOUT_WINDOW(about), comments.c_str());
    adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), icon);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    gtk_window_present(GTK_WINDOW(about));
#endif
}

#if GTK_CHECK_VERSION(4, 14, 0)
namespace {

// Visits all descendants, since entries may sit several containers deep.
void nameMenuEntries(GtkWidget* root) {
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        // `GtkModelButton` is not a public type, so there is no cast or type macro for it and it
        // is recognised by its type name. The property is looked up before it is read, as nothing
        // guarantees it for a private type.
        if (g_strcmp0(G_OBJECT_TYPE_NAME(child), "GtkModelButton") == 0 &&
            g_object_class_find_property(G_OBJECT_GET_CLASS(child), "text")) {
            char* text = nullptr;
            g_object_get(child, "text", &text, nullptr);
            if (text && *text) {
                // A relation to the entry's own label would win over the name, and that label
                // reads as nothing.
                gtk_accessible_reset_relation(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
                // The -1 ends the list of properties.
                gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
            }
            // `g_object_get` returned a copy of the string, which is ours to free; null is
            // allowed.
            g_free(text);
        }
        nameMenuEntries(child);
    }
}

}  // namespace
#endif

// Naming waits for a popover's `map` and is repeated each time it shows, so entries rebuilt in
// between get their names too.
void nameMenuEntriesWhenShown(GtkWidget* root) {
#if GTK_CHECK_VERSION(4, 14, 0)
    // The handler holds nothing but the popover it is given.
    if (GTK_IS_POPOVER(root))
        g_signal_connect(root, "map", G_CALLBACK(+[](GtkWidget* popover, gpointer) { nameMenuEntries(popover); }),
                         nullptr);
    // The search goes on inside a popover as well, to reach popovers nested in it.
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        nameMenuEntriesWhenShown(child);
#else
    // These already name an entry after its label; a name of ours would be read twice.
    (void)root;
#endif
}

namespace Windowing {

// Asks the running display and not just the build, because a build with Wayland support can also
// run on X11.
bool onWayland() {
#ifdef GDK_WINDOWING_WAYLAND
    return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
#else
    return false;
#endif
}

// On Wayland the offset has no effect, and a window that already has a transient parent keeps it.
// On X11 the window must have been realized, or nothing is moved.
void centerOver(GtkWindow* window, GtkWindow* owner, int dx, int dy) {
    if (onWayland()) {
        // Wayland: a window cannot place itself; the compositor opens one transient for its owner over it.
        if (owner && owner != window && !gtk_window_get_transient_for(window))
            gtk_window_set_transient_for(window, owner);
        return;
    }
#ifdef GDK_WINDOWING_X11
    // Later toolkits mark their X11 calls as on the way out; X11 is still where they are needed.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
    GdkDisplay* display = gdk_surface_get_display(surface);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const int scale = gdk_surface_get_scale_factor(surface);
    // The window's own size: its default, else what it asks for, until it has been on screen.
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    // Once the window is on screen its surface has the real size, which may no longer be the
    // default one.
    if (gtk_widget_get_mapped(GTK_WIDGET(window))) {
        width = gdk_surface_get_width(surface);
        height = gdk_surface_get_height(surface);
    }
    // A default size that was not set is reported as -1 or 0, and the natural size is measured
    // instead. Width comes first, because the height is then measured for that width.
    if (width <= 0)
        gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    if (height <= 0)
        gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
    GdkSurface* anchor = surface;
    GdkRectangle area{0, 0, 0, 0};
    // An owner that is not on screen has no useful position, so it is treated as if there were
    // none.
    GdkSurface* ownerSurface =
        owner && gtk_widget_get_mapped(GTK_WIDGET(owner)) ? gtk_native_get_surface(GTK_NATIVE(owner)) : nullptr;
    if (ownerSurface && GDK_IS_X11_SURFACE(ownerSurface)) {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(xdisplay, gdk_x11_surface_get_xid(ownerSurface), gdk_x11_display_get_xrootwindow(display),
                              0, 0, &x, &y, &child);
        // Xlib answers in device pixels, while surface sizes and monitor geometry are in the
        // toolkit's logical ones. At scale 2, an owner that Xlib finds at 200 lies at 100 here.
        area = {x / scale, y / scale, gdk_surface_get_width(ownerSurface), gdk_surface_get_height(ownerSurface)};
        anchor = ownerSurface;
    }
    GdkRectangle screen{0, 0, 0, 0};
    // The monitor is the one showing the owner, if the owner is on screen, so the window is kept
    // on that one and not on its own.
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, anchor))
        gdk_monitor_get_geometry(monitor, &screen);
    // With no owner to centre on, the area is still empty and the monitor takes its place.
    if (area.width <= 0) area = screen;
    // An owner at 100 that is 800 wide, a window 400 wide and a `dx` of 20 give 100 + 200 + 20 =
    // 320.
    int x = area.x + (area.width - width) / 2 + dx;
    int y = area.y + (area.height - height) / 2 + dy;
    // Kept on the screen, its top left corner first.
    if (screen.width > 0) {
        // On a screen from 0 to 1920, a window 400 wide asked to stand at 1700 goes to 1520. One
        // 2000 wide and centred gets -80 from the inner `min`, which `max` raises to 0, so its
        // left edge stays in view.
        x = std::max(screen.x, std::min(x, screen.x + screen.width - width));
        y = std::max(screen.y, std::min(y, screen.y + screen.height - height));
    }
    // Back to device pixels for Xlib: 320 at scale 2 becomes 640.
    XMoveWindow(xdisplay, gdk_x11_surface_get_xid(surface), x * scale, y * scale);
    G_GNUC_END_IGNORE_DEPRECATIONS
#else
    (void)window;
    (void)owner;
    (void)dx;
    (void)dy;
#endif
}

namespace {

// The content waiting for a focused window, and the windows watched for the focus.
struct WaitingClipboard {
    Owned<GdkContentProvider> content;
    // GLib clears each window pointer through its address in this vector, so elements must not
    // move while they are watched.
    std::vector<std::pair<GtkWidget*, gulong>> watched;
};

WaitingClipboard& waiting() {
    static WaitingClipboard state;
    return state;
}

// Entries whose window has gone are already null, and their handlers went with the window.
void stopWatching() {
    for (auto& [window, handler] : waiting().watched) {
        if (!window) continue;
        g_signal_handler_disconnect(window, handler);
        // Without this, GLib would later write null into memory the vector has given up.
        g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    }
    waiting().watched.clear();
}

bool anyWindowActive() {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto window = adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
        if (gtk_window_is_active(window.get())) return true;
    }
    return false;
}

void setNow(GdkContentProvider* content) {
    gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), content);
}

// The property also changes when a window loses the focus, hence the check.
void onActive(GtkWindow* window, GParamSpec*, gpointer) {
    if (!gtk_window_is_active(window)) return;
    // Taken out of the shared state before the clipboard is set, so that code reacting to the new
    // content no longer finds any waiting.
    Owned<GdkContentProvider> content = std::move(waiting().content);
    stopWatching();
    if (content) setNow(content.get());
}

}  // namespace

// The latest call wins. Content that can be set at once also discards what was still waiting,
// which would otherwise replace it at the next change of focus.
void setClipboard(GdkContentProvider* content) {
    GdkDisplay* display = gdk_display_get_default();
    // Wayland: the compositor takes a selection only from the focused client; with no seat there
    // is no focus to wait for.
    if (!onWayland() || !gdk_display_get_default_seat(display) || anyWindowActive()) {
        waiting().content.reset();
        stopWatching();
        setNow(content);
        return;
    }
    // Takes a reference of its own for the wait and lets go of content from an earlier call.
    waiting().content.reset(GDK_CONTENT_PROVIDER(g_object_ref(content)));
    // The handlers are already in place and read the content only when they run, so replacing it
    // is enough.
    if (!waiting().watched.empty()) return;
    GListModel* toplevels = gtk_window_get_toplevels();
    // Room for all entries is made up front, because a growing vector would move the pointers
    // whose addresses GLib holds.
    waiting().watched.reserve(g_list_model_get_n_items(toplevels));
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto window = adopt(GTK_WIDGET(g_list_model_get_item(toplevels, i)));
        waiting().watched.emplace_back(window.get(), 0);
        auto& entry = waiting().watched.back();
        // A window that goes clears its own entry, so that nothing disconnects from it later.
        g_object_add_weak_pointer(G_OBJECT(entry.first), reinterpret_cast<gpointer*>(&entry.first));
        entry.second = g_signal_connect(entry.first, "notify::is-active", G_CALLBACK(onActive), nullptr);
    }
}

bool clipboardWaiting() { return static_cast<bool>(waiting().content); }

}  // namespace Windowing

}  // namespace vantu::gtkui
