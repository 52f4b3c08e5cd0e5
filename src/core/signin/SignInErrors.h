#pragma once

#include "common/Error.h"

namespace vantu::signin {

// The failures of desktop sign-in, each one sentence.
namespace SignInError {

inline constexpr const char* domain = "LumaformSignIn";
inline constexpr int siteCode = 1;
inline constexpr int invalidResponseCode = 2;
inline constexpr int unverifiedSessionCode = 3;
inline constexpr int expiredCode = 4;
inline constexpr int browserCode = 5;

// The sign-in endpoint answered with anything but a 2xx response from the requested address.
inline common::Error site() {
    return {domain, siteCode, text::tr("Desktop sign-in could not be completed on this site. Please try again.")};
}
// The start answer failed validation, or was too large to read.
inline common::Error invalidResponse() { return {domain, invalidResponseCode, text::tr("Invalid sign-in response.")}; }
// A poll answered an unknown status or an answer too large to read, or approved without an
// acceptable session cookie.
inline common::Error unverifiedSession() {
    return {domain, unverifiedSessionCode, text::tr("The sign-in session could not be verified.")};
}
// The attempt's expiry timer fired.
inline common::Error expired() {
    return {domain, expiredCode, text::tr("This sign-in expired. Choose Sign in to start a fresh attempt.")};
}
// The system refused to open the authorisation address in the default browser.
inline common::Error browser() {
    return {domain, browserCode, text::tr("The sign-in browser could not open. Choose Sign in to try again.")};
}

}  // namespace SignInError

// What an answer that is not JSON reports, under the platform's customary domain and code for a
// body that could not be decoded (as the URL errors keep theirs).
namespace JSONError {
inline constexpr const char* domain = "NSCocoaErrorDomain";
inline constexpr int code = 3840;
inline common::Error notJSON() {
    return {domain, code, text::tr("The data couldn’t be read because it isn’t in the correct format.")};
}
// A request body that cannot be written as JSON (text that is not UTF-8).
inline constexpr int notEncodableCode = 4866;
inline common::Error notEncodable() {
    return {domain, notEncodableCode, text::tr("The sign-in request could not be written.")};
}
}  // namespace JSONError

}  // namespace vantu::signin
