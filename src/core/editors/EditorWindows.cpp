#include "editors/EditorWindows.h"

#include <algorithm>

#include "common/Text.h"
#include "common/Translate.h"
#include "common/UrlPath.h"
#include "navigation/NavigationPolicy.h"
#include "page/PageEvents.h"

namespace vantu::editors {

using navigation::NavigationDestination;
namespace NavigationPolicy = navigation::NavigationPolicy;

std::shared_ptr<EditorWindows> EditorWindows::create(EditorWindowServices services,
                                                     std::shared_ptr<EditorReview> review) {
    return std::shared_ptr<EditorWindows>(new EditorWindows(services, std::move(review)));
}

platform::Alert EditorWindows::limitAlert() {
    return {text::tr("Three editor windows are already open"),
            text::tr("Save and close an editor window before opening another. Your current workspace stays open."),
            {text::tr("Keep editing")},
            std::nullopt,
            0};
}

std::vector<std::string> EditorWindows::editorNames(const std::vector<std::string>& pageTitles) {
    std::vector<std::string> names;
    std::vector<std::string> bases;
    for (const auto& title : pageTitles) {
        // A title on one line and of a length a title bar and a sentence can hold.
        std::string base = common::Text::oneLine(title, titleLength);
        if (base.empty()) base = text::tr("Video Editor");
        const auto earlier = std::count(bases.begin(), bases.end(), base);
        bases.push_back(base);
        names.push_back(earlier == 0 ? base : text::fill(text::tr("{0} ({1})"), {base, std::to_string(earlier + 1)}));
    }
    return names;
}

std::string EditorWindows::editorWindowTitle(const std::string& name) {
    // The name first: window lists that shorten a title keep its start.
    return text::fill(text::tr("{0} — Vantu"), {name});
}

void EditorWindows::renameEditors() {
    std::vector<PopupWindow*> editors;
    std::vector<std::string> titles;
    for (auto& popup : popupWindows)
        if (isEditorWindow(popup.window.get())) {
            editors.push_back(&popup);
            titles.push_back(popup.webView ? popup.webView->title() : std::string());
        }
    const auto names = editorNames(titles);
    for (std::size_t i = 0; i < editors.size(); ++i) {
        if (editors[i]->name == names[i]) continue;
        editors[i]->name = names[i];
        editors[i]->window->setTitle(editorWindowTitle(names[i]));
    }
}

std::string EditorWindows::nameOf(const platform::WebView& view) const {
    const PopupWindow* popup = find(&view);
    if (!popup) return {};
    return popup->name.empty() ? popup->window->title() : popup->name;
}

std::shared_ptr<platform::WebView> EditorWindows::createWebView(platform::WebView& opener,
                                                                const platform::NavigationAction& action) {
    if (action.url.empty()) return nullptr;
    // The workspace's own main frame; a frame that could not be told is not trusted to be it.
    const auto& source = action.sourceFrame;
    const bool fromWorkspace = source && source->isMainFrame && NavigationPolicy::isProduction(source->frameURL);
    // A new-window request always counts as the user's.
    switch (NavigationPolicy::destination(action.url, true)) {
    case NavigationDestination::insideApp: break;
    case NavigationDestination::systemBrowser:
        ++answeredRequests_;
        services_.desktop.openURL(action.url);
        return nullptr;
    case NavigationDestination::authentication:
        // Sign-in starts for the workspace alone, as its navigations do.
        if (!fromWorkspace) return nullptr;
        ++answeredRequests_;
        if (onSignIn) onSignIn(common::UrlPath::decoded(action.url) == "/sign-up");
        return nullptr;
    case NavigationDestination::blocked: return nullptr;
    }

    // Every window shown here speaks for the workspace: a production popup hands its page over to
    // the workspace, and a blank one is filled by whoever opened it (an embedded frame of another
    // site would write its own page under the window's sign-in title).
    if (!fromWorkspace) return nullptr;
    const bool editor = NavigationPolicy::isEditorWindow(action.url);
    platform::PopupConfiguration configuration;
    if (editor) {
        if (editorWindows.size() >= editorLimit) {
            platform::Window* parent = opener.window();
            auto main = mainWindow.lock();
            if (!parent) parent = main.get();
            if (parent) {
                ++answeredRequests_;
                services_.sheets.present(*parent, limitAlert(), [](platform::AlertResponse) {});
            }
            return nullptr;
        }
        configuration.content = platform::PopupConfiguration::Content::fresh;
        configuration.userScripts.push_back(
            {page::PageEvents::editorWindowsScript, platform::UserScript::Injection::documentStart, true});
    }

    auto view = services_.application.createPopupWebView(opener, configuration);
    constexpr auto noMinimize = platform::WindowSpec::Controls::noMinimize;
    if (!view) return nullptr;
    if (onWebViewCreated) onWebViewCreated(*view);
    auto window = services_.application.createWindow(
        editor ? platform::WindowSpec{text::tr(editorTitle), editorSize, editorMinimumSize, noMinimize, true}
               : platform::WindowSpec{text::tr(popupTitle), popupSize, {}, noMinimize, true},
        *view);
    // The limit counts from here, in the same turn as its check.
    if (editor) editorWindows.insert(window.get());
    ++answeredRequests_;
    std::weak_ptr<EditorWindows> weak = weak_from_this();
    const platform::Window* identity = window.get();
    window->onCloseRequest = [weak, identity] {
        auto self = weak.lock();
        return !self || self->closeRequested(identity);
    };
    popupWindows.push_back({window, view, {}});
    // Opened over the main window, yet a window of its own the main window may come in front of.
    auto main = mainWindow.lock();
    double step = 0;
    if (editor) {
        renameEditors();
        step = static_cast<double>(editorWindows.size() - 1);
    }
    window->centerOn(main.get(), {cascadeStep.x * step, cascadeStep.y * step});
    window->present();
    return view;
}

bool EditorWindows::closeRequested(const platform::Window* window) {
    const PopupWindow* popup = find(window);
    if (!popup) return true;
    if (!review_->windowShouldClose(popup->window, popup->webView)) return false;
    closeWithoutReview(window);
    return true;
}

void EditorWindows::titleChanged(const platform::WebView& view) {
    const PopupWindow* popup = find(&view);
    if (popup && isEditorWindow(popup->window.get())) renameEditors();
}

void EditorWindows::loadFinished(platform::WebView& view) {
    auto url = view.url();
    if (!url || !NavigationPolicy::isProduction(*url)) return;
    const PopupWindow* popup = find(&view);
    if (popup && isEditorWindow(popup->window.get())) return;
    // The popup's part ends here; the workspace shows its page once its own unsaved work, if
    // any, may go.
    if (popup) closeWithoutReview(popup->window.get());
    std::weak_ptr<platform::WebView> target = workspace;
    review_->reviewEditors(
        {target}, EditorReview::leavePurpose, mainWindow.lock(), [target, url = *url](bool approved) {
            auto view = target.lock();
            if (approved && view) view->load({url, platform::CachePolicy::reloadRevalidatingCacheData, handOffTimeout});
        });
}

void EditorWindows::closeWithoutReview(const platform::Window* window) {
    const PopupWindow* popup = find(window);
    if (!popup) return;
    popup->window->hide();
    // The window may be the one calling, from its own close or load: it goes on the loop's next turn.
    std::weak_ptr<EditorWindows> weak = weak_from_this();
    services_.loop.post([weak, window] {
        if (auto self = weak.lock()) self->windowWillClose(window);
    });
}

void EditorWindows::windowWillClose(const platform::Window* window) {
    if (!window || window == mainWindow.lock().get()) return;
    editorWindows.erase(window);
    review_->windowWillClose(window);
    std::vector<PopupWindow> released;
    for (auto it = popupWindows.begin(); it != popupWindows.end();) {
        if (it->window.get() == window) {
            released.push_back(std::move(*it));
            it = popupWindows.erase(it);
        } else {
            ++it;
        }
    }
    // A number freed by the closed window goes back to the windows after it.
    renameEditors();
}

const EditorWindows::PopupWindow* EditorWindows::find(const platform::Window* window) const {
    for (auto& popup : popupWindows)
        if (popup.window.get() == window) return &popup;
    return nullptr;
}

const EditorWindows::PopupWindow* EditorWindows::find(const platform::WebView* view) const {
    for (auto& popup : popupWindows)
        if (popup.webView.get() == view) return &popup;
    return nullptr;
}

EditorReview::Pages EditorWindows::pages() const {
    EditorReview::Pages pages;
    for (auto& popup : popupWindows)
        if (popup.webView) pages.push_back(popup.webView);
    return pages;
}

}  // namespace vantu::editors
