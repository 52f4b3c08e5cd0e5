// Vantu: the desktop home of the Vantu workspace.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuildInfo.h"
#include "app/AppDelegate.h"
#include "common/Configuration.h"
#include "gtk/AdwApplicationAdapter.h"
#include "gtk/GioDesktop.h"
#include "gtk/GLibMainLoop.h"
#include "gtk/KeyFileSettingsStore.h"
#include "gtk/AdwSheetPresenter.h"
#include "gtk/SoupHttpClient.h"
#include "gtk/TestHooks.h"
#include "gtk/Commands.h"
#include "gtk/AdwWindowAdapter.h"
#include "gtk/browser/BrowserPanelFactory.h"
#include "gtk/browser/BrowserTestHooks.h"

namespace {

struct Launch {
    vantu::common::Configuration configuration = vantu::common::Configuration::builtIn();
    vantu::gtkui::RuntimeOptions runtime;
    std::optional<std::string> openedLog;
    std::optional<std::string> testHooksDirectory;
};

std::optional<std::string> keyText(GKeyFile* file, const char* group, const char* key) {
    char* value = g_key_file_get_string(file, group, key, nullptr);
    if (!value) return std::nullopt;
    std::string result(value);
    g_free(value);
    return result;
}

// Reads the development key file over the built-in values. Answers a sentence on failure.
std::optional<std::string> readKeyFile(const std::string& path, Launch& launch) {
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error)) {
        std::string sentence = "The configuration file " + path + " could not be read: " +
                               (error ? error->message : "unknown error") + ".";
        if (error) g_error_free(error);
        g_key_file_free(file);
        return sentence;
    }
    auto& config = launch.configuration;
    if (auto origin = keyText(file, "Workspace", "origin")) config.workspaceOrigin = *origin;
    gsize count = 0;
    if (char** hosts = g_key_file_get_string_list(file, "Workspace", "authentication-hosts", &count, nullptr)) {
        config.authenticationHosts.assign(hosts, hosts + count);
        g_strfreev(hosts);
    }
    if (auto search = keyText(file, "Workspace", "search-endpoint")) config.searchEndpoint = *search;
    launch.runtime.trustedCertificate = keyText(file, "Development", "trusted-certificate");
    launch.openedLog = keyText(file, "Development", "opened-urls-log");
    launch.testHooksDirectory = keyText(file, "Development", "test-hooks-directory");
    g_key_file_free(file);
    return std::nullopt;
}

// Software GL costs memory and CPU for nothing; a real GPU keeps the engine's choice.
// The environment variable wins over the setting "lumaformRendering" (cpu, gpu or auto).
bool chooseCPURendering(const vantu::platform::SettingsStore& settings) {
    std::string choice = "auto";
    if (auto stored = settings.text("lumaformRendering")) choice = *stored;
    if (const char* env = g_getenv("VANTU_RENDERING"); env && *env) choice = env;
    if (choice == "cpu") return true;
    if (choice == "gpu") return false;
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
    return true;
}

// Whether the desktop explicitly asks for overlay scrollbars or against them: GNOME's interface
// setting when the user has set it, else a GTK settings file that names it. None: no preference.
std::optional<bool> desktopOverlayScrolling() {
    std::optional<bool> answer;
    if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
        if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)) {
            if (g_settings_schema_has_key(schema, "overlay-scrolling")) {
                GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
                if (GVariant* value = g_settings_get_user_value(settings, "overlay-scrolling")) {
                    answer = g_variant_get_boolean(value);
                    g_variant_unref(value);
                }
                g_object_unref(settings);
            }
            g_settings_schema_unref(schema);
        }
    }
    if (answer) return answer;
    std::vector<std::string> directories{g_get_user_config_dir()};
    for (const char* const* directory = g_get_system_config_dirs(); *directory; ++directory)
        directories.emplace_back(*directory);
    directories.emplace_back("/etc");
    for (const auto& directory : directories) {
        GKeyFile* file = g_key_file_new();
        const std::string path = directory + "/gtk-4.0/settings.ini";
        if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
            GError* error = nullptr;
            gboolean value = g_key_file_get_boolean(file, "Settings", "gtk-overlay-scrolling", &error);
            if (error) g_error_free(error);
            else answer = value;
        }
        g_key_file_free(file);
        if (answer) return answer;
    }
    return std::nullopt;
}

// Drawn by the CPU, every frame of the engine's overlay-scrollbar fade repaints the whole window:
// about a core for three seconds after each load and each scroll. Classic scrollbars do not fade,
// so they are the default then; a desktop that asks for overlay scrollbars keeps them.
void preferClassicScrollbars(AdwApplication* application) {
    g_signal_connect(application, "startup", G_CALLBACK(+[](GApplication*, gpointer) {
                         if (desktopOverlayScrolling().value_or(false)) return;
                         g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
                     }),
                     nullptr);
}

std::string userDirectory(const char* base) {
    char* path = g_build_filename(base, "vantu", nullptr);
    std::string result(path);
    g_free(path);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Launch launch;
    std::optional<std::string> configPath;
    if (const char* env = g_getenv("VANTU_CONFIG"); env && *env) configPath = env;
    std::vector<char*> passOn{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc) configPath = argv[++i];
        else if (arg.rfind("--config=", 0) == 0) configPath = arg.substr(9);
        else passOn.push_back(argv[i]);
    }
    if (configPath) {
        if (auto problem = readKeyFile(*configPath, launch)) {
            std::fprintf(stderr, "%s\n", problem->c_str());
            return 2;
        }
    }
    if (auto problem = vantu::common::installConfiguration(launch.configuration)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 2;
    }

    vantu::gtkui::KeyFileSettingsStore settings(userDirectory(g_get_user_config_dir()) + "/settings.ini");
    launch.runtime.cpuRendering = chooseCPURendering(settings);
    if (launch.runtime.cpuRendering && !g_getenv("GSK_RENDERER")) g_setenv("GSK_RENDERER", "cairo", TRUE);
    launch.runtime.dataDirectory = userDirectory(g_get_user_data_dir());
    launch.runtime.cacheDirectory = userDirectory(g_get_user_cache_dir());

    AdwApplication* adw = adw_application_new("org.vantu.Vantu", G_APPLICATION_DEFAULT_FLAGS);
    if (launch.runtime.cpuRendering) preferClassicScrollbars(adw);
    vantu::gtkui::GLibMainLoop loop;
    vantu::gtkui::AdwApplicationAdapter application(adw, loop, launch.runtime);
    vantu::gtkui::AdwSheetPresenter sheets;
    vantu::gtkui::GioDesktop desktop(launch.openedLog);
    vantu::gtkui::SoupHttpClient http(launch.runtime.trustedCertificate);

    vantu::app::AppServices services{application, loop, settings, sheets, desktop, http, VANTU_VERSION, {}, {}, {}};
    // The native browser panel, made when the shell asks for it; its pages wait for first use.
    std::weak_ptr<vantu::app::AppDelegate> owner;
    vantu::gtkui::BrowserPanelFactory browser(application, loop, desktop, sheets, launch.runtime);
    browser.windowFor = [&owner](GtkWindow* toplevel) -> vantu::platform::Window* {
        auto self = owner.lock();
        auto* window = self ? dynamic_cast<vantu::gtkui::AdwWindowAdapter*>(self->window.get()) : nullptr;
        return window && window->widget() == toplevel ? window : nullptr;
    };
    services.makeBrowser = [&browser] { return browser.make(); };
    auto delegate = std::make_shared<vantu::app::AppDelegate>(services);
    owner = delegate;
    delegate->attach();
    vantu::gtkui::installCommands(adw, delegate);
    std::unique_ptr<vantu::gtkui::TestHooks> hooks;
    std::unique_ptr<vantu::gtkui::BrowserTestHooks> browserHooks;
    if (launch.testHooksDirectory) {
        hooks = std::make_unique<vantu::gtkui::TestHooks>(adw, delegate, *launch.testHooksDirectory);
        browserHooks = std::make_unique<vantu::gtkui::BrowserTestHooks>(adw, browser, *launch.testHooksDirectory);
    }

    int status = g_application_run(G_APPLICATION(adw), static_cast<int>(passOn.size()), passOn.data());
    browserHooks.reset();
    hooks.reset();
    delegate.reset();
    g_object_unref(adw);
    return status;
}
