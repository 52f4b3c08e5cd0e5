#include "gtk/webview/WebProcessExtension.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/Configuration.h"
#include "common/Error.h"
#include "gtk/app/Paths.h"
#include "protocol/ExtensionProtocol.h"

namespace vantu::gtkui {
namespace {

bool holdsExtension(const std::string& directory) {
    if (directory.empty()) return false;
    gchar* library = g_build_filename(directory.c_str(), protocol::extensionLibrary, nullptr);
    const bool found = g_file_test(library, G_FILE_TEST_IS_REGULAR);
    g_free(library);
    return found;
}

// The sandbox only mounts absolute, existing paths.
std::string absolute(const std::string& path) {
    gchar* canonical = g_canonicalize_filename(path.c_str(), nullptr);
    std::string result = canonical;
    g_free(canonical);
    return result;
}

// An explicit VANTU_WEBEXT_DIR is the only candidate when set. Otherwise the extension lies at a
// fixed place relative to the executable: where the install put it (any prefix), else where the
// build tree has it. No absolute path of the building machine is ever consulted.
std::optional<std::string> extensionDirectory() {
    if (const char* chosen = std::getenv("VANTU_WEBEXT_DIR"); chosen && *chosen) {
        if (holdsExtension(chosen)) return absolute(chosen);
        return std::nullopt;
    }
    const std::string programs = executableDirectory();
    if (programs.empty()) return std::nullopt;
    for (const char* relative : {VANTU_WEBEXT_INSTALLED_RELATIVE, VANTU_WEBEXT_BUILT_RELATIVE}) {
        gchar* candidate = g_build_filename(programs.c_str(), relative, nullptr);
        std::string directory = candidate;
        g_free(candidate);
        if (holdsExtension(directory)) return absolute(directory);
    }
    return std::nullopt;
}

void onInitializeExtensions(WebKitWebContext* context, gpointer data) {
    webkit_web_context_set_web_process_extensions_directory(context, static_cast<const char*>(data));
    GVariantBuilder userData;
    g_variant_builder_init(&userData, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&userData, "{sv}", protocol::key::disabled, g_variant_new_boolean(FALSE));
    const auto& config = common::configuration();
    g_variant_builder_add(&userData, "{sv}", protocol::key::workspaceOrigin,
                          g_variant_new_string(config.workspaceOrigin.c_str()));
    std::vector<const char*> hosts;
    for (const auto& host : config.authenticationHosts) hosts.push_back(host.c_str());
    g_variant_builder_add(&userData, "{sv}", protocol::key::authenticationHosts,
                          g_variant_new_strv(hosts.data(), static_cast<gssize>(hosts.size())));
    webkit_web_context_set_web_process_extensions_initialization_user_data(context, g_variant_builder_end(&userData));
}

}  // namespace

void enableWebProcessExtension(WebKitWebContext* context) {
    const auto directory = extensionDirectory();
    if (!directory) {
        std::fprintf(stderr, "%s\n", common::StartupProblem::missingExtension(protocol::extensionLibrary).c_str());
        return;
    }
    webkit_web_context_add_path_to_sandbox(context, directory->c_str(), TRUE);
    // The directory is the handler's own copy: no C++ object is reached.
    g_signal_connect_data(
        context, "initialize-web-process-extensions", G_CALLBACK(onInitializeExtensions), g_strdup(directory->c_str()),
        [](gpointer p, GClosure*) { g_free(p); }, GConnectFlags(0));
}

}  // namespace vantu::gtkui
