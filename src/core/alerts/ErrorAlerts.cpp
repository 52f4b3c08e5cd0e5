/*
 * Builds the alerts for failures and for a web address that no application opens; it only fills in
 * the values, and presenting them and acting on the chosen button is left to the caller.
 */
#include "alerts/ErrorAlerts.h"

#include "common/Translate.h"

namespace vantu::alerts::ErrorAlerts {

platform::Alert forFailure(ErrorKind kind, const common::Error& error) {
    platform::Alert alert;
    alert.buttons = {text::tr("OK")};
    // Stands for every kind but load, whose case below replaces it with the advice followed by the
    // same description.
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

platform::Alert noBrowser(const std::string& url) {
    platform::Alert alert;
    alert.message = text::tr("No default browser");
    alert.informativeText =
        text::fill(text::tr("No application on this computer opens web addresses, so {0} could not be opened. Copy the "
                            "address to open it in a browser of your choice."),
                   {url});
    // The order is fixed by copyAddressButton, which is 0; index 1 is Cancel, both the default and
    // the cancel button, so copying takes a deliberate choice.
    alert.buttons = {text::tr("Copy Address"), text::tr("Cancel")};
    alert.defaultButton = 1;
    alert.cancelButton = 1;
    return alert;
}

}  // namespace vantu::alerts::ErrorAlerts
