// The page-to-native message protocol and the native-to-page events of the workspace bridge.

#include <cmath>
#include <cstddef>
#include <string_view>

#include "common/UrlPath.h"
#include "folder/LocalFolder.h"
#include "policy/NavigationPolicy.h"
#include "shell/DesktopShell.h"

namespace vantu::shell {
namespace {

using nlohmann::json;
namespace NavigationPolicy = policy::NavigationPolicy;

constexpr std::string_view studioPath = "/studio";
constexpr std::size_t rememberedRequestLimit = 32;
constexpr double smallestCanvasWidth = 260;
constexpr double smallestCanvasHeight = 100;  // exclusive

constexpr const char* layoutEventScript = "window.dispatchEvent(new Event('lumaform-native-layout'))";
constexpr const char* authFinishedScript = "window.dispatchEvent(new Event('lumaform-auth-finished'))";
constexpr const char* commandScript =
    "window.dispatchEvent(new CustomEvent('lumaform-native-command',{detail:action}));";
// The engine refuses booleans and arrays as arguments, so records travel as JSON text.
constexpr const char* captureScript =
    "window.dispatchEvent(new CustomEvent('lumaform-native-capture',{detail:JSON.parse(resource)}));";
constexpr const char* folderStatusScript =
    "window.dispatchEvent(new CustomEvent('lumaform-local-folder-status',{detail:JSON.parse(status)}));";
constexpr const char* navigationResultScript =
    "window.dispatchEvent(new CustomEvent('lumaform-browser-navigation-result',{detail:{requestId,status}}));";

constexpr const char* reviewMessage = "Open this address in Browser?";
constexpr const char* reviewNotice =
    "\n\nAgent has not read or verified this website. Opening sends a navigation request; saving page text is "
    "a separate action. Browser redirects and page behavior follow the normal browser policy.";
constexpr const char* openButton = "Open address";
constexpr const char* cancelButton = "Cancel";

bool isStudioAddress(std::string_view url) { return common::UrlPath::decoded(url) == studioPath; }

bool isProductionStudio(std::string_view url) {
    return NavigationPolicy::isProduction(url) && isStudioAddress(url);
}

bool isTrue(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

bool isText(const json& body, const char* key, std::string_view value) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

std::optional<double> finiteNumber(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<double> finiteNumber(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return std::nullopt;
    return finiteNumber(*it);
}

// A list of exactly three finite numbers from 0 to 255, as an opaque colour.
std::optional<platform::Color> canvasColor(const json& body) {
    auto it = body.find("canvasColor");
    if (it == body.end() || !it->is_array() || it->size() != 3) return std::nullopt;
    double components[3];
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = finiteNumber((*it)[i]);
        if (!number || *number < 0 || *number > 255) return std::nullopt;
        components[i] = *number / 255;
    }
    return platform::Color{components[0], components[1], components[2], 1};
}

std::string jsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

const std::string& DesktopShell::bridge() {
    static const std::string script = R"JS((function () {
  var root = document.documentElement;
  root.classList.add('lumaform-native');
  root.dataset.nativeBrowserNavigation = 'true';
  root.dataset.nativeEditorChrome = 'true';
  root.dataset.nativeSettingsReady = 'true';
  root.dataset.nativeLocalFolder = 'true';
  if (window.dispatchEvent) window.dispatchEvent(new Event('lumaform-native-layout'));

  var scheduled = false;
  var observed = null;
  var resizeObserver = new ResizeObserver(function () { schedule(); });
  var appearanceObserver = new MutationObserver(function () { schedule(); });

  function schedule() {
    if (scheduled) return;
    scheduled = true;
    Promise.resolve().then(report);
  }

  function report() {
    scheduled = false;
    var canvas = document.querySelector('.story-canvas');
    if (canvas !== observed) {
      if (observed) resizeObserver.unobserve(observed);
      appearanceObserver.disconnect();
      if (canvas) {
        resizeObserver.observe(canvas);
        appearanceObserver.observe(canvas, { attributes: true, attributeFilter: ['class', 'style'] });
      }
      observed = canvas;
    }
    var rect = canvas ? canvas.getBoundingClientRect() : null;
    var canvasColor = canvas
      ? getComputedStyle(canvas).backgroundColor.replace(/[^0-9.,]/g, '').split(',').slice(0, 3).map(Number)
      : null;
    var element = document.documentElement;
    window.webkit.messageHandlers.lumaformWorkspace.postMessage({
      kind: 'layout',
      path: location.pathname,
      studio: document.querySelector('.studio-shell') !== null,
      captureReady: element.dataset.nativeCaptureReady === 'true',
      promptCaptureReady: element.dataset.nativeCapturePromptReady === 'true',
      editorPresented: document.querySelector('.timeline-editor, .director-stage-editor') !== null,
      theme: element.dataset.theme || 'dark',
      canvasColor: canvasColor,
      x: rect ? rect.x : 0,
      y: rect ? rect.y : 0,
      w: rect ? rect.width : 0,
      h: rect ? rect.height : 0
    });
  }

  window.addEventListener('resize', schedule);
  window.addEventListener('lumaform-native-layout', schedule);
  window.addEventListener('transitionend', function (event) {
    if (event.target === observed && event.propertyName === 'background-color') schedule();
  });

  new MutationObserver(schedule).observe(root, { childList: true, subtree: true });
  new MutationObserver(schedule).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  schedule();
})();
)JS";
    return script;
}

void DesktopShell::installBridge() {
    auto workspace = workspace_.lock();
    if (workspace) {
        workspace->addUserScript({bridge(), platform::UserScript::Injection::documentEnd, true});
        // The callback lives on the view it names, so the raw pointer is valid whenever it runs.
        workspace->onScriptMessage = [weak = weak_from_this(), view = workspace.get()](
                                         const platform::ScriptMessage& message) {
            if (auto self = weak.lock()) self->didReceiveScriptMessage(view, message);
        };
    }
    if (localFolder_) {
        localFolder_->changed = [weak = weak_from_this()](const nlohmann::json& status) {
            if (auto self = weak.lock()) self->forwardFolderStatus(status);
        };
    }
    if (browser_) {
        browser_->onCaptureSaved = [weak = weak_from_this()](const nlohmann::json& resource,
                                                             browser::CaptureDestination destination) {
            if (auto self = weak.lock()) self->forwardCapture(resource, destination);
        };
    }
}

bool DesktopShell::onStudioPage() const {
    if (!studio) return false;
    auto workspace = workspace_.lock();
    if (!workspace) return false;
    auto url = workspace->url();
    return url && isStudioAddress(*url);
}

void DesktopShell::didReceiveScriptMessage(const platform::WebView* sender, const platform::ScriptMessage& message) {
    // Trust comes only from what the engine tagged the message with, never from the body.
    auto workspace = workspace_.lock();
    if (sender != workspace.get()) return;
    if (message.frame.frameURL.empty() || !NavigationPolicy::isProduction(message.frame.frameURL)) return;
    if (!policy::BrowserPolicy::trustedBridge(message.frame.host, message.frame.protocol, message.frame.port,
                                              message.frame.isMainFrame))
        return;

    const json& body = message.body;
    if (!body.is_object()) return;
    auto kindEntry = body.find("kind");
    if (kindEntry == body.end() || !kindEntry->is_string()) return;
    const std::string& kind = kindEntry->get_ref<const std::string&>();

    if (kind == "settings-local-folder") {
        if (!onStudioPage()) return;
        auto window = window_.lock();
        if (!window || !localFolder_) return;
        auto action = folder::LocalFolderPolicy::action(body);
        if (!action) return;
        auto view = workspace_.lock();
        auto url = view ? view->url() : std::nullopt;
        if (!url) return;
        // The folder controller asks again before it acts: the page may have moved on by then.
        auto stillAllowed = [weak = weak_from_this(), remembered = *url] {
            auto self = weak.lock();
            if (!self || !self->studio) return false;
            auto current = self->workspace_.lock();
            if (!current) return false;
            auto now = current->url();
            return now && *now == remembered && NavigationPolicy::isProduction(remembered);
        };
        localFolder_->perform(*action, *window, std::move(stillAllowed));
    } else if (kind == "settings-check-updates") {
        if (!onStudioPage() || body.size() != 1) return;
        if (onCheckUpdates) onCheckUpdates();
    } else if (kind == "browser-open") {
        if (!onStudioPage()) return;
        auto url = workspace ? workspace->url() : std::nullopt;
        if (!url || !NavigationPolicy::isProduction(*url)) return;
        if (body.size() != 2) return;
        auto proposal = body.find("proposal");
        if (proposal == body.end() || !proposal->is_object()) return;
        auto record = policy::BrowserPolicy::agentNavigation(*proposal);
        if (!record) return;
        reviewBrowserNavigation(*record);
    } else if (kind == "layout") {
        applyLayout(body);
    }
}

void DesktopShell::applyLayout(const nlohmann::json& body) {
    editorPresented = isTrue(body, "editorPresented");

    const bool wasStudio = studio;
    bool nowStudio = false;
    if (auto workspace = workspace_.lock()) {
        if (auto url = workspace->url())
            nowStudio = isProductionStudio(*url) && isText(body, "path", studioPath) && isTrue(body, "studio") &&
                        isTrue(body, "captureReady");
    }
    studio = nowStudio;
    if (browser_) browser_->supportsPromptCapture = studio && isTrue(body, "promptCaptureReady");
    if (studio != wasStudio && onStudioChange) onStudioChange(studio);

    if (!studio) {
        if (localFolder_) localFolder_->cancel();
        showCanvas();
    }

    const bool light = isText(body, "theme", "light");
    services_.settings.setText(themeKey, light ? "light" : "dark");
    applyTheme(light);

    if (auto window = window_.lock()) window->setBackgroundColor(studio ? canvasColor(body) : std::nullopt);

    updateSelection(false);

    canvasFrame.reset();
    auto workspace = workspace_.lock();
    auto x = finiteNumber(body, "x");
    auto y = finiteNumber(body, "y");
    auto w = finiteNumber(body, "w");
    auto h = finiteNumber(body, "h");
    if (studio && workspace && x && y && w && h && *w >= smallestCanvasWidth && *h > smallestCanvasHeight) {
        // Page rectangles are CSS pixels from the top left; the view's are points from the bottom left.
        const double zoom = workspace->pageZoom();
        const double height = workspace->boundsSize().height;
        canvasFrame = platform::Rect{*x * zoom, height - (*y + *h) * zoom, *w * zoom, *h * zoom};
    }

    positionBrowser();
}

void DesktopShell::reviewBrowserNavigation(const policy::BrowserPolicy::AgentNavigation& record) {
    auto window = window_.lock();
    auto workspace = workspace_.lock();
    auto studioURL = workspace ? workspace->url() : std::nullopt;
    if (browserNavigationPending || !window || services_.sheets.hasSheet(*window) || !studioURL) {
        navigationResult(record.requestId, "unavailable");
        return;
    }
    for (const auto& id : reviewedBrowserRequests)
        if (id == record.requestId) {
            navigationResult(record.requestId, "already-requested");
            return;
        }

    platform::Alert alert;
    alert.message = reviewMessage;
    alert.informativeText = record.title + "\n\n" + record.url + "\n\n" + record.reason + reviewNotice;
    alert.buttons = {openButton, cancelButton};

    browserNavigationPending = true;
    auto answered = std::make_shared<bool>(false);
    services_.sheets.present(
        *window, std::move(alert),
        [weak = weak_from_this(), record, studioURL = *studioURL, answered](platform::AlertResponse response) {
            auto self = weak.lock();
            if (!self || *answered) return;
            *answered = true;
            self->browserNavigationPending = false;

            auto current = self->workspace_.lock();
            auto currentURL = current ? current->url() : std::nullopt;
            const bool stillStudio =
                self->studio && currentURL && *currentURL == studioURL && isProductionStudio(studioURL);
            std::string status = "unavailable";
            if (stillStudio) {
                if (response.button == 0) {
                    self->showBrowser();
                    if (self->browser_ && self->browser_->openReviewedAddress(record.url)) {
                        self->reviewedBrowserRequests.push_back(record.requestId);
                        while (self->reviewedBrowserRequests.size() > rememberedRequestLimit)
                            self->reviewedBrowserRequests.pop_front();
                        status = "requested";
                    }
                } else {
                    status = "declined";
                }
            }
            self->navigationResult(record.requestId, status);
        });
}

void DesktopShell::navigationResult(const std::string& requestId, const std::string& status) {
    auto workspace = workspace_.lock();
    if (!workspace) return;
    auto url = workspace->url();
    if (!url || !isProductionStudio(*url)) return;
    workspace->callAsyncFunction(navigationResultScript, json{{"requestId", requestId}, {"status", status}});
}

void DesktopShell::command(const std::string& action) {
    auto workspace = workspace_.lock();
    if (!studio || !workspace) return;
    workspace->callAsyncFunction(commandScript, json{{"action", action}});
}

void DesktopShell::dispatchLayoutEvent() {
    if (auto workspace = workspace_.lock()) workspace->evaluateScript(layoutEventScript);
}

void DesktopShell::dispatchAuthFinished() {
    if (auto workspace = workspace_.lock()) workspace->evaluateScript(authFinishedScript);
}

void DesktopShell::forwardFolderStatus(const nlohmann::json& status) {
    if (!onStudioPage()) return;
    auto workspace = workspace_.lock();
    auto url = workspace ? workspace->url() : std::nullopt;
    if (!url || !NavigationPolicy::isProduction(*url)) return;
    workspace->callAsyncFunction(folderStatusScript, json{{"status", jsonText(status)}});
}

void DesktopShell::forwardCapture(nlohmann::json resource, browser::CaptureDestination destination) {
    if (!studio || !resource.is_object()) return;
    if (destination == browser::CaptureDestination::canvas) showCanvas();
    resource["destination"] = browser::toString(destination);
    auto workspace = workspace_.lock();
    if (!studio || !workspace) return;
    workspace->callAsyncFunction(captureScript, json{{"resource", jsonText(resource)}});
}

}  // namespace vantu::shell
