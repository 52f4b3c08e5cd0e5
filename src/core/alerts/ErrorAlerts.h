#pragma once

#include <string>

#include "common/Error.h"
#include "platform/SheetPresenter.h"

namespace vantu::alerts {

// What failed, which picks the alert's heading: only a failed load carries the reload advice.
enum class ErrorKind { load, agentKey, agentBridge, signIn, download };

namespace ErrorAlerts {
// The alert a failure of `kind` is shown with.
platform::Alert forFailure(ErrorKind kind, const common::Error& error);
// No application opens the web address `url`: says so, and offers to copy it.
platform::Alert noBrowser(const std::string& url);
inline constexpr int copyAddressButton = 0;
}  // namespace ErrorAlerts

}  // namespace vantu::alerts
