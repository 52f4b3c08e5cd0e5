#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/WebView.h"
#include "platform/Window.h"

namespace vantu::platform {

class CookieStore;
class MenuBar;
class ShellView;

struct AboutInfo {
    std::string name;
    std::string version;
    std::string credits;
};

struct WindowSpec {
    std::string title;
    Size contentSize;
    Size minimumSize;
    enum class Controls {
        all,
        // Closed and resized, never minimised.
        noMinimize,
    };
    Controls controls = Controls::all;
    // Whether the window's bar shows its title; the main window's workspace starts right below a
    // bar that shows none.
    bool titleShown = false;
};

struct WebViewConfiguration {
    enum class Store { workspace, browser };
    Store store = Store::workspace;
    bool audioNeedsUserAction = true;
    bool videoNeedsUserAction = false;
    bool elementFullscreen = true;
    // Whether a script may open a window without a person's gesture. Off, the engine asks for new
    // windows only after a gesture, which lets every request it asks about count as the user's.
    bool scriptsOpenWindowsWithoutGesture = false;
    // Appended by the engine to its user agent; empty keeps the engine's default.
    std::string applicationName;
    std::vector<UserScript> userScripts;
};

// What a web view made for a page's new-window request carries of its opener.
struct PopupConfiguration {
    enum class Content {
        // The opener's user scripts and settings, as the engine passes them on.
        opener,
        // A fresh content manager holding only `userScripts`.
        fresh,
    };
    Content content = Content::opener;
    std::vector<UserScript> userScripts;
};

// A small panel with a title and no window controls: a wrapping label above one button.
struct PanelSpec {
    std::string title;
    Size contentSize;
    std::string label;
    std::string button;
};

// The application object: its windows, activation and life cycle, and the factory of the
// toolkit objects the core owns.
class Application {
public:
    virtual ~Application() = default;

    virtual std::shared_ptr<WebView> createWebView(const WebViewConfiguration& configuration) = 0;
    // The engine's web view for a new-window request of `opener`: it shares the opener's session
    // and web process, and the engine loads the request into it once it is answered.
    virtual std::shared_ptr<WebView> createPopupWebView(WebView& opener, const PopupConfiguration& configuration) = 0;
    // A window whose content is `content`, not yet shown.
    virtual std::shared_ptr<Window> createWindow(const WindowSpec& windowSpec, WebView& content) = 0;
    // The window's content becomes the shell's root view over the workspace web view.
    virtual std::shared_ptr<ShellView> createShellView(Window& window, WebView& workspace) = 0;
    virtual CookieStore& workspaceCookieStore() = 0;
    virtual MenuBar& menuBar() = 0;
    // A panel, not yet shown, above every other window of the application; its button and
    // Escape call `onCancel`.
    virtual std::shared_ptr<Window> createPanel(const PanelSpec& panel, std::function<void()> onCancel) = 0;

    // The application's window that has the keyboard focus; none while another application has it.
    virtual Window* activeWindow() const = 0;
    // Presents the application's active window.
    virtual void activate() = 0;
    virtual void showAbout(const AboutInfo& info) = 0;
    // Asks to quit: onQuitRequest may hold the request and answer it later.
    virtual void requestQuit() = 0;

    // GApplication's first activation: the application builds and shows its windows.
    std::function<void()> onStartup;
    // Every later activation, such as a second launch reaching the running instance.
    std::function<void()> onActivate;
    // Whether one of the application's windows has the focus, on each change.
    std::function<void(bool active)> onActiveChange;
    // The quit gate: `answer` quits with true and stays with false, at once or later, and is
    // called once. Unset quits at once.
    std::function<void(std::function<void(bool quit)> answer)> onQuitRequest;
    // GApplication's shutdown, as the main loop ends.
    std::function<void()> onShutdown;
};

}  // namespace vantu::platform
