#pragma once

#include <string>

namespace vantu::page {

// The scripts the core runs in pages, as the build ships them (src/page-scripts). The toolkit
// reads them from the application's resources and the composition root installs them once,
// before any page exists; until then each is empty.
struct PageScripts {
    // workspace-bridge.js: a function of the native features, see PageEvents::bridgeScript.
    std::string workspaceBridge;
    // editor-state.js: answers {dirty, blocked} from an editor window's page.
    std::string editorState;
    // page-text.js: a browser page's selected or whole text, its address and title.
    std::string pageText;
};

void installScripts(PageScripts scripts);
const PageScripts& scripts();

}  // namespace vantu::page
