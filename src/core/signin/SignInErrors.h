#pragma once

#include "common/Error.h"

namespace vantu::signin {

// The failures of desktop sign-in, each one sentence.
namespace SignInError {

inline constexpr int siteCode = 1;
inline constexpr int invalidResponseCode = 2;
inline constexpr int unverifiedSessionCode = 3;
inline constexpr int expiredCode = 4;
inline constexpr int browserCode = 5;

// The sign-in endpoint answered with anything but a 2xx response from the requested address.
inline common::Error site() {
    return {common::ErrorKind::signIn, siteCode,
            text::tr("Desktop sign-in could not be completed on this site. Please try again.")};
}
// The start answer failed validation, or was too large to read.
inline common::Error invalidResponse() {
    return {common::ErrorKind::signIn, invalidResponseCode, text::tr("Invalid sign-in response.")};
}
// A poll answered an unknown status or an answer too large to read, or approved without an
// acceptable session cookie.
inline common::Error unverifiedSession() {
    return {common::ErrorKind::signIn, unverifiedSessionCode, text::tr("The sign-in session could not be verified.")};
}
// The attempt's expiry timer fired.
inline common::Error expired() {
    return {common::ErrorKind::signIn, expiredCode,
            text::tr("This sign-in expired. Choose Sign in to start a fresh attempt.")};
}
// The system refused to open the authorisation address in the default browser.
inline common::Error browser() {
    return {common::ErrorKind::signIn, browserCode,
            text::tr("The sign-in browser could not open. Choose Sign in to try again.")};
}

}  // namespace SignInError

// What an answer that is not JSON reports.
namespace JSONError {
inline common::Error notJSON() {
    return {common::ErrorKind::notJSON, 0,
            text::tr("The data couldn’t be read because it isn’t in the correct format.")};
}
// A request body that cannot be written as JSON (text that is not UTF-8).
inline common::Error notEncodable() {
    return {common::ErrorKind::notEncodable, 0, text::tr("The sign-in request could not be written.")};
}
}  // namespace JSONError

}  // namespace vantu::signin
