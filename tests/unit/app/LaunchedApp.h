/*
 * Gives test classes an application that is already running when their body starts. Setup installs
 * a configuration, builds the app over the fakes, fires startup and runs the loop; tests then act
 * through `composed` and read the results from the fakes. The optional services are passed as
 * null, so features that depend on them show their unavailable state.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ComposedApp.h"
#include "common/Configuration.h"
#include "fakes/FakeApplication.h"
#include "fakes/FakeCookieParser.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeSheetPresenter.h"

namespace vantu::app::test {

// The application launched on fakes against the production origin, with no updater,
// browser panel or folder controller.
class LaunchedApp : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = common::Configuration::builtIn();
        config.workspaceOrigin = "https://workspace.vantu.example/";
        config.authenticationHosts = {"auth.signin.example"};
        ASSERT_FALSE(common::installConfiguration(config));
        // The desktop shared as the composition root shares it.
        ComposedApp::Services services{application, loop,  settings, sheets,  opening,
                                       http,        "1.0", nullptr,  nullptr, nullptr};
        // Set by name after the positional list above. These are plain pointers to members of the
        // fixture, which therefore keeps ownership.
        services.cookieParser = &parser;
        services.opening = &opening;
        composed = std::make_unique<test::ComposedApp>(std::move(services));
        application.onStartup();
        loop.runPending();
    }

    // The first view and window created are the main ones, as startup makes them before a test can
    // open others.
    fakes::FakeWebView& workspace() { return *application.webViews.at(0); }
    fakes::FakeWindow& mainWindow() { return *application.windows.at(0); }

    fakes::FakeApplication application;
    fakes::FakeMainLoop loop;
    fakes::FakeSettingsStore settings;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeDesktop desktop;
    // Wraps the fake above it and so must be declared after it. The app opens addresses through
    // this wrapper, while tests look at `desktop` to see what reached it.
    OpeningDesktop opening{desktop};
    fakes::FakeHttpClient http;
    fakes::FakeCookieParser parser{loop};
    // Declared last so that it is destroyed first, while the fakes it refers to still exist.
    std::unique_ptr<test::ComposedApp> composed;
};

}  // namespace vantu::app::test
