#include "app/WorkspaceNavigation.h"

#include <utility>

#include <boost/url.hpp>

#include "browser/BrowserDelegatePolicy.h"
#include "common/FilePath.h"
#include "common/Text.h"
#include "common/Translate.h"
#include "media/MediaPermissionPrompt.h"
#include "navigation/NavigationPolicy.h"
#include "page/Origin.h"

namespace vantu::app {

using navigation::NavigationDestination;
namespace NavigationPolicy = navigation::NavigationPolicy;

namespace {

constexpr auto editorLoadTimeout = std::chrono::seconds(60);

// Whether a refused address may still be a subframe's, to be judged once the engine says which
// frame it is for: HTTPS without credentials, or a document that needs no network at all.
// Plain HTTP, credentials, mail and telephone addresses and other schemes never get that far.
bool judgedAtResponse(std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return false;
    const auto scheme = common::Text::asciiLowercase(parsed->scheme());
    if (scheme == "https") return !parsed->has_userinfo();
    return scheme == "data" || scheme == "blob" || scheme == "about";
}

}  // namespace

std::shared_ptr<WorkspaceNavigation> WorkspaceNavigation::create(Services services, Peers peers) {
    return std::shared_ptr<WorkspaceNavigation>(new WorkspaceNavigation(services, std::move(peers)));
}

void WorkspaceNavigation::beginSignIn(signin::SignInMode mode) {
    if (auto flow = signIn.lock()) flow->begin(mode);
}

void WorkspaceNavigation::wire(platform::WebView& view) { view.setDelegate(weak_from_this()); }

void WorkspaceNavigation::provisionalStarted(platform::WebView& view) {
    if (isWorkspace(view)) peers_.workspace->loadStarted();
}

void WorkspaceNavigation::committed(platform::WebView& view) {
    if (isWorkspace(view)) peers_.workspace->loadCommitted();
}

void WorkspaceNavigation::finished(platform::WebView& view) {
    if (!isWorkspace(view)) return peers_.popups->loadFinished(view);
    peers_.workspace->loadFinished();
}

void WorkspaceNavigation::failed(platform::WebView& view, const common::Error& error, const std::string&) {
    navigationFailed(view, error);
}

void WorkspaceNavigation::titleChanged(platform::WebView& view) { peers_.popups->titleChanged(view); }

// Only the workspace's page has the channel to the shell.
void WorkspaceNavigation::scriptMessageReceived(platform::WebView& view, const platform::ScriptMessage& message) {
    if (!isWorkspace(view)) return;
    if (auto shell = peers_.workspace->shell.lock()) shell->didReceiveScriptMessage(&view, message);
}

void WorkspaceNavigation::closeRequested(platform::WebView& view) {
    // As if its close button were pressed, so the window's close review applies.
    if (auto* host = view.window()) host->performClose();
}

void WorkspaceNavigation::mediaPermissionRequested(platform::WebView& view,
                                                   const platform::MediaPermissionRequest& request,
                                                   std::function<void(platform::PermissionDecision)> answer) {
    askForMedia(view, request, std::move(answer));
}

bool WorkspaceNavigation::mediaRequestTagged(platform::WebView&, const platform::MediaPermissionRequest& request) {
    return mediaPermission(request) != platform::PermissionDecision::deny;
}

void WorkspaceNavigation::downloadStarted(platform::WebView& view, std::shared_ptr<platform::Download> download) {
    adoptDownload(view, *download);
}

bool WorkspaceNavigation::runFileChooser(platform::WebView& view, const platform::FileChooserRequest& request,
                                         std::function<void(std::optional<std::vector<std::string>>)> answer) {
    platform::Desktop::OpenOptions options;
    options.allowsMultipleSelection = request.allowsMultipleSelection;
    options.canChooseDirectories = request.allowsDirectories;
    options.canChooseFiles = true;
    services_.desktop.chooseFiles(sheetWindowFor(view), options, std::move(answer));
    return true;
}

void WorkspaceNavigation::userInput(platform::WebView& view) {
    inputs_.personInput();
    if (isWorkspace(view) && peers_.localFolder) peers_.localFolder->personInput();
}

void WorkspaceNavigation::adoptDownload(platform::WebView& view, platform::Download& download) {
    std::weak_ptr<WorkspaceNavigation> weak = weak_from_this();
    platform::WebView* raw = &view;
    // A save panel the user cancelled ends the download silently: the engine reports that end
    // as a failure, which is not one.
    auto declined = std::make_shared<bool>(false);
    download.onDecideDestination = [weak, raw, declined](const std::string& suggested,
                                                         std::function<void(std::optional<std::string>)> answer) {
        auto self = weak.lock();
        if (!self) {
            *declined = true;
            return answer(std::nullopt);
        }
        // Only the last path component is proposed, so a suggested name never picks a folder.
        const std::string name(common::FilePath::lastComponent(suggested));
        platform::Window* parent = self->sheetWindowFor(*raw);
        auto chosen = [declined, answer = std::move(answer)](std::optional<std::string> path) {
            if (!path) *declined = true;
            answer(std::move(path));
        };
        platform::Desktop::SaveOptions options{name, true};
        options.folder = self->services_.desktop.saveFolder(platform::Desktop::UserFolder::downloads);
        self->services_.desktop.chooseSaveLocation(parent, options, std::move(chosen));
    };
    download.onFailed = [weak, declined](const common::Error& error) {
        auto self = weak.lock();
        if (self && !*declined) self->peers_.errors->report(ErrorKind::download, error);
    };
}

platform::Window* WorkspaceNavigation::sheetWindowFor(platform::WebView& view) {
    if (auto* w = view.window()) return w;
    return peers_.workspace->window().get();
}

// Which frame navigates.
//
// The engine (WebKitGTK 2.50) does not say at the action stage whether the main frame or a
// subframe navigates; a newer one that does fills `targetIsMainFrame`, and then the action
// stage alone decides, exactly as the rules say. Until then the decision is split in three:
//
// - At the action stage every address gets the rules that hold for any frame: no URL, the
//   default browser after a link click, downloads, and refusals of anything that would reach the
//   network unencrypted or with credentials in the address, or that the engine cannot show (plain
//   HTTP, mail and telephone by script, file and other schemes). A subframe getting these is the
//   price: a link clicked inside an iframe that leads outside opens in the default browser, and an
//   iframe cannot load plain HTTP (which the engine blocks in an HTTPS page anyway).
// - What only the workspace's own main frame may do, redirect the workspace (the production root,
//   sign-out) or start sign-in, is let through, and so are a refused HTTPS address (an outside
//   site, or a production address the rules keep from scripts) and data:, blob: and about:
//   documents. The web process stops a subframe's request for the redirect and sign-in addresses
//   before it leaves (NavigationPolicy::subframeMayRequest), so such a frame load fails inside its
//   frame and the server never sees it.
// - At the response stage the engine tells a main-frame document apart. A main-frame document
//   that redirects or starts sign-in is ignored and its rule applied; one that the rules do not
//   keep inside the application is ignored too, which keeps the current page and its script
//   state; a subframe's document loads.
//
// What reaches the network before such a refusal: the main frame's request itself, sent to the
// outside server with that site's cookies from the workspace's data store (those kept for
// top-level navigations included) and a form submission's body, and the response's headers and
// perhaps the start of its body coming back. Nothing of it is shown or run. No plain HTTP request
// and no address with credentials is ever sent. The same holds for the main frame's own request
// for a redirect or sign-in address: the server (or the sign-in provider) answers it as a browser's,
// sign-out included, before the application loads its own address instead.
platform::NavigationDecision WorkspaceNavigation::decideNavigation(platform::WebView& view,
                                                                   const platform::NavigationAction& action) {
    using platform::NavigationDecision;
    if (isWorkspace(view)) ++workspaceNavigationsDecided_;
    if (action.url.empty()) return NavigationDecision::cancel;
    if (action.targetIsMainFrame == false) return NavigationDecision::allow;
    const bool mainFrame = action.targetIsMainFrame.value_or(false);

    if (auto redirect = NavigationPolicy::desktopRedirect(action.url)) {
        if (!mainFrame) return NavigationDecision::allow;
        replaceMainFrame(view, *redirect);
        return NavigationDecision::cancel;
    }

    // A script's click on a link is reported as a link activation too, but without a gesture.
    const bool userInitiated = action.type == platform::NavigationType::linkActivated && action.userGesture;
    switch (NavigationPolicy::destination(action.url, userInitiated)) {
    case NavigationDestination::insideApp:
        return action.shouldPerformDownload ? NavigationDecision::download : NavigationDecision::allow;
    case NavigationDestination::authentication:
        if (!mainFrame) return NavigationDecision::allow;
        beginSignIn(signin::modeFor(action.url));
        return NavigationDecision::cancel;
    case NavigationDestination::systemBrowser:
        // One person's click opens one outside address: a click handler that clicks more links
        // in the same gesture opens nothing more.
        if (inputs_.spendOutsideOpen()) services_.desktop.openURL(action.url);
        return NavigationDecision::cancel;
    case NavigationDestination::blocked:
        if (!action.targetIsMainFrame.has_value() && judgedAtResponse(action.url)) return NavigationDecision::allow;
        return NavigationDecision::cancel;
    }
    return NavigationDecision::cancel;
}

// A redirect replaces the view's page with a load of the application's own, where the page's
// unsaved work would be lost without its word: the review asks first. An editor window keeps its
// redirects; every other view's go to the workspace.
void WorkspaceNavigation::replaceMainFrame(platform::WebView& view, const std::string& url) {
    std::shared_ptr<platform::WebView> target = peers_.workspace->webView();
    std::shared_ptr<platform::Window> parent = peers_.workspace->window();
    auto* host = view.window();
    const bool inEditor = host && peers_.popups->isEditorWindow(host);
    if (inEditor) {
        const auto* popup = peers_.popups->find(host);
        if (!popup) return;
        target = popup->webView;
        parent = popup->window;
    }
    std::weak_ptr<WorkspaceNavigation> weak = weak_from_this();
    std::weak_ptr<platform::WebView> weakTarget = target;
    std::weak_ptr<platform::Window> weakParent = parent;
    // Deferred: asking the page or loading from inside the engine's decision would re-enter it.
    services_.loop.post([weak, weakTarget, weakParent, url, inEditor] {
        auto self = weak.lock();
        if (!self) return;
        self->peers_.review->reviewEditors(
            {weakTarget}, editors::EditorReview::leavePurpose, weakParent.lock(),
            [weak, weakTarget, url, inEditor](bool approved) {
                auto self = weak.lock();
                auto target = weakTarget.lock();
                if (!approved || !self || !target) return;
                if (!inEditor) return self->peers_.workspace->load(url);
                target->load({url, platform::CachePolicy::protocolDefault, editorLoadTimeout});
            });
    });
}

// The engine asks for a new window only when a gesture opened it (scripts cannot open windows by
// themselves), which is why every request counts as the user's. One click handler can still call
// window.open in a loop: the person's input answers the first request that shows something, and
// the rest are refused until the next input.
std::shared_ptr<platform::WebView> WorkspaceNavigation::createWebView(platform::WebView& opener,
                                                                      const platform::NavigationAction& action) {
    if (!inputs_.mayOpenWindow()) return nullptr;
    // An outside address goes to the default browser, which the same input may have reached by a
    // link already.
    if (NavigationPolicy::destination(action.url, true) == NavigationDestination::systemBrowser &&
        !inputs_.spendOutsideOpen())
        return nullptr;
    const auto answered = peers_.popups->answeredRequests();
    auto view = peers_.popups->createWebView(opener, action);
    if (peers_.popups->answeredRequests() != answered) inputs_.windowOpened();
    return view;
}

platform::ResponseDecision WorkspaceNavigation::decideResponse(platform::WebView& view,
                                                               const platform::NavigationResponse& response) {
    if (isWorkspace(view)) ++workspaceResponsesDecided_;
    // Ignoring keeps the page the main frame shows. Only the main frame's document redirects or
    // starts sign-in; the web process has already refused a subframe's request for those addresses.
    if (response.isMainFrameDocument) {
        if (auto redirect = NavigationPolicy::desktopRedirect(response.url)) {
            replaceMainFrame(view, *redirect);
            return platform::ResponseDecision::ignore;
        }
        switch (NavigationPolicy::destination(response.url, false)) {
        case NavigationDestination::insideApp: break;
        case NavigationDestination::authentication:
            beginSignIn(signin::modeFor(response.url));
            return platform::ResponseDecision::ignore;
        case NavigationDestination::systemBrowser:
        case NavigationDestination::blocked: return platform::ResponseDecision::ignore;
        }
    }
    return response.canShowMimeType ? platform::ResponseDecision::allow : platform::ResponseDecision::download;
}

void WorkspaceNavigation::navigationFailed(platform::WebView& view, const common::Error& error) {
    if (isWorkspace(view)) peers_.workspace->loadFailed(error);
    peers_.errors->report(ErrorKind::load, error);
}

void WorkspaceNavigation::contentProcessTerminated(platform::WebView& view) {
    auto* window = peers_.workspace->window().get();
    if (!window) return;
    std::weak_ptr<WorkspaceNavigation> weak = weak_from_this();
    platform::WebView* raw = &view;
    services_.sheets.present(*window,
                             {text::tr("Reload Vantu"),
                              text::tr("The workspace stopped responding. Your saved work stays on Vantu."),
                              {text::tr("Reload"), text::tr("Cancel")},
                              std::nullopt},
                             [weak, raw](platform::AlertResponse response) {
                                 auto self = weak.lock();
                                 if (!self || response.button != 0) return;
                                 // The view may have gone with its window while the sheet was up.
                                 if (raw == self->peers_.workspace->webView().get()) return raw->reloadFromOrigin();
                                 if (self->peers_.popups->find(raw)) raw->reloadFromOrigin();
                             });
}

bool WorkspaceNavigation::runScriptDialog(platform::WebView& view, const platform::ScriptDialog& dialog,
                                          std::function<void(platform::ScriptDialogAnswer)> answer) {
    platform::Window* parent = sheetWindowFor(view);
    // Without a window to ask on, the page gets the cancelled answer at once instead of waiting.
    if (!parent) {
        answer({});
        return true;
    }
    platform::Alert alert;
    alert.message = "Vantu";
    // A page's text is laid out whole by the dialog: a message of megabytes would hold the
    // application up, so only as much as a dialog can show is kept.
    alert.informativeText = browser::BrowserDelegatePolicy::prefixCharacters(
        dialog.message, browser::BrowserDelegatePolicy::longestDialogText);
    if (dialog.kind == platform::ScriptDialogKind::alert) {
        alert.buttons = {text::tr("OK")};
    } else {
        alert.buttons = {text::tr("Continue"), text::tr("Cancel")};
    }
    if (dialog.kind == platform::ScriptDialogKind::prompt) {
        alert.field = platform::AccessoryField{dialog.defaultText};
        alert.field->accessibilityLabel = browser::BrowserDelegatePolicy::promptFieldLabel(dialog.message);
    }
    const auto kind = dialog.kind;
    services_.sheets.present(*parent, alert, [kind, answer](platform::AlertResponse response) {
        platform::ScriptDialogAnswer result;
        result.confirmed = response.button == 0;
        // A prompt that was not continued answers nothing, not its default text.
        if (kind == platform::ScriptDialogKind::prompt && result.confirmed) result.text = response.fieldText;
        answer(result);
    });
    return true;
}

void WorkspaceNavigation::askForMedia(platform::WebView& view, const platform::MediaPermissionRequest& request,
                                      std::function<void(platform::PermissionDecision)> answer) {
    const auto decision = mediaPermission(request);
    platform::Window* parent = sheetWindowFor(view);
    if (decision != platform::PermissionDecision::prompt || !parent)
        return answer(decision == platform::PermissionDecision::grant ? decision : platform::PermissionDecision::deny);
    services_.sheets.present(*parent, media::MediaPermissionPrompt::alert(request, view.url()),
                             [answer = std::move(answer)](platform::AlertResponse response) {
                                 answer(media::MediaPermissionPrompt::decision(response));
                             });
}

platform::PermissionDecision WorkspaceNavigation::mediaPermission(
    const platform::MediaPermissionRequest& request) const {
    if (!request.frame || !request.frame->isMainFrame) return platform::PermissionDecision::deny;
    return page::Origin::ofFrame(*request.frame).isProduction() ? platform::PermissionDecision::prompt
                                                                : platform::PermissionDecision::deny;
}

}  // namespace vantu::app
