/*
 * Lays the values of a key file over options that already hold defaults. A file that cannot be
 * loaded leaves the options untouched and yields a sentence for the user; success yields none.
 */
#include "gtk/app/LaunchOptions.h"

#include "common/DialogLabels.h"
#include "common/Error.h"

#include <vector>

namespace vantu::gtkui {
namespace {

std::optional<std::string> keyText(GKeyFile* file, const char* group, const char* key) {
    char* value = g_key_file_get_string(file, group, key, nullptr);
    if (!value) return std::nullopt;
    std::string result(value);
    g_free(value);
    return result;
}

// A positive number of seconds; none when the key is missing or holds something else.
std::optional<std::chrono::milliseconds> keySeconds(GKeyFile* file, const char* group, const char* key) {
    auto value = keyText(file, group, key);
    if (!value) return std::nullopt;
    // Reads a decimal point whatever the locale: "1.5" becomes 1500 milliseconds, while a text
    // that does not begin with a number reads as 0 and is refused.
    const double seconds = g_ascii_strtod(value->c_str(), nullptr);
    // Written as a negation so that a NaN is refused as well.
    if (!(seconds > 0)) return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace

std::optional<std::string> readLaunchKeyFile(const std::string& path, LaunchOptions& options) {
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error)) {
        auto sentence = common::StartupProblem::unreadableConfiguration(
            path, error ? error->message : text::tr(common::DialogLabels::unknownError));
        if (error) g_error_free(error);
        g_key_file_free(file);
        return sentence;
    }
    auto& config = options.configuration;
    if (auto origin = keyText(file, "Workspace", "origin")) config.workspaceOrigin = *origin;
    gsize count = 0;
    if (char** hosts = g_key_file_get_string_list(file, "Workspace", "authentication-hosts", &count, nullptr)) {
        // The hosts listed replace the earlier ones and are not added to them. The strings are
        // copied before the list is freed.
        config.authenticationHosts.assign(hosts, hosts + count);
        g_strfreev(hosts);
    }
    if (auto search = keyText(file, "Workspace", "search-endpoint")) config.searchEndpoint = *search;
    if (char** sites = g_key_file_get_string_list(file, "Workspace", "reference-sites", &count, nullptr)) {
        config.referenceSites = common::referenceSitesFrom(std::vector<std::string>(sites, sites + count));
        g_strfreev(sites);
    }
    if (auto feed = keyText(file, "Workspace", "update-feed")) config.updateFeed = *feed;
    // A missing key keeps the default; a present one turns this on for exactly "package-manager"
    // and off for anything else.
    if (auto from = keyText(file, "Workspace", "updates-from"))
        config.updatesFromPackageManager = *from == "package-manager";
    // The other way round: anything except exactly "false" turns the checks on.
    if (auto automatic = keyText(file, "Development", "automatic-update-checks"))
        config.automaticUpdateChecks = *automatic != "false";
    if (auto wait = keySeconds(file, "Development", "editor-answer-wait")) config.editorAnswerWait = wait;
    if (auto lifetime = keySeconds(file, "Development", "window-tag-lifetime")) config.windowTagLifetime = lifetime;
    if (auto timeout = keySeconds(file, "Development", "workspace-load-timeout")) config.workspaceLoadTimeout = timeout;
    // These three are assigned without a test, so a missing key clears what was there before.
    options.runtime.trustedCertificate = keyText(file, "Development", "trusted-certificate");
    options.openedLog = keyText(file, "Development", "opened-urls-log");
    options.testHooksDirectory = keyText(file, "Development", "test-hooks-directory");
    g_key_file_free(file);
    return std::nullopt;
}

}  // namespace vantu::gtkui
