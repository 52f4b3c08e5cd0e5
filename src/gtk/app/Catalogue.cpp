#include "gtk/app/Catalogue.h"

#include <glib.h>
#include <libintl.h>

#include <clocale>
#include <string>

#include "common/Translate.h"
#include "gtk/app/Paths.h"

namespace vantu::gtkui {
namespace {

// The folder relative to the executable that holds catalogues: the installed layout first, then
// the build tree's (its programs sit two folders below its top, where the catalogues are built).
std::string localeDirectory() {
    const std::string programs = executableDirectory();
    if (!programs.empty()) {
        for (const char* relative : {VANTU_LOCALE_INSTALLED_RELATIVE, VANTU_LOCALE_BUILT_RELATIVE}) {
            gchar* candidate = g_build_filename(programs.c_str(), relative, nullptr);
            gchar* canonical = g_canonicalize_filename(candidate, nullptr);
            std::string directory = canonical;
            g_free(canonical);
            g_free(candidate);
            if (g_file_test(directory.c_str(), G_FILE_TEST_IS_DIR)) return directory;
        }
    }
    return {};
}

}  // namespace

void useTextCatalogue() {
    std::setlocale(LC_ALL, "");
    const std::string directory = localeDirectory();
    if (!directory.empty()) bindtextdomain(text::domain, directory.c_str());
    bind_textdomain_codeset(text::domain, "UTF-8");
}

}  // namespace vantu::gtkui
