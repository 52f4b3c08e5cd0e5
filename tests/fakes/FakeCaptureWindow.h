#pragma once

#include <string>

#include "fakes/FakeWindow.h"
#include "platform/CaptureWindow.h"

namespace vantu::fakes {

// Records what the controllers show; tests play the user's actions through the callbacks.
class FakeCaptureWindow : public platform::CaptureWindow {
public:
    explicit FakeCaptureWindow(platform::CaptureWindowSpec s) : windowSpec(std::move(s)) {}
    platform::Window& window() override { return host; }
    void present(platform::Window* p) override {
        parent = p;
        presented = true;
    }
    void close() override { closed = true; }
    void setFeedback(const std::string& text) override { feedback = text; }
    void setHistoryEnabled(bool u, bool r, bool c) override {
        undo = u;
        redo = r;
        clear = c;
    }
    void setSaveEnabled(bool enabled) override { saveEnabled = enabled; }
    void redrawCanvas() override { ++redraws; }
    void focusCanvas() override { ++focuses; }
    platform::Color backgroundColor() const override { return {0.98, 0.98, 0.98, 1}; }
    platform::Color accentColor() const override { return {0.2, 0.5, 0.9, 1}; }

    platform::CaptureWindowSpec windowSpec;
    FakeWindow host;
    platform::Window* parent = nullptr;
    bool presented = false;
    bool closed = false;
    std::string feedback;
    bool undo = true, redo = true, clear = true;
    bool saveEnabled = true;
    int redraws = 0;
    int focuses = 0;
};

}  // namespace vantu::fakes
