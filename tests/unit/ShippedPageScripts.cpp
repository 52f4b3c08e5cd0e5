// Every unit suite runs the core with the page scripts the application ships, read from the
// source tree before any test starts.

#include <fstream>
#include <sstream>
#include <string>

#include "page/PageScripts.h"

namespace {

std::string shipped(const char* name) {
    std::ifstream file(std::string(VANTU_PAGE_SCRIPTS_DIR) + "/" + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

const bool installed = [] {
    vantu::page::installScripts({shipped("workspace-bridge.js"), shipped("editor-state.js"), shipped("page-text.js")});
    return true;
}();

}  // namespace
