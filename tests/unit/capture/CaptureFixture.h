#pragma once

#include <string>
#include <vector>

#include "capture/BrowserCapture.h"
#include "fakes/FakeCaptureWindows.h"
#include "unit/browser/BrowserFixture.h"
#include "unit/capture/CaptureImages.h"

namespace vantu::capture::test {

// The browser with its capture feature; the backend requests wait for the test's answer.
class CaptureTest : public browser::test::BrowserTest {
protected:
    struct Request {
        std::string path, method;
        std::optional<std::string> body;
        browser::ApiContent content;
        std::function<void(browser::ApiResult)> done;
    };

    void SetUp() override {
        BrowserTest::SetUp();
        captures = BrowserCapture::create({loop, desktop, sheets, windows}, controller);
        controller->captures = captures;
        controller->api = [this](const std::string& path, const std::string& method,
                                 const std::optional<std::string>& body, const browser::ApiContent& content,
                                 std::function<void(browser::ApiResult)> done) {
            requests.push_back({path, method, body, content, std::move(done)});
        };
        controller->onCaptureSaved = [this](const nlohmann::json& resource, browser::CaptureDestination destination) {
            saved.push_back({resource, destination});
        };
        open();
        show(selectedPage(), "https://example.com/a", "Example page");
    }

    void answer(browser::ApiResult result) {
        ASSERT_FALSE(requests.empty());
        auto done = std::move(requests.back().done);
        requests.pop_back();
        done(std::move(result));
    }
    // Plays the engine's snapshot answer for the selected page.
    void snapshot(std::optional<platform::Image> image, std::optional<common::Error> error = std::nullopt,
                  fakes::FakeWebView* page = nullptr) {
        auto& target = page ? *page : selectedPage();
        ASSERT_FALSE(target.pendingSnapshots.empty());
        auto done = std::move(target.pendingSnapshots.back());
        target.pendingSnapshots.pop_back();
        done(std::move(image), std::move(error));
    }
    std::string status() const { return chrome->statusText; }

    fakes::FakeCaptureWindows windows;
    std::shared_ptr<BrowserCapture> captures;
    std::vector<Request> requests;
    std::vector<std::pair<nlohmann::json, browser::CaptureDestination>> saved;
};

}  // namespace vantu::capture::test
