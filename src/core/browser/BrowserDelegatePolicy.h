#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Error.h"
#include "common/Text.h"
#include "platform/WebView.h"

namespace vantu::browser {

// The rules the browser applies to its own pages' navigations, failures and dialogs.
// Pure and total.
namespace BrowserDelegatePolicy {

struct ActionAnswer {
    platform::NavigationDecision decision = platform::NavigationDecision::cancel;
    // The refused address goes to the system's handler (mail, telephone).
    bool openWithSystem = false;
    bool operator==(const ActionAnswer&) const = default;
};

// About:blank and addresses the browser allows (also wrapped in a blob address) load, or
// download when the action asks to; a clicked mail or telephone link is handed to the system;
// everything else is cancelled silently.
ActionAnswer decideAction(const platform::NavigationAction& action);

// Shown when the page can show the type, downloaded otherwise.
platform::ResponseDecision decideResponse(const platform::NavigationResponse& response);

// The port of an http or https `url` when it is one the web's blocked-port list keeps pages
// away from (the engine refuses those loads without a word); none otherwise.
std::optional<int> restrictedPort(std::string_view url);

// Whether a new window may open (as a tab) for `url`.
bool allowsNewWindow(std::string_view url);

// Failures that say nothing to the user: a cancelled load, and a load the engine ended
// because it became a download.
bool ignoresFailure(const common::Error& error);

// The status line for a failed load.
std::string failureStatus(const common::Error& error);

// The title of a script dialog: the host of the page's address, or "Website".
std::string dialogTitle(std::string_view pageURL);

using common::Text::prefixCharacters;

// What a screen reader names a prompt's text field: the page's question on one line, or
// "Answer" when the page asks none.
std::string promptFieldLabel(std::string_view message);

inline constexpr std::size_t longestDialogText = 2000;

}  // namespace BrowserDelegatePolicy
}  // namespace vantu::browser
