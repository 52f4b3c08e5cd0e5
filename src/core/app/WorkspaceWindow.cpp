/*
 * Builds the main window in stages and keeps the workspace's loads, the window's size and the
 * start-up cover in step. createView comes first, because loadLanding, load and createWindow use
 * the web view without checking for it; createShellView needs the view and the window, and show
 * needs the window. Reports of a load pass on to the shell, which is held weakly, so a report that
 * comes before the shell exists or after it has gone does nothing. The size travels through the
 * settings as text, written on a resize and read back by show.
 */
#include "app/WorkspaceWindow.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "common/Configuration.h"
#include "navigation/NavigationPolicy.h"
#include "page/PageEvents.h"

namespace vantu::app {
namespace {

constexpr auto workspaceLoadTimeout = std::chrono::seconds(45);

constexpr const char* applicationName = "LumaformMac/1.0";
// Where the window's size is kept, as "<width>x<height>".
constexpr const char* frameAutosaveName = "LumaformWorkspace";
constexpr platform::Size mainWindowSize{1280, 840};
constexpr platform::Size mainWindowMinimumSize{900, 600};

// A limit set in the configuration wins over the 45 seconds above.
platform::Duration workspaceLoadLimit() {
    if (auto own = common::configuration().workspaceLoadTimeout) return *own;
    return workspaceLoadTimeout;
}

// A stored size, "<width>x<height>"; none when the text is not one.
std::optional<platform::Size> parseFrame(std::string_view text) {
    // "1280x840" reads 1280, stops at the 'x', then reads 840 from the character after it. The
    // test against the end comes before the look at the separator, so "1280" alone gives none
    // without reading past the text.
    double width = 0, height = 0;
    const char* end = text.data() + text.size();
    auto [afterWidth, widthError] = std::from_chars(text.data(), end, width);
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x') return std::nullopt;
    auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, height);
    if (heightError != std::errc()) return std::nullopt;
    return platform::Size{width, height};
}

}  // namespace

platform::URLRequest workspaceLoad(const std::string& url) {
    return {url, platform::CachePolicy::reloadRevalidatingCacheData, workspaceLoadLimit()};
}

std::shared_ptr<WorkspaceWindow> WorkspaceWindow::create(Services services) {
    return std::shared_ptr<WorkspaceWindow>(new WorkspaceWindow(services));
}

platform::WebView& WorkspaceWindow::createView() {
    platform::WebViewConfiguration configuration;
    configuration.store = platform::WebViewConfiguration::Store::workspace;
    configuration.audioNeedsUserAction = true;
    configuration.videoNeedsUserAction = false;
    configuration.elementFullscreen = true;
    configuration.scriptsOpenWindowsWithoutGesture = false;
    configuration.applicationName = applicationName;
    configuration.userScripts.push_back(
        {page::PageEvents::editorWindowsScript, platform::UserScript::Injection::documentStart, true});
    // The member shares ownership of the view, so the reference returned here stays good for as
    // long as this object keeps it.
    webView_ = services_.application.createWebView(configuration);
    return *webView_;
}

void WorkspaceWindow::loadLanding() { webView_->load(workspaceLoad(navigation::NavigationPolicy::landingURL())); }

platform::Window& WorkspaceWindow::createWindow() {
    window_ = services_.application.createWindow({"Vantu", mainWindowSize, mainWindowMinimumSize}, *webView_);
    return *window_;
}

const std::shared_ptr<platform::ShellView>& WorkspaceWindow::createShellView() {
    root_ = services_.application.createShellView(*window_, *webView_);
    return root_;
}

void WorkspaceWindow::show() {
    // The window is owned by this object and keeps these handlers, so a strong pointer in them
    // would form a cycle and neither would be freed.
    std::weak_ptr<WorkspaceWindow> weak = weak_from_this();
    window_->onCloseRequest = [weak] {
        if (auto self = weak.lock()) self->services_.application.requestQuit();
        return false;
    };
    window_->onResize = [weak](platform::Size size) {
        if (auto self = weak.lock()) self->rememberFrame(size);
    };
    // The size is set before centring, because the centred position depends on it.
    restoreFrame();
    window_->center();
    window_->present();
    services_.application.activate();
}

void WorkspaceWindow::reopen() {
    if (window_) window_->present();
}

void WorkspaceWindow::load(const std::string& url) {
    if (window_) window_->present();
    webView_->load(workspaceLoad(url));
}

std::string WorkspaceWindow::nameOf(const platform::WebView& page, const editors::EditorWindows& popups) const {
    if (&page == webView_.get()) return window_ ? window_->title() : std::string();
    return popups.nameOf(page);
}

void WorkspaceWindow::loadStarted() {
    if (auto shell = this->shell.lock()) shell->startupLoading();
}

void WorkspaceWindow::loadCommitted() {
    if (auto shell = this->shell.lock()) shell->finishStartup();
}

void WorkspaceWindow::loadFinished() {
    if (auto shell = this->shell.lock()) shell->finishStartup();
}

void WorkspaceWindow::loadFailed(const common::Error& error) {
    // A cancelled load is no failed start, as when another load takes its place; the cover stays
    // as it is.
    if (error.kind == common::ErrorKind::cancelled) return;
    if (auto shell = this->shell.lock()) shell->startupFailed();
}

void WorkspaceWindow::restoreFrame() {
    auto stored = services_.settings.text(frameAutosaveName);
    if (!stored) return;
    auto size = parseFrame(*stored);
    if (!size) return;
    // Each side is raised to its minimum by itself: a stored "800x700" comes back as 900 by 700. A
    // missing or unreadable size returned earlier and leaves the window at the size it was made
    // with.
    window_->setContentSize(
        {std::max(size->width, mainWindowMinimumSize.width), std::max(size->height, mainWindowMinimumSize.height)});
}

void WorkspaceWindow::rememberFrame(platform::Size size) {
    char text[64];
    char* end = text + sizeof text;
    auto width = std::to_chars(text, end, size.width, std::chars_format::fixed, 0);
    // The second test keeps room for the 'x'. Both sides are written without decimals, so 1280.4
    // by 840 is kept as "1280x840"; if either does not fit, the size stored before stays.
    if (width.ec != std::errc() || width.ptr == end) return;
    *width.ptr = 'x';
    auto height = std::to_chars(width.ptr + 1, end, size.height, std::chars_format::fixed, 0);
    if (height.ec != std::errc()) return;
    // to_chars writes no terminating zero, so the text is bounded by its end pointer.
    services_.settings.setText(frameAutosaveName, std::string(text, height.ptr));
}

}  // namespace vantu::app
