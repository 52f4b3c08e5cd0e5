#pragma once

#include <string>

namespace vantu::browser {

// The landing page every tab opened without an address shows, loaded with no base address:
// a search form on the configured search endpoint and the configured reference sites.
const std::string& inspirationHTML();

}  // namespace vantu::browser
