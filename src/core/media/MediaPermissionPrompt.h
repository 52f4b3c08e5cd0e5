#pragma once

#include <optional>
#include <string>

#include "platform/SheetPresenter.h"
#include "platform/WebView.h"

namespace vantu::media::MediaPermissionPrompt {

// The question put to the user for a camera or microphone request: "Allow Camera?" and
// "“host” wants to use your camera.", with "Don’t Allow" first. The asker is the tagged frame's
// origin, or the page's host when the request carries no frame (pages without the tagging
// extension).
platform::Alert alert(const platform::MediaPermissionRequest& request, const std::optional<std::string>& pageURL);

// Only "Allow" grants; any other end of the sheet denies.
platform::PermissionDecision decision(const platform::AlertResponse& response);

}  // namespace vantu::media::MediaPermissionPrompt
