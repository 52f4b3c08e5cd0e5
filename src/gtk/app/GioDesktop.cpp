#include "gtk/app/GioDesktop.h"

#include <cstdio>
#include <memory>

#include "gtk/app/AdwWindowAdapter.h"

namespace vantu::gtkui {
namespace {

GtkWindow* parentOf(platform::Window* window) {
    auto* gtkWindow = dynamic_cast<AdwWindowAdapter*>(window);
    return gtkWindow ? gtkWindow->widget() : nullptr;
}

// Opens the file's folder with its default handler; false when none would open it.
bool openFolderOf(const std::string& path) {
    char* dir = g_path_get_dirname(path.c_str());
    char* uri = g_filename_to_uri(dir, nullptr, nullptr);
    const bool opened = uri && g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    g_free(uri);
    g_free(dir);
    return opened;
}

std::optional<std::string> existingFolder(const char* path) {
    if (!path || !*path || !g_file_test(path, G_FILE_TEST_IS_DIR)) return std::nullopt;
    return std::string(path);
}

}  // namespace

GioDesktop::GioDesktop(std::optional<std::string> openedLog) : openedLog_(std::move(openedLog)) {}

bool GioDesktop::openURL(const std::string& url) {
    if (openedLog_) {
        // The development stand-in for the default browser: a log it could not write is a refusal.
        FILE* log = std::fopen(openedLog_->c_str(), "a");
        if (!log) return false;
        const bool written = std::fprintf(log, "%s\n", url.c_str()) >= 0;
        return std::fclose(log) == 0 && written;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        // The address itself stays out of the log: it may name a sign-in attempt.
        g_warning("No application opened the address: %s", error ? error->message : "");
        if (error) g_error_free(error);
        return false;
    }
    return true;
}

void GioDesktop::revealFile(const std::string& path, std::function<void(bool)> done) {
    // The file manager's own interface selects the file; without one, the folder opens.
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    GDBusConnection* bus = uri ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
    if (!bus) {
        g_free(uri);
        return done(openFolderOf(path));
    }
    const char* uris[] = {uri, nullptr};
    struct Context {
        std::string path;
        std::function<void(bool)> done;
    };
    // The call owns its context and answers once; it reaches no C++ object.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<Context> context(static_cast<Context*>(data));
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
            if (reply) {
                g_variant_unref(reply);
                return context->done(true);
            }
            context->done(openFolderOf(context->path));
        },
        new Context{path, std::move(done)});
    g_object_unref(bus);
    g_free(uri);
}

void GioDesktop::copyText(const std::string& value) {
    GdkContentProvider* provider = gdk_content_provider_new_typed(G_TYPE_STRING, value.c_str());
    Windowing::setClipboard(provider);
    g_object_unref(provider);
}

void GioDesktop::copyImage(const platform::Image& image) {
    GBytes* bytes = g_bytes_new(image.png.data(), image.png.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes("image/png", bytes);
    Windowing::setClipboard(provider);
    g_object_unref(provider);
    g_bytes_unref(bytes);
}

void GioDesktop::chooseSaveLocation(platform::Window* parent, const SaveOptions& options,
                                    std::function<void(std::optional<std::string>)> done) {
    FileDialog::save(parentOf(parent), options.proposedName, options.contentTypes, options.folder, std::move(done));
}

std::optional<common::Error> GioDesktop::writeFileAtomically(const std::string& path,
                                                             const std::vector<std::uint8_t>& bytes) {
    // GIO writes a temporary file beside the target and renames it into place.
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const bool written = g_file_replace_contents(file, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                                 nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr, &error);
    g_object_unref(file);
    if (written) return std::nullopt;
    common::Error failure{common::ErrorKind::toolkit, error->code, text(error->message)};
    g_error_free(error);
    return failure;
}

void GioDesktop::chooseFiles(platform::Window* parent, const OpenOptions& options,
                             std::function<void(std::optional<std::vector<std::string>>)> done) {
    const auto pick = options.canChooseDirectories && !options.canChooseFiles ? FileDialog::Pick::folder
                      : options.allowsMultipleSelection                       ? FileDialog::Pick::files
                                                                              : FileDialog::Pick::file;
    // The toolkit's choosers have a title but no line of their own for `message`.
    FileDialog::open(parentOf(parent), pick, std::move(done), options.title);
}

std::optional<std::string> GioDesktop::userFolder(UserFolder folder) const {
    switch (folder) {
    case UserFolder::downloads: return existingFolder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
    case UserFolder::pictures: return existingFolder(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
    case UserFolder::home: return existingFolder(g_get_home_dir());
    }
    return std::nullopt;
}

bool GioDesktop::reduceMotion() const {
    gboolean animations = TRUE;
    g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &animations, nullptr);
    return !animations;
}

}  // namespace vantu::gtkui
