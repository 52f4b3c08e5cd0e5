/*
 * Shows failures as alerts on one window, with a slot for each kind, and spots web addresses the
 * desktop could not open. report() filters and hands on to present(), which shows the failure or
 * parks it until the alert before it is answered. launch() connects OpeningDesktop's callback to
 * offerAddress().
 */
#include "app/ErrorPresenter.h"

#include <utility>

#include <boost/url.hpp>

#include "common/Text.h"

namespace vantu::app {

std::shared_ptr<ErrorPresenter> ErrorPresenter::create(Services services) {
    return std::shared_ptr<ErrorPresenter>(new ErrorPresenter(services));
}

void ErrorPresenter::report(ErrorKind kind, const common::Error& error) {
    // Here `kind` picks the slot and the alert, while `error.kind` tells the cause. Calling
    // present() directly skips this filter.
    if (error.kind == common::ErrorKind::cancelled || error.kind == common::ErrorKind::loadInterrupted) return;
    present(kind, error);
}

void ErrorPresenter::present(ErrorKind kind, const common::Error& error) {
    auto parent = window.lock();
    // Without a window the failure is dropped, not parked.
    if (!parent) return;
    auto& slot = slots_[kind];
    if (slot.presented) {
        // A later failure overwrites the parked one: if A is on screen and B then C arrive, C
        // follows A and B is never shown.
        slot.waiting = error;
        return;
    }
    slot.presented = true;
    std::weak_ptr<ErrorPresenter> weak = weak_from_this();
    services_.sheets.present(*parent, alerts::ErrorAlerts::forFailure(kind, error),
                             [weak, kind](platform::AlertResponse) {
                                 auto self = weak.lock();
                                 if (!self) return;
                                 auto& slot = self->slots_[kind];
                                 // The flag is cleared before present() runs again, or the parked
                                 // failure would only be parked once more.
                                 slot.presented = false;
                                 if (auto next = std::exchange(slot.waiting, std::nullopt)) self->present(kind, *next);
                             });
}

void ErrorPresenter::offerAddress(const std::string& url, std::function<void(bool)> done) {
    auto parent = window.lock();
    if (!parent) {
        // The caller is answered even when no alert can be shown, so it is not left waiting.
        if (done) done(false);
        return;
    }
    std::weak_ptr<ErrorPresenter> weak = weak_from_this();
    services_.sheets.present(*parent, alerts::ErrorAlerts::noBrowser(url),
                             [weak, url, done = std::move(done)](platform::AlertResponse response) {
                                 auto self = weak.lock();
                                 // If the presenter is gone, nothing can be copied, so `done`
                                 // hears false whichever button was pressed.
                                 const bool copy = self && response.button == alerts::ErrorAlerts::copyAddressButton;
                                 if (copy) self->services_.desktop.copyText(url);
                                 if (done) done(copy);
                             });
}

bool OpeningDesktop::isWebAddress(const std::string& url) {
    // Parsing needs a scheme, so a bare host name is no web address. Schemes ignore case, so HTTPS
    // counts as https.
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return false;
    const auto scheme = common::Text::asciiLowercase(parsed->scheme());
    return scheme == "https" || scheme == "http";
}

bool OpeningDesktop::openURL(const std::string& url) {
    if (inner_.openURL(url)) return true;
    // The result stays false even when the address is offered, so the caller still learns that
    // nothing opened.
    if (onNoBrowser && isWebAddress(url)) onNoBrowser(url);
    return false;
}

}  // namespace vantu::app
