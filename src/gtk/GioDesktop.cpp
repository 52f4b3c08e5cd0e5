/*
 * Gives the application its desktop services through GIO and GTK: opening links, showing a file in
 * the file manager, the clipboard, file dialogs, file writing and the reduced-motion setting. A
 * dialog request builds a native chooser and hands it to runChooser, which returns at once; the
 * caller's function gets the outcome later, from the response signal. Chosen files pass through
 * pathOf, so callers see plain local paths. A log path given at construction turns link opening
 * into logging.
 */
#include "gtk/GioDesktop.h"

#include <cstdio>

#include "gtk/AdwWindowAdapter.h"

namespace vantu::gtkui {
namespace {

// A null window, or one of another implementation, fails the cast; the dialog then opens without a
// parent.
GtkWindow* parentOf(platform::Window* window) {
    auto* gtkWindow = dynamic_cast<AdwWindowAdapter*>(window);
    return gtkWindow ? gtkWindow->widget() : nullptr;
}

void openFolderOf(const std::string& path) {
    char* dir = g_path_get_dirname(path.c_str());
    char* uri = g_filename_to_uri(dir, nullptr, nullptr);
    if (uri) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
    g_free(dir);
}

}  // namespace

GioDesktop::GioDesktop(std::optional<std::string> openedLog) : openedLog_(std::move(openedLog)) {}

void GioDesktop::openURL(const std::string& url) {
    // With a log path set, the URL is appended as one line and no application is launched, even
    // when the log cannot be opened.
    if (openedLog_) {
        if (FILE* log = std::fopen(openedLog_->c_str(), "a")) {
            std::fprintf(log, "%s\n", url.c_str());
            std::fclose(log);
        }
        return;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        g_warning("No application opens %s: %s", url.c_str(), error ? error->message : "");
        if (error) g_error_free(error);
    }
}

void GioDesktop::revealFile(const std::string& path) {
    // The file manager's own interface selects the file; without one, the folder opens.
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return openFolderOf(path);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        g_free(uri);
        return openFolderOf(path);
    }
    // The null entry ends the array for the "^as" part of the format. The variant copies the
    // strings, so uri can be freed below while the call is still pending.
    const char* uris[] = {uri, nullptr};
    struct Context {
        std::string path;
    };
    // The call is asynchronous and waits up to 5000 ms for a reply. The path travels in a heap
    // context because this method has returned by the time the reply handler needs it for the
    // fallback.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           [](GObject* source, GAsyncResult* res, gpointer data) {
                               std::unique_ptr<Context> context(static_cast<Context*>(data));
                               // A null reply covers each way the call can fail, including a
                               // missing service and the time-out, and leads to opening the folder
                               // instead.
                               GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
                               if (reply) g_variant_unref(reply);
                               else openFolderOf(context->path);
                           },
                           new Context{path});
    g_object_unref(bus);
    g_free(uri);
}

void GioDesktop::copyText(const std::string& value) {
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), value.c_str());
}

void GioDesktop::copyImage(const platform::Image& image) {
    // g_bytes_new copies the PNG data, and provider and clipboard take their own references, so
    // both local ones are released at the end.
    GBytes* bytes = g_bytes_new(image.png.data(), image.png.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes("image/png", bytes);
    gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), provider);
    g_object_unref(provider);
    g_bytes_unref(bytes);
}

namespace {
struct ChooserContext {
    std::function<void(GtkFileChooser*, bool accepted)> done;
};

// Takes over the caller's reference to the chooser and shows it without blocking.
void runChooser(GtkFileChooserNative* chooser, std::function<void(GtkFileChooser*, bool)> done) {
    // The handler owns its context and frees it with the one response; it reaches no C++ object.
    auto* context = new ChooserContext{std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                         std::unique_ptr<ChooserContext> ctx(static_cast<ChooserContext*>(data));
                         ctx->done(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
                         // Dropped after done has run, because done still reads the chosen files
                         // from the dialog.
                         g_object_unref(dialog);
                     }),
                     context);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Gives nothing for a null file or one without a local path, such as some remote locations. The
// caller keeps its reference to the file.
std::optional<std::string> pathOf(GFile* file) {
    if (!file) return std::nullopt;
    char* path = g_file_get_path(file);
    std::optional<std::string> result;
    if (path) result = std::string(path);
    g_free(path);
    return result;
}
}  // namespace

void GioDesktop::chooseSaveLocation(platform::Window* parent, const SaveOptions& options,
                                 std::function<void(std::optional<std::string>)> done) {
    auto* chooser = gtk_file_chooser_native_new("Save", parentOf(parent), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save",
                                                "_Cancel");
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), options.proposedName.c_str());
    // The types share one filter, so a file matching any of them is shown; an empty list sets no
    // filter. The chooser holds its own reference to it.
    if (!options.contentTypes.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        for (const auto& type : options.contentTypes) gtk_file_filter_add_mime_type(filter, type.c_str());
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_object_unref(filter);
    }
    // The caller receives nullopt both for a cancelled dialog and for a location without a local
    // path.
    runChooser(chooser, [done](GtkFileChooser* dialog, bool accepted) {
        if (!accepted) return done(std::nullopt);
        GFile* file = gtk_file_chooser_get_file(dialog);
        auto path = pathOf(file);
        if (file) g_object_unref(file);
        done(path);
    });
}

std::optional<common::Error> GioDesktop::writeFileAtomically(const std::string& path,
                                                             const std::vector<std::uint8_t>& bytes) {
    // GIO writes a temporary file beside the target and renames it into place.
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    // No entity tag is passed, so a target changed by someone else is still replaced, and FALSE
    // asks for no backup copy.
    const bool written = g_file_replace_contents(file, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                                 nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr, &error);
    g_object_unref(file);
    if (written) return std::nullopt;
    common::Error failure{g_quark_to_string(error->domain), error->code, text(error->message)};
    g_error_free(error);
    return failure;
}

void GioDesktop::chooseFiles(platform::Window* parent, const OpenOptions& options,
                          std::function<void(std::optional<std::vector<std::string>>)> done) {
    // Folder mode needs directories allowed and files not allowed; when both are allowed, the
    // dialog picks files.
    auto action = options.canChooseDirectories && !options.canChooseFiles ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto* chooser = gtk_file_chooser_native_new("Open", parentOf(parent), action, "_Open", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.allowsMultipleSelection);
    runChooser(chooser, [done](GtkFileChooser* dialog, bool accepted) {
        if (!accepted) return done(std::nullopt);
        std::vector<std::string> paths;
        GListModel* files = gtk_file_chooser_get_files(dialog);
        for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
            auto* file = G_FILE(g_list_model_get_item(files, i));
            // Files without a local path are skipped, so an accepted dialog can yield an empty
            // list, which differs from the nullopt of a cancelled one.
            if (auto path = pathOf(file)) paths.push_back(*path);
            g_object_unref(file);
        }
        g_object_unref(files);
        done(paths);
    });
}

bool GioDesktop::reduceMotion() const {
    // Starts as TRUE, so motion counts as allowed unless the setting says otherwise.
    gboolean animations = TRUE;
    g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &animations, nullptr);
    return !animations;
}

}  // namespace vantu::gtkui
