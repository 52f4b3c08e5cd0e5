#pragma once

#include <memory>
#include <vector>

#include "fakes/FakeCaptureWindow.h"
#include "fakes/FakePageTextWindow.h"
#include "platform/CaptureWindows.h"

namespace vantu::fakes {

// Makes the fake windows and keeps sight of them.
class FakeCaptureWindows : public platform::CaptureWindows {
public:
    std::unique_ptr<platform::CaptureWindow> createCaptureWindow(
        const platform::CaptureWindowSpec& windowSpec) override {
        auto window = std::make_unique<FakeCaptureWindow>(windowSpec);
        captureWindows.push_back(window.get());
        return window;
    }
    std::unique_ptr<platform::PageTextWindow> createPageTextWindow(
        const platform::PageTextWindowSpec& windowSpec) override {
        auto window = std::make_unique<FakePageTextWindow>(windowSpec);
        pageTextWindows.push_back(window.get());
        return window;
    }
    FakeCaptureWindow* lastCapture() const { return captureWindows.empty() ? nullptr : captureWindows.back(); }
    FakePageTextWindow* lastPageText() const { return pageTextWindows.empty() ? nullptr : pageTextWindows.back(); }

    // Owned by their controllers; valid while those live.
    std::vector<FakeCaptureWindow*> captureWindows;
    std::vector<FakePageTextWindow*> pageTextWindows;
};

}  // namespace vantu::fakes
