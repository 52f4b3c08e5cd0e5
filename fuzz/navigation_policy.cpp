// Every address a page can navigate to, through the workspace's classifiers, and the editor
// page's answer about unsaved work. Outside, mail and telephone addresses open only for a
// person's gesture, which decides nothing else; redirects and editor windows stay on production.
// Reads: src/core/navigation/NavigationPolicy.cpp
#include "FuzzInput.h"
#include "navigation/NavigationPolicy.h"

namespace target {

using namespace vantu;
namespace NavigationPolicy = navigation::NavigationPolicy;
using navigation::NavigationDestination;

struct Case {
    std::string url;
};

template <class Io>
void layout(Io& io, Case& c) {
    io.rest(c.url);
}

void check(const Case& c) {
    fuzz::installProduction();
    const std::string& url = c.url;
    const bool production = NavigationPolicy::isProduction(url);
    const auto clicked = NavigationPolicy::destination(url, true);
    const auto scripted = NavigationPolicy::destination(url, false);
    // Without a gesture nothing leaves the app; with one, only what a click alone may open does.
    FUZZ_CHECK(scripted != NavigationDestination::systemBrowser);
    FUZZ_CHECK(clicked == NavigationDestination::systemBrowser ? scripted == NavigationDestination::blocked
                                                               : scripted == clicked);
    if (auto redirect = NavigationPolicy::desktopRedirect(url))
        FUZZ_CHECK(production && NavigationPolicy::isProduction(*redirect) && *redirect != url);
    if (NavigationPolicy::isEditorWindow(url)) FUZZ_CHECK(production);

    auto answer = nlohmann::json::parse(url, nullptr, false);
    if (answer.is_discarded()) return;
    const auto state = NavigationPolicy::editorCloseState(answer);
    const bool readable = answer.is_object() && answer.contains("dirty") && answer["dirty"].is_boolean() &&
                          answer.contains("blocked") && answer["blocked"].is_boolean();
    // An editor that cannot be asked holds unsaved work and is not busy.
    const navigation::EditorCloseState expected =
        readable ? navigation::EditorCloseState{answer["dirty"].get<bool>(), answer["blocked"].get<bool>()}
                 : navigation::EditorCloseState{true, false};
    FUZZ_CHECK(state == expected);
}

std::vector<fuzz::Seed<Case>> seeds() {
    return {
        {"studio", {"https://workspace.vantu.example/studio?tab=files#top"}},
        {"root", {"https://workspace.vantu.example/"}},
        {"sign_out", {"https://workspace.vantu.example/sign-out?next=%2Fstudio&surface=web"}},
        {"editor", {"https://workspace.vantu.example/editor?id=0123456789abcdef&version=12"}},
        {"pricing", {"https://workspace.vantu.example:443/pricing"}},
        {"sign_in", {"https://auth.signin.example/authorize?client=desktop"}},
        {"outside", {"https://elsewhere.example/page"}},
        {"mail", {"mailto:someone@example.com?subject=Hi"}},
        {"telephone", {"TEL:+15550100"}},
        {"blob", {"blob:https://workspace.vantu.example/0b6f4d3e"}},
        {"user_info", {"https://user@workspace.vantu.example/"}},
        {"editor_state", {R"({"dirty":false,"blocked":true})"}},
    };
}

}  // namespace target

VANTU_FUZZ_TARGET()
