// Every address a page can navigate to, through the workspace's classifiers, and the editor
// page's answer about unsaved work.
#include "FuzzInput.h"
#include "policy/NavigationPolicy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantu;
    namespace NavigationPolicy = policy::NavigationPolicy;
    fuzz::installProduction();
    const std::string url(reinterpret_cast<const char*>(data), size);
    (void)NavigationPolicy::isProduction(url);
    const auto clicked = NavigationPolicy::destination(url, true);
    const auto scripted = NavigationPolicy::destination(url, false);
    // A script never reaches further than a click on the same address.
    if (scripted == policy::NavigationDestination::systemBrowser &&
        clicked != policy::NavigationDestination::systemBrowser)
        __builtin_trap();
    if (auto redirect = NavigationPolicy::desktopRedirect(url))
        if (!NavigationPolicy::isProduction(*redirect)) __builtin_trap();
    (void)NavigationPolicy::isEditorWindow(url);
    auto answer = nlohmann::json::parse(url, nullptr, false);
    if (!answer.is_discarded()) (void)NavigationPolicy::editorCloseState(answer);
    return 0;
}
