#pragma once

#include <string>
#include <utility>
#include <vector>

// Development-only: the steps of the start-up on the main thread, each with GLib's monotonic time
// (CLOCK_MONOTONIC, microseconds), so that a harness that noted the same clock at the launch can
// place them on the path to the workspace's load.
namespace vantu::gtkui::startup {

void mark(std::string step);
const std::vector<std::pair<std::string, long long>>& marks();

}  // namespace vantu::gtkui::startup
