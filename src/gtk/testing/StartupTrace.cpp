#include "gtk/testing/StartupTrace.h"

#include <glib.h>

namespace vantu::gtkui::startup {

namespace {
std::vector<std::pair<std::string, long long>>& store() {
    static std::vector<std::pair<std::string, long long>> steps;
    return steps;
}
}  // namespace

void mark(std::string step) {
    // Bounded: the start-up marks a dozen steps once.
    if (store().size() < 64) store().emplace_back(std::move(step), g_get_monotonic_time());
}

const std::vector<std::pair<std::string, long long>>& marks() { return store(); }

}  // namespace vantu::gtkui::startup
