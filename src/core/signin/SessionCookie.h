#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/CookieStore.h"

namespace vantu::signin {

// The desktop session cookie as an approved poll must carry it.
namespace SessionCookie {

inline constexpr const char* name = "__Host-lumaform-desktop";

// The host of the production workspace URL, as a host-only cookie's domain spells it (the
// spelling the native backend requests match); empty when the URL has none.
std::string productionHost();

// Exactly 64 characters from "0"-"9" and "a"-"f".
bool isSessionValue(std::string_view value);

// Name, Secure, HttpOnly, the production host as its exact domain, path "/", a 64-digit
// lowercase hexadecimal value, and not already expired at `now` (a cookie the store would
// drop at once is refused like any other failed check).
bool acceptable(const platform::Cookie& cookie, std::chrono::system_clock::time_point now);

}  // namespace SessionCookie
}  // namespace vantu::signin
