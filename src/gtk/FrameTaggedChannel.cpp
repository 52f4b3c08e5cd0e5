#include "gtk/FrameTaggedChannel.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace vantu::gtkui {

namespace {

constexpr char kMessageName[] = "lumaformWorkspace";
constexpr char kReplyName[] = "lumaformWorkspace.reply";
constexpr char kLibraryName[] = "libvantuwebext.so";

bool holdsExtension(const std::string& directory)
{
    if (directory.empty())
        return false;
    gchar* library = g_build_filename(directory.c_str(), kLibraryName, nullptr);
    const bool found = g_file_test(library, G_FILE_TEST_IS_REGULAR);
    g_free(library);
    return found;
}

// The sandbox only mounts absolute, existing paths.
std::string absolute(const std::string& path)
{
    gchar* canonical = g_canonicalize_filename(path.c_str(), nullptr);
    std::string result = canonical;
    g_free(canonical);
    return result;
}

std::string besideExecutable()
{
    gchar* executable = g_file_read_link("/proc/self/exe", nullptr);
    if (!executable)
        return {};
    gchar* bin = g_path_get_dirname(executable);
    gchar* directory = g_build_filename(bin, "..", "lib", "vantu", "webext", nullptr);
    std::string result = directory;
    g_free(directory);
    g_free(bin);
    g_free(executable);
    return result;
}

// An explicit VANTU_WEBEXT_DIR is the only candidate when set; otherwise the build tree, the
// install prefix, then the layout relative to the executable.
std::optional<std::string> extensionDirectory()
{
    if (const char* chosen = std::getenv("VANTU_WEBEXT_DIR"); chosen && *chosen) {
        if (holdsExtension(chosen))
            return absolute(chosen);
        return std::nullopt;
    }
    const std::string candidates[] = {
#ifdef VANTU_WEBEXT_BUILD_DIR
        VANTU_WEBEXT_BUILD_DIR,
#endif
#ifdef VANTU_WEBEXT_INSTALL_DIR
        VANTU_WEBEXT_INSTALL_DIR,
#endif
        besideExecutable(),
    };
    for (const auto& candidate : candidates)
        if (holdsExtension(candidate))
            return absolute(candidate);
    return std::nullopt;
}

void onInitializeExtensions(WebKitWebContext* context, gpointer data)
{
    webkit_web_context_set_web_process_extensions_directory(context, static_cast<const char*>(data));
    GVariantBuilder userData;
    g_variant_builder_init(&userData, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&userData, "{sv}", "disabled", g_variant_new_boolean(FALSE));
    webkit_web_context_set_web_process_extensions_initialization_user_data(context,
                                                                         g_variant_builder_end(&userData));
}

template <typename Get>
bool take(GVariantDict* dict, const char* key, const GVariantType* type, Get get)
{
    GVariant* value = g_variant_dict_lookup_value(dict, key, type);
    if (!value)
        return false;
    get(value);
    g_variant_unref(value);
    return true;
}

// Any missing field, wrong type or unreadable body drops the message.
std::optional<platform::ScriptMessage> parseMessage(GVariant* parameters)
{
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_VARDICT))
        return std::nullopt;
    GVariantDict dict;
    g_variant_dict_init(&dict, parameters);
    platform::ScriptMessage message;
    std::string body;
    gint32 port = -1;
    auto text = [](std::string& into) { return [&into](GVariant* v) { into = g_variant_get_string(v, nullptr); }; };
    const bool complete =
        take(&dict, "body", G_VARIANT_TYPE_STRING, text(body)) &&
        take(&dict, "isMainFrame", G_VARIANT_TYPE_BOOLEAN,
             [&](GVariant* v) { message.frame.isMainFrame = g_variant_get_boolean(v); }) &&
        take(&dict, "frameURI", G_VARIANT_TYPE_STRING, text(message.frame.frameURL)) &&
        take(&dict, "protocol", G_VARIANT_TYPE_STRING, text(message.frame.protocol)) &&
        take(&dict, "host", G_VARIANT_TYPE_STRING, text(message.frame.host)) &&
        take(&dict, "port", G_VARIANT_TYPE_INT32, [&](GVariant* v) { port = g_variant_get_int32(v); });
    g_variant_dict_clear(&dict);
    if (!complete || port < 0 || port > 65535)
        return std::nullopt;
    message.frame.port = port;
    message.body = nlohmann::json::parse(body, nullptr, false);
    if (message.body.is_discarded())
        return std::nullopt;
    return message;
}

struct Receiver {
    std::function<void(const platform::ScriptMessage&)> onMessage;
};

gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    if (g_strcmp0(webkit_user_message_get_name(message), kMessageName) != 0)
        return FALSE;
    g_object_ref(message);
    // Copied: the receiver may be disconnected (and freed) while it runs.
    auto onMessage = static_cast<Receiver*>(data)->onMessage;
    if (auto parsed = parseMessage(webkit_user_message_get_parameters(message)); parsed && onMessage) {
        try {
            onMessage(*parsed);
        } catch (...) {
            // Nothing may unwind through the engine's signal emission.
        }
    }
    // Every message is answered alike, so a page cannot tell accepted messages from ignored ones.
    webkit_user_message_send_reply(message, webkit_user_message_new(kReplyName, nullptr));
    g_object_unref(message);
    return TRUE;
}

void destroyReceiver(gpointer data, GClosure*)
{
    delete static_cast<Receiver*>(data);
}

}  // namespace

void enableFrameTaggedChannel(WebKitWebContext* context)
{
    const auto directory = extensionDirectory();
    if (!directory) {
        std::fprintf(stderr, "Vantu: the web-process extension %s was not found, so the page channel stays closed.\n",
                     kLibraryName);
        return;
    }
    webkit_web_context_add_path_to_sandbox(context, directory->c_str(), TRUE);
    g_signal_connect_data(context, "initialize-web-process-extensions", G_CALLBACK(onInitializeExtensions),
                          g_strdup(directory->c_str()), [](gpointer p, GClosure*) { g_free(p); },
                          GConnectFlags(0));
}

gulong connectFrameTaggedChannel(WebKitWebView* view,
                                 std::function<void(const vantu::platform::ScriptMessage&)> onMessage)
{
    return g_signal_connect_data(view, "user-message-received", G_CALLBACK(onUserMessage),
                                 new Receiver{std::move(onMessage)}, destroyReceiver, GConnectFlags(0));
}

}  // namespace vantu::gtkui
