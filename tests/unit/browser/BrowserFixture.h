/*
 * Lets the browser tests run a real BrowserController against fakes that record what it does. The
 * controller writes to the fake chrome and asks the fake profile for pages, and tests read the
 * recorded fields back. Engine events are played the other way: a test sets fields on a fake page,
 * calls the matching event method, then runs the fake loop for work left to a later turn. The
 * fixture installs the configuration first and then builds the controller, but no page exists
 * until a test loads the view.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/BrowserController.h"
#include "common/Configuration.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWebView.h"
#include "fakes/FakeWindow.h"
#include "platform/BrowserChrome.h"
#include "platform/BrowserProfile.h"

namespace vantu::browser::test {

// Records what the controller shows; tests play the user's actions through its delegate.
class FakeBrowserChrome : public platform::BrowserChrome {
public:
    void setTabs(const std::vector<platform::TabButton>& t) override { tabs = t; }
    std::string addressText() const override { return address; }
    // Overwrites the text even while `editing` is true, so holding back during a user's edit is
    // left to the controller.
    void setAddressText(const std::string& text) override { address = text; }
    bool isEditingAddress() const override { return editing; }
    // Counts the call and also flips `editing`, so isEditingAddress() answers afterwards as it
    // would for a field with the focus.
    void focusAddress() override {
        ++addressFocuses;
        editing = true;
    }
    void focusPage() override {
        ++pageFocuses;
        editing = false;
    }
    void setNavigationEnabled(bool b, bool f) override {
        back = b;
        forward = f;
    }
    void setProgress(bool visible, double value) override {
        progressVisible = visible;
        progress = value;
    }
    void setLoading(bool l) override { loading = l; }
    void setBookmark(bool enabled, bool marked) override {
        bookmarkEnabled = enabled;
        bookmarked = marked;
    }
    void setCaptureEnabled(bool enabled) override { captureEnabled = enabled; }
    void setStatus(const std::string& text) override { statusText = text; }
    std::string status() const override { return statusText; }
    void showPage(platform::WebView* page) override { shown = page; }
    void setDeviceWidth(double width) override { deviceWidth = width; }
    void setTabStripHidden(bool hidden) override { tabStripHidden = hidden; }
    void setSecondaryControlsHidden(bool hidden) override { secondaryHidden = hidden; }
    // Keeps only the latest menu, so a test that expects two must look at the first before the
    // second arrives, or compare `menus`.
    void popUpMenu(platform::MenuAnchor anchor, platform::Menu menu) override {
        menuAnchor = anchor;
        lastMenu = std::move(menu);
        ++menus;
    }
    void popUpSearchList(platform::MenuAnchor anchor, platform::SearchList list) override {
        menuAnchor = anchor;
        searchList = std::move(list);
        ++searchLists;
    }
    void refreshSearchList() override { ++searchRefreshes; }
    platform::Window* window() const override { return host; }
    // Tests must lock() this before playing a user action, and get null once the delegate is gone.
    void setDelegate(std::weak_ptr<platform::BrowserChromeDelegate> d) override { delegate = std::move(d); }

    std::vector<platform::TabButton> tabs;
    std::string address;
    bool editing = false;
    int addressFocuses = 0;
    int pageFocuses = 0;
    bool back = false, forward = false;
    bool progressVisible = false;
    // Starts outside the values a test would expect, like "unset" and the -1 width below, so a
    // call that never came differs from one passing 0 or "".
    double progress = -1;
    bool loading = false;
    bool bookmarkEnabled = false, bookmarked = false;
    bool captureEnabled = false;
    std::string statusText = "unset";
    // Not owned; useful for comparing with the controller's current page.
    platform::WebView* shown = nullptr;
    double deviceWidth = -1;
    bool tabStripHidden = false, secondaryHidden = false;
    std::optional<platform::MenuAnchor> menuAnchor;
    platform::Menu lastMenu;
    int menus = 0;
    std::optional<platform::SearchList> searchList;
    int searchLists = 0;
    int searchRefreshes = 0;
    platform::Window* host = nullptr;
    std::weak_ptr<platform::BrowserChromeDelegate> delegate;
};

class FakeBrowserProfile : public platform::BrowserProfile {
public:
    // Holds a second reference to each page, so a page stays readable after its tab closes or the
    // controller goes. `relatedTo` has one entry per page at the same index, null where no opener
    // was given.
    std::shared_ptr<platform::WebView> createPage(platform::WebView* related) override {
        auto page = std::make_shared<fakes::FakeWebView>();
        pages.push_back(page);
        relatedTo.push_back(related);
        return page;
    }
    // Does not run `done`: the test calls `pendingRemoval` to finish the removal. A second call
    // before that replaces the first callback.
    void removeData(const std::vector<platform::WebsiteDataType>& types, std::function<void()> done) override {
        removals.push_back(types);
        pendingRemoval = std::move(done);
    }

    std::vector<std::shared_ptr<fakes::FakeWebView>> pages;
    std::vector<platform::WebView*> relatedTo;
    std::vector<std::vector<platform::WebsiteDataType>> removals;
    std::function<void()> pendingRemoval;
};

// A platform download whose engine events the test plays.
class FakeDownload : public platform::Download {
public:
    std::string suggestedFilename() const override { return suggested; }
    std::optional<std::string> sourceURL() const override { return std::nullopt; }
    platform::WebView* webView() const override { return nullptr; }
    void cancel() override { ++cancels; }

    // Asks for a destination as the engine does; answers what the controller completed with.
    void decide() {
        ASSERT_TRUE(onDecideDestination);
        // The callback writes through `this`, so the download must outlive any answer given later.
        // `completed` tells an answer of no path from no answer at all.
        onDecideDestination(suggested, [this](std::optional<std::string> path) {
            completed = true;
            destination = path;
        });
    }

    std::string suggested = "archive.zip";
    int cancels = 0;
    bool completed = false;
    std::optional<std::string> destination;
};

class BrowserTest : public ::testing::Test {
protected:
    // Installs the configuration again for each test, so one installed by an earlier test in the
    // same process does not carry over.
    void SetUp() override {
        common::Configuration config;
        config.workspaceOrigin = "https://workspace.vantu.example/";
        config.authenticationHosts = {"auth.signin.example"};
        config.searchEndpoint = "https://search.vantu.example/search";
        config.referenceSites = {{"Film & motion", "filmgrab.example", "https://filmgrab.example/"},
                                 {"Brand & creative", "BP&O", "https://bpando.example/?a=1&b=2"}};
        auto problem = common::installConfiguration(config);
        ASSERT_FALSE(problem.has_value()) << *problem;
        chrome->host = &window;
        makeController(nullptr);
    }

    // The controller, made anew; with `backend` it keeps the account's bookmarks there.
    void makeController(std::shared_ptr<workspace::Backend> withBackend) {
        // Drops the old controller before the new one is built; a plain assignment would have both
        // alive during create().
        controller.reset();
        controller = BrowserController::create({loop, desktop, sheets, profile, std::move(withBackend)}, chrome);
    }

    // Loads the view: one landing-page tab.
    void open() {
        controller->loadView();
        ASSERT_EQ(controller->tabs().size(), 1u);
    }
    // The cast holds because FakeBrowserProfile creates nothing but FakeWebView pages. A bad index
    // throws from at().
    fakes::FakeWebView& pageAt(std::size_t index) {
        return static_cast<fakes::FakeWebView&>(*controller->tabs().at(index).page);
    }
    fakes::FakeWebView& selectedPage() { return static_cast<fakes::FakeWebView&>(*controller->page()); }
    // `count` is the total, landing tab included: after open(), openTabs(3) calls newTab() twice.
    // Past the limit of 12, newTab() adds nothing and the loop would never end.
    void openTabs(int count) {
        while (static_cast<int>(controller->tabs().size()) < count) controller->newTab();
    }
    // A page's address as the engine reports it after loading `url`.
    void show(fakes::FakeWebView& page, const std::string& url, const std::string& title = "") {
        // The fields are set before the event because listeners read them from the page. No commit
        // is played here; tests that need one call committed() themselves.
        page.currentURL = url;
        page.currentTitle = title;
        page.urlChanged();
        loop.runPending();
    }

    fakes::FakeMainLoop loop;
    fakes::FakeDesktop desktop;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeWindow window;
    FakeBrowserProfile profile;
    std::shared_ptr<fakes::FakeBackend> backend = std::make_shared<fakes::FakeBackend>();
    std::shared_ptr<FakeBrowserChrome> chrome = std::make_shared<FakeBrowserChrome>();
    // Declared last and so destroyed first, while the fakes it was built with still exist.
    std::shared_ptr<BrowserController> controller;
};

}  // namespace vantu::browser::test
