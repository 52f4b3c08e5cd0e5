#pragma once

#include <deque>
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
    // The page's side: the references the capture feature sends it.
    struct Receiver : ReferenceReceiver {
        void referenceSaved(nlohmann::json resource, browser::CaptureDestination destination) override {
            saved.push_back({std::move(resource), destination});
        }
        std::vector<std::pair<nlohmann::json, browser::CaptureDestination>> saved;
    };

    void SetUp() override {
        BrowserTest::SetUp();
        makeController(backend);
        captures = BrowserCapture::create({loop, desktop, sheets, windows}, controller, backend);
        controller->setCaptures(captures);
        captures->setReceiver(receiver);
        open();
        show(selectedPage(), "https://example.com/a", "Example page");
    }

    // The capture feature again, as it is without a backend to save to.
    void dropBackend() {
        const bool ready = captures->promptCaptureReady();
        captures = BrowserCapture::create({loop, desktop, sheets, windows}, controller, nullptr);
        controller->setCaptures(captures);
        captures->setReceiver(receiver);
        captures->setPromptCaptureReady(ready);
    }

    // Answers the latest backend request.
    void answer(workspace::Result result) {
        ASSERT_FALSE(requests.empty());
        backend->answerLatest(std::move(result));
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
    std::deque<fakes::FakeBackend::Call>& requests = backend->calls;
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::vector<std::pair<nlohmann::json, browser::CaptureDestination>>& saved = receiver->saved;
};

}  // namespace vantu::capture::test
