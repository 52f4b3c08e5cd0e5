/*
 * Plays the shell's views without drawing: setters store their last value and getters read it
 * back. Panel layouts and fade starts are kept as lists, so tests can check their order and
 * animations. A fade is held in `fade` until the test moves it with `progressFade`, ends it with
 * `finishFade`, or the shell stops it.
 */
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/ShellView.h"

namespace vantu::fakes {

// Records what the shell asks of its views. Fades wait until the test finishes them, which
// runs their completion as the main loop would.
class FakeShellView : public platform::ShellView {
public:
    struct Fade {
        double target = 0;
        platform::Animation animation;
        std::function<void()> completion;
    };
    struct PanelPlacement {
        platform::PanelLayout layout;
        platform::Animation animation;
    };

    platform::Size rootSize() const override { return size; }
    void setCoverMessage(const std::string& text) override { coverText = text; }
    // The text stays in `coverText` after the cover is removed, but the shell reads an empty
    // message from then on.
    std::string coverMessage() const override { return cover ? coverText : std::string(); }
    void removeCover() override {
        cover = false;
        ++coverRemovals;
    }
    bool hasCover() const override { return cover; }
    void setGroundColor(platform::Color c) override { ground = c; }

    void setPanelBarFrame(platform::Rect frame) override { panelBarFrame = frame; }
    void setPanelBarHidden(bool hidden) override { panelBarHidden = hidden; }
    void setSelectedMode(platform::PanelMode mode) override { selectedMode = mode; }
    platform::Rect selectionFrame() const override {
        // The selection follows the newest layout at once, whatever its animation; before the
        // first layout it is an empty rectangle.
        return placements.empty() ? platform::Rect{} : placements.back().layout.selection;
    }
    void layoutPanel(const platform::PanelLayout& layout, platform::Animation animation) override {
        placements.push_back({layout, animation});
    }

    bool hasBrowserPanel() const override { return browserAdded; }
    void addBrowserPanel(platform::BrowserChrome*) override {
        browserAdded = true;
        // A newly added panel starts transparent, so it shows only after the shell sets its
        // opacity or fades it in.
        browserOpacity = 0;
        ++browserAdds;
    }
    void setBrowserPanelFrame(platform::Rect frame) override { browserFrame = frame; }
    void setBrowserPanelHidden(bool hidden) override { browserHidden = hidden; }
    double browserPanelOpacity() const override { return browserOpacity; }
    void stopBrowserPanelFade() override {
        // A stopped fade keeps its on-screen value and never completes.
        if (fade) ++stoppedFades;
        fade.reset();
    }
    void setBrowserPanelOpacity(double opacity) override { browserOpacity = opacity; }
    void fadeBrowserPanel(double target, platform::Animation animation, std::function<void()> completion) override {
        // Kept apart from `browserOpacity`, which `progressFade` overwrites; each step is measured
        // from the start, not from the last step.
        fadeFrom = browserOpacity;
        // Starting a fade over a running one drops the old completion without running it, and does
        // not count in `stoppedFades`.
        fade = Fade{target, animation, std::move(completion)};
        // The log entry carries an empty completion; the real one lives only in `fade`, so it
        // cannot run twice.
        fadeStarts.push_back({target, animation, {}});
    }
    bool reducesMotion() const override { return reduceMotion; }

    // Moves a running fade part of the way, as the screen would show it mid-animation.
    void progressFade(double fraction) {
        if (!fade) return;
        // A fade from 0 to 1 gives 0.5 at a fraction of 0.5, and 0.75 at a following 0.75.
        browserOpacity = fadeFrom + (fade->target - fadeFrom) * fraction;
    }
    // Ends the running fade and runs its completion.
    void finishFade() {
        if (!fade) return;
        // Moved out before the reset destroys it, and called last, so a completion that starts the
        // next fade does not have it cleared here.
        auto done = std::move(fade->completion);
        browserOpacity = fade->target;
        fade.reset();
        if (done) done();
    }

    platform::Size size{1280, 812};
    std::string coverText;
    bool cover = true;
    int coverRemovals = 0;
    std::optional<platform::Color> ground;

    platform::Rect panelBarFrame;
    bool panelBarHidden = false;
    std::optional<platform::PanelMode> selectedMode;
    std::vector<PanelPlacement> placements;

    bool browserAdded = false;
    int browserAdds = 0;
    platform::Rect browserFrame;
    bool browserHidden = false;
    double browserOpacity = 1;
    // The opacity a fade started from, for progressFade.
    double fadeFrom = 0;
    std::optional<Fade> fade;
    std::vector<Fade> fadeStarts;
    int stoppedFades = 0;
    bool reduceMotion = false;
};

}  // namespace vantu::fakes
