/*
 * Wires the browser controller and its captures to in-memory fakes, so a test can drive them step
 * by step. Constructing a Browser loads the view and announces the page's address. After that,
 * answer() completes one queued backend call and drains the loop, and Chrome holds the resulting
 * address, status, bookmark state and menus for inspection. BackendAnswer supplies those answers
 * from input bytes: layout() fills it and result() turns it into what answer() takes.
 */
#pragma once

// The side browser with its captures on the tests' fakes, one page open, and a backend whose
// requests wait for the target's answer.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "browser/BrowserController.h"
#include "capture/BrowserCapture.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeCaptureWindows.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeMainLoop.h"
#include "fakes/FakeSheetPresenter.h"
#include "fakes/FakeWebView.h"
#include "fakes/FakeWindow.h"
#include "platform/BrowserChrome.h"
#include "platform/BrowserProfile.h"

namespace vantu::fuzz {

// Keeps what the controller shows that the targets look at.
class Chrome : public platform::BrowserChrome {
public:
    void setTabs(const std::vector<platform::TabButton>&) override {}
    std::string addressText() const override { return address; }
    void setAddressText(const std::string& text) override { address = text; }
    bool isEditingAddress() const override { return false; }
    void focusAddress() override {}
    void focusPage() override {}
    void setNavigationEnabled(bool, bool) override {}
    void setProgress(bool, double) override {}
    void setLoading(bool) override {}
    void setBookmark(bool enabled, bool marked) override {
        bookmarkEnabled = enabled;
        bookmarked = marked;
    }
    void setCaptureEnabled(bool) override {}
    void setStatus(const std::string& text) override { status_ = text; }
    std::string status() const override { return status_; }
    void showPage(platform::WebView*) override {}
    void setDeviceWidth(double) override {}
    void setTabStripHidden(bool) override {}
    void setSecondaryControlsHidden(bool) override {}
    // Menus accumulate in call order and are not cleared here, so the latest one is at the back.
    void popUpMenu(platform::MenuAnchor, platform::Menu menu) override { menus.push_back(std::move(menu)); }
    void popUpSearchList(platform::MenuAnchor, platform::SearchList) override {}
    void refreshSearchList() override {}
    platform::Window* window() const override { return host; }
    void setDelegate(std::weak_ptr<platform::BrowserChromeDelegate>) override {}

    std::string address;
    bool bookmarkEnabled = false, bookmarked = false;
    std::vector<platform::Menu> menus;
    platform::Window* host = nullptr;

private:
    std::string status_;
};

class Profile : public platform::BrowserProfile {
public:
    std::shared_ptr<platform::WebView> createPage(platform::WebView*) override {
        return std::make_shared<fakes::FakeWebView>();
    }
    // Completion runs inside the call rather than through the loop, so the caller's callback fires
    // before removeData returns.
    void removeData(const std::vector<platform::WebsiteDataType>&, std::function<void()> done) override {
        if (done) done();
    }
};

// Members are destroyed in reverse order, so this object lets go of the captures and controller
// before the fakes they were built with; keep those two last.
struct Browser {
    // Shows `address` titled `title` in the one tab.
    Browser(const std::string& address, const std::string& title) {
        installProduction();
        chrome->host = &window;
        controller = browser::BrowserController::create({loop, desktop, sheets, profile, backend}, chrome);
        captures = capture::BrowserCapture::create({loop, desktop, sheets, windows}, controller, backend);
        controller->setCaptures(captures);
        controller->loadView();
        // Address and title are set before the callback fires, so a handler that reads the page
        // sees both. The callback is tested first because calling an empty std::function throws.
        page().currentURL = address;
        page().currentTitle = title;
        if (page().onURLChange) page().onURLChange();
        loop.runPending();
    }

    // The unchecked cast holds because Profile creates nothing but FakeWebView; a page must
    // already exist, since the result is dereferenced.
    fakes::FakeWebView& page() { return static_cast<fakes::FakeWebView&>(*controller->page()); }
    // Answers the oldest waiting request.
    void answer(workspace::Result result) {
        // Needs a waiting call, as front() on an empty deque is undefined. The call is moved out
        // and popped before it completes, so its callback can queue a new request without
        // disturbing this one.
        auto call = std::move(calls.front());
        calls.pop_front();
        call.done(std::move(result));
        loop.runPending();
    }

    fakes::FakeMainLoop loop;
    fakes::FakeDesktop desktop;
    fakes::FakeSheetPresenter sheets;
    fakes::FakeWindow window;
    fakes::FakeCaptureWindows windows;
    Profile profile;
    std::shared_ptr<Chrome> chrome = std::make_shared<Chrome>();
    std::shared_ptr<fakes::FakeBackend> backend = std::make_shared<fakes::FakeBackend>();
    // Bound to the first backend's queue, so `backend` must be declared above it and not be
    // replaced later.
    std::deque<fakes::FakeBackend::Call>& calls = backend->calls;
    std::shared_ptr<browser::BrowserController> controller;
    std::shared_ptr<capture::BrowserCapture> captures;
};

// `value` as it arrives through JSON text, which holds only valid UTF-8: what is not becomes U+FFFD.
inline nlohmann::json throughText(const nlohmann::json& value) {
    // Without the replace handler, dump() throws on invalid UTF-8; with it, a lone byte FF in a
    // string comes back as EF BF BD.
    return nlohmann::json::parse(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// An answer of the backend: a decoded object, or a failure.
struct BackendAnswer {
    bool failed = false;
    int code = 500;
    std::string body;

    workspace::Result result() const {
        if (failed) return common::Error{"LumaformBrowser", code, "The request failed."};
        // The request function answers objects only; anything else reads as an empty one.
        auto decoded = nlohmann::json::parse(body, nullptr, false);
        // Parsing with exceptions off yields a discarded value on malformed text, which is not an
        // object either, so both `[1]` and `{"a":` give {}.
        return decoded.is_object() ? decoded : nlohmann::json::object();
    }
};

template <class Io>
void layout(Io& io, BackendAnswer& a) {
    // Bytes 01 04 read as a failure with code 404, since 4 % 3 = 1 picks the second entry; after
    // 00 the body starts at once and the code stays 500. The body takes all remaining input, so a
    // layout that includes this one must put it last.
    io.flag(a.failed);
    if (a.failed) {
        const std::vector<int> codes = {401, 404, 500};
        io.among(a.code, codes);
    }
    io.rest(a.body);
}

}  // namespace vantu::fuzz
