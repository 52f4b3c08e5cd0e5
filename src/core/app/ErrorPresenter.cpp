#include "app/ErrorPresenter.h"

#include <utility>

#include <boost/url.hpp>

#include "common/Text.h"
#include "common/Translate.h"

namespace vantu::app {

std::shared_ptr<ErrorPresenter> ErrorPresenter::create(Services services) {
    return std::shared_ptr<ErrorPresenter>(new ErrorPresenter(services));
}

platform::Alert ErrorPresenter::alertFor(ErrorKind kind, const common::Error& error) {
    platform::Alert alert;
    alert.buttons = {text::tr("OK")};
    alert.informativeText = error.description;
    switch (kind) {
    case ErrorKind::load:
        alert.message = text::tr("Vantu couldn’t finish loading");
        alert.informativeText =
            text::fill(text::tr("Check your connection and use View → Reload Vantu. {0}"), {error.description});
        break;
    case ErrorKind::agentKey: alert.message = text::tr("This agent key can’t be used"); break;
    case ErrorKind::agentBridge: alert.message = text::tr("The agent bridge couldn’t start"); break;
    case ErrorKind::signIn: alert.message = text::tr("Sign-in didn’t finish"); break;
    case ErrorKind::download: alert.message = text::tr("The download didn’t finish"); break;
    }
    return alert;
}

platform::Alert ErrorPresenter::noBrowserAlert(const std::string& url) {
    platform::Alert alert;
    alert.message = text::tr("No default browser");
    alert.informativeText = text::fill(
        text::tr("No application on this computer opens web addresses, so {0} could not be opened. Copy the "
                 "address to open it in a browser of your choice."),
        {url});
    alert.buttons = {text::tr("Copy Address"), text::tr("Cancel")};
    alert.defaultButton = 1;
    alert.cancelButton = 1;
    return alert;
}

void ErrorPresenter::present(ErrorKind kind, const common::Error& error) {
    auto parent = window.lock();
    if (!parent) return;
    auto& slot = slots_[kind];
    if (slot.presented) {
        slot.waiting = error;
        return;
    }
    slot.presented = true;
    std::weak_ptr<ErrorPresenter> weak = weak_from_this();
    services_.sheets.present(*parent, alertFor(kind, error), [weak, kind](platform::AlertResponse) {
        auto self = weak.lock();
        if (!self) return;
        auto& slot = self->slots_[kind];
        slot.presented = false;
        if (auto next = std::exchange(slot.waiting, std::nullopt)) self->present(kind, *next);
    });
}

void ErrorPresenter::offerAddress(const std::string& url, std::function<void(bool)> done) {
    auto parent = window.lock();
    if (!parent) {
        if (done) done(false);
        return;
    }
    std::weak_ptr<ErrorPresenter> weak = weak_from_this();
    services_.sheets.present(*parent, noBrowserAlert(url),
                             [weak, url, done = std::move(done)](platform::AlertResponse response) {
                                 auto self = weak.lock();
                                 const bool copy = self && response.button == copyAddressButton;
                                 if (copy) self->services_.desktop.copyText(url);
                                 if (done) done(copy);
                             });
}

bool OpeningDesktop::isWebAddress(const std::string& url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return false;
    const auto scheme = common::Text::asciiLowercase(parsed->scheme());
    return scheme == "https" || scheme == "http";
}

bool OpeningDesktop::openURL(const std::string& url) {
    if (inner_.openURL(url)) return true;
    if (onNoBrowser && isWebAddress(url)) onNoBrowser(url);
    return false;
}

}  // namespace vantu::app
