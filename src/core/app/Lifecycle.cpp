/*
 * Routes the application's callbacks to the window peers, the updater and the bridge. attach() has
 * to follow create(), because its weak references come from the owning shared_ptr; the callbacks
 * never extend the object's life, so the caller must keep that pointer.
 */
#include "app/Lifecycle.h"

#include <utility>

namespace vantu::app {

std::shared_ptr<Lifecycle> Lifecycle::create(Services services, Peers peers) {
    return std::shared_ptr<Lifecycle>(new Lifecycle(services, std::move(peers)));
}

void Lifecycle::attach() {
    auto& application = services_.application;
    std::weak_ptr<Lifecycle> weak = weak_from_this();
    application.onActivate = [weak] {
        if (auto self = weak.lock()) self->activated();
    };
    application.onActiveChange = [weak](bool active) {
        if (auto self = weak.lock()) self->activeChanged(active);
    };
    application.onQuitRequest = [weak](std::function<void(bool)> answer) {
        auto self = weak.lock();
        // A quit request always needs a reply: with this object gone there is no review to run, so
        // the quit is approved.
        if (!self) return answer(true);
        self->quitRequested(std::move(answer));
    };
    application.onShutdown = [weak] {
        if (auto self = weak.lock()) self->shutdown();
    };
}

void Lifecycle::activated() { peers_.workspace->reopen(); }

void Lifecycle::activeChanged(bool active) {
    if (!active) {
        wasInactive_ = true;
        return;
    }
    // wasInactive_ starts false, so a first activation checks nothing; inactive then active checks
    // once, and a repeated active does not.
    if (wasInactive_ && services_.updater) services_.updater->checkInBackground();
    wasInactive_ = false;
}

void Lifecycle::quitRequested(std::function<void(bool quit)> answer) {
    editors::EditorReview::Pages pages;
    // The workspace's view may be null, and then only the popups' pages are reviewed.
    if (auto& workspace = peers_.workspace->webView()) pages.push_back(workspace);
    for (auto& page : peers_.popups->pages()) pages.push_back(page);
    peers_.review->reviewQuit(std::move(pages), std::move(answer));
}

void Lifecycle::shutdown() {
    if (peers_.bridge) peers_.bridge->parentWillExit();
}

}  // namespace vantu::app
