/*
 * Sorts engine errors into cancelled, interrupted and general ones, matching domain and code
 * together because a code has meaning only within its domain.
 */
#include "gtk/webview/WebKitErrors.h"

#include <webkit/webkit.h>

#include "gtk/app/Compat.h"

namespace vantu::gtkui {

common::Error errorFromEngine(const GError* error) {
    if (!error) return common::URLError::cancelled();
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return common::URLError::cancelled();
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) return common::URLError::cancelled();
    if (error->domain == WEBKIT_POLICY_ERROR &&
        error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        return common::EngineError::loadInterrupted(text(error->message));
    std::string description = text(error->message);
    // Ends the sentence once: "Load failed" becomes "Load failed.", while an empty message or one
    // with a full stop stays as it is.
    if (!description.empty() && description.back() != '.') description += '.';
    return {common::ErrorKind::webEngine, error->code, description};
}

}  // namespace vantu::gtkui
