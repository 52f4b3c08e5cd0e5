// Vantu: the desktop home of the Vantu workspace. This is the one place where the application's
// long-lived objects are built and wired; everything else receives what it needs.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuildInfo.h"
#include "agent/AgentBridgeController.h"
#include "app/CommandRouter.h"
#include "app/ErrorPresenter.h"
#include "app/Launch.h"
#include "app/Lifecycle.h"
#include "app/MainMenu.h"
#include "app/RenderingChoice.h"
#include "app/WorkspaceNavigation.h"
#include "app/WorkspaceWindow.h"
#include "browser/BrowserController.h"
#include "capture/BrowserCapture.h"
#include "common/Configuration.h"
#include "editors/EditorReview.h"
#include "editors/EditorWindows.h"
#include "folder/LocalFolderController.h"
#include "gtk/app/AdwApplicationAdapter.h"
#include "gtk/app/AdwSheetPresenter.h"
#include "gtk/app/Catalogue.h"
#include "gtk/app/Commands.h"
#include "gtk/app/DesktopRendering.h"
#include "gtk/app/FileChooserDialogAdapter.h"
#include "gtk/app/GLibMainLoop.h"
#include "gtk/app/GioDesktop.h"
#include "gtk/app/GioFileSystem.h"
#include "gtk/app/GioProcessLauncher.h"
#include "gtk/app/KeyFileSettingsStore.h"
#include "gtk/app/LaunchOptions.h"
#include "gtk/browser/BrowserView.h"
#include "gtk/browser/WebKitBrowserProfile.h"
#include "gtk/capture/CaptureWindowFactory.h"
#include "gtk/net/SoupCookieParser.h"
#include "gtk/net/SoupHttpClient.h"
#include "page-scripts/PageScripts.h"
#include "page/PageScripts.h"
#include "shell/DesktopShell.h"
#include "signin/SignInFlow.h"
#include "update/FeedUpdater.h"
#include "workspace/Backend.h"
#ifdef VANTU_WITH_TEST_HOOKS
#include "gtk/testing/BrowserTestHooks.h"
#include "gtk/testing/StartupTrace.h"
#include "gtk/testing/TestChannel.h"
#include "gtk/testing/TestHooks.h"
#include "gtk/testing/TimedRequestHooks.h"
#endif

namespace {

std::string userDirectory(const char* base) {
    char* path = g_build_filename(base, "vantu", nullptr);
    std::string result(path);
    g_free(path);
    return result;
}

std::optional<std::string> environment(const char* name) {
    const char* value = g_getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The start-up's steps, for its measurement in a development build.
void startupStep(const char* name) {
#ifdef VANTU_WITH_TEST_HOOKS
    vantu::gtkui::startup::mark(name);
#else
    (void)name;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantu;
    startupStep("main");
    gtkui::useTextCatalogue();
    gtkui::LaunchOptions launch;
    std::optional<std::string> configPath = environment("VANTU_CONFIG");
    if (configPath && configPath->empty()) configPath.reset();
    std::vector<char*> passOn{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc)
            configPath = argv[++i];
        else if (arg.rfind("--config=", 0) == 0)
            configPath = arg.substr(9);
        else
            passOn.push_back(argv[i]);
    }
    if (configPath) {
        if (auto problem = gtkui::readLaunchKeyFile(*configPath, launch)) {
            std::fprintf(stderr, "%s\n", problem->c_str());
            return 2;
        }
    }
    if (auto problem = common::installConfiguration(launch.configuration)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 2;
    }
    // The scripts the core runs in pages, from the resources built in.
    page::installScripts({pagescripts::text("workspace-bridge.js"), pagescripts::text("editor-state.js"),
                          pagescripts::text("page-text.js")});

    gtkui::KeyFileSettingsStore settings(userDirectory(g_get_user_config_dir()) + "/settings.ini");
    const auto renderer =
        app::chooseRenderer(settings, environment("VANTU_RENDERING"), gtkui::DesktopRendering::hasRenderNode());
    launch.runtime.cpuRendering = renderer == app::Renderer::cpu;
    if (launch.runtime.cpuRendering && !g_getenv("GSK_RENDERER")) g_setenv("GSK_RENDERER", "cairo", TRUE);
    launch.runtime.dataDirectory = userDirectory(g_get_user_data_dir());
    launch.runtime.cacheDirectory = userDirectory(g_get_user_cache_dir());

    // The graphics stack's warnings about the fallbacks it takes (no DRI3, no usable GPU device) say
    // nothing a user can act on; here and in the web processes they stay quiet unless asked for.
    if (!g_getenv("EGL_LOG_LEVEL")) g_setenv("EGL_LOG_LEVEL", "fatal", TRUE);

    // The toolkit comes up before the application runs, so that every widget can be built here.
    // libadwaita comes up with the toolkit: brought up later, after GTK's own theme has been
    // loaded, it would load a second theme over the first.
    gtk_init();
    startupStep("toolkit");
    adw_init();
    startupStep("styles");
    gtk_window_set_default_icon_name("org.vantu.Vantu");
    GtkApplication* gapp = GTK_APPLICATION(adw_application_new("org.vantu.Vantu", G_APPLICATION_DEFAULT_FLAGS));
    if (renderer == app::Renderer::cpu) {
        // Applied once the application's own start-up has set the toolkit up; no C++ object is
        // reached.
        g_signal_connect(
            gapp, "startup", G_CALLBACK(+[](GApplication*, gpointer) {
                if (app::prefersClassicScrollbars(app::Renderer::cpu, gtkui::DesktopRendering::overlayScrolling()))
                    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
            }),
            nullptr);
    }
    gtkui::GLibMainLoop loop;
    gtkui::AdwApplicationAdapter application(gapp, loop, launch.runtime);
    gtkui::AdwSheetPresenter sheets;
    gtkui::GioDesktop systemDesktop(launch.openedLog);
    // The whole application shares one desktop, which tells of a web address no browser opened.
    app::OpeningDesktop desktop(systemDesktop);
    gtkui::SoupHttpClient http(launch.runtime.trustedCertificate);
    gtkui::SoupCookieParser cookieParser;
    gtkui::GioProcessLauncher processLauncher;
    // The account's backend, which the browser's bookmarks and captures reach on their own.
    auto backend = std::make_shared<workspace::SessionBackend>(workspace::SessionServices{http, application, loop});

    // The native browser panel: its own profile, its widgets and the controller over them. Its
    // pages wait for first use.
    gtkui::WebKitBrowserProfile browserProfile(loop, {launch.runtime.dataDirectory, launch.runtime.cacheDirectory,
                                                      application.trustedCertificate(), launch.runtime.cpuRendering});
    auto browserView = std::make_shared<gtkui::BrowserView>();
    browserView->windowResolver = [&application](GtkWindow* toplevel) { return application.windowFor(toplevel); };
    auto browser = browser::BrowserController::create({loop, desktop, sheets, browserProfile, backend}, browserView);
    // Its captures: the screenshot and page-text windows and their uploads.
    gtkui::CaptureWindowFactory captureWindows(GTK_APPLICATION(gapp));
    auto captures = capture::BrowserCapture::create({loop, desktop, sheets, captureWindows}, browser, backend);
    browser->setCaptures(captures);

    // The local reference folder, remembered in the settings and looked at only while the page's
    // request runs.
    gtkui::GioFileSystem files;
    gtkui::FileChooserDialogAdapter folderChooser;
    auto localFolder = folder::LocalFolderController::create({settings, files, folderChooser, desktop, sheets, loop});

    // Updates: the release feed, or word that the package manager brings them; a build that names
    // neither has no updater.
    std::unique_ptr<update::FeedUpdater> updater;
    if (const auto& config = common::configuration(); config.updatesFromPackageManager || !config.updateFeed.empty())
        updater = std::make_unique<update::FeedUpdater>(
            // The updater offers its download page itself when no browser opens it.
            update::UpdaterServices{loop, http, sheets, systemDesktop},
            update::UpdaterSettings{
                config.updatesFromPackageManager ? update::UpdateSource::packageManager : update::UpdateSource::feed,
                config.updateFeed, VANTU_VERSION, config.automaticUpdateChecks});
    auto* feedUpdater = updater.get();

    platform::Updater* const updates = updater.get();

    // Every native failure's alert, and the offer of an address no browser opened.
    auto errors = app::ErrorPresenter::create({sheets, desktop});
    // The unsaved-work review, and the popup and editor windows with their bookkeeping.
    auto review = editors::EditorReview::create({application, loop, sheets});
    if (auto wait = common::configuration().editorAnswerWait) review->answerWait = *wait;
    auto popups = editors::EditorWindows::create({application, loop, sheets, desktop}, review);
    // The agent bridge's supervisor with its setup and menu.
    auto agentBridge = agent::AgentBridgeController::create(
        {loop,
         processLauncher,
         files,
         desktop,
         sheets,
         application.menuBar(),
         {app::MainMenu::action::startAgentBridge, app::MainMenu::action::stopAgentBridge,
          app::MainMenu::action::agentBridgeStatus}});
    auto workspace = app::WorkspaceWindow::create({application, loop, settings, http});
    auto navigation =
        app::WorkspaceNavigation::create({loop, sheets, desktop}, {workspace, popups, review, errors, localFolder});
    auto router =
        app::CommandRouter::create({application, VANTU_VERSION, updates}, {workspace, popups, review, agentBridge});
    auto lifecycle = app::Lifecycle::create({application, updates}, {workspace, popups, review, agentBridge});
    if (feedUpdater) {
        // Its dialogs concern the whole application: they attach to the main window.
        std::weak_ptr<app::WorkspaceWindow> weak = workspace;
        feedUpdater->onParentWindow = [weak]() -> std::shared_ptr<platform::Window> {
            auto owner = weak.lock();
            return owner ? owner->window() : nullptr;
        };
    }

    // What the launch makes, with the main window and the workspace web view.
    // What the launch makes, with the main window and the workspace web view.
    app::Launched launched;
    application.onStartup = [&] {
        startupStep("registered");
        launched = app::launch({application, loop, settings, sheets, desktop, &desktop, http, &cookieParser, updates,
                                browser, localFolder, captures, backend, startupStep},
                               {errors, review, popups, agentBridge, workspace, navigation, router});
    };
    lifecycle->attach();
    gtkui::installCommands(gapp, router);

#ifdef VANTU_WITH_TEST_HOOKS
    std::unique_ptr<gtkui::TestChannel> testChannel;
    std::unique_ptr<gtkui::TestHooks> hooks;
    std::unique_ptr<gtkui::BrowserTestHooks> browserHooks;
    std::unique_ptr<gtkui::TimedRequestHooks> timedRequests;
    if (launch.testHooksDirectory) {
        testChannel = std::make_unique<gtkui::TestChannel>(gapp, *launch.testHooksDirectory);
        hooks = std::make_unique<gtkui::TestHooks>(
            gapp, gtkui::TestHooks::Targets{workspace, navigation, popups, review, router, agentBridge}, *testChannel);
        hooks->mainLoop = &loop;
        hooks->backend = backend.get();
        browserHooks =
            std::make_unique<gtkui::BrowserTestHooks>(gapp, application, browser, captures, browserView, *testChannel);
        timedRequests = std::make_unique<gtkui::TimedRequestHooks>(
            gapp, gtkui::TimedRequestHooks::Targets{loop, http, *backend, captures}, *testChannel);
    }
#endif

    startupStep("services built");
    int status = g_application_run(G_APPLICATION(gapp), static_cast<int>(passOn.size()), passOn.data());
#ifdef VANTU_WITH_TEST_HOOKS
    timedRequests.reset();
    browserHooks.reset();
    hooks.reset();
    testChannel.reset();
#endif
    application.onStartup = nullptr;
    launched = {};
    lifecycle.reset();
    router.reset();
    navigation.reset();
    workspace.reset();
    agentBridge.reset();
    popups.reset();
    review.reset();
    errors.reset();
    updater.reset();
    localFolder.reset();
    browser->setCaptures(nullptr);
    captures.reset();
    browser.reset();
    browserView.reset();
    g_object_unref(gapp);
    return status;
}
