#pragma once

#include <string>

namespace vantu::common {

// An error that can reach the user: a domain, an integer code and one sentence.
struct Error {
    std::string domain;
    int code = 0;
    std::string description;

    bool operator==(const Error&) const = default;
};

// The platform's URL error kinds, kept under their customary codes so every caller
// can recognise them the same way (a cancelled operation is -999 in any domain).
namespace URLError {
inline constexpr const char* domain = "NSURLErrorDomain";
inline constexpr int cancelledCode = -999;
inline constexpr int badURLCode = -1000;
inline constexpr int timedOutCode = -1001;
inline constexpr int badServerResponseCode = -1011;
inline constexpr int userAuthenticationRequiredCode = -1013;
inline constexpr int cannotDecodeContentDataCode = -1016;

inline Error cancelled() { return {domain, cancelledCode, "The operation was cancelled."}; }
inline Error badURL() { return {domain, badURLCode, "The address is not allowed for this request."}; }
inline Error timedOut() { return {domain, timedOutCode, "The request timed out."}; }
inline Error badServerResponse() {
    return {domain, badServerResponseCode, "The server answered from an unexpected address."};
}
inline Error userAuthenticationRequired() {
    return {domain, userAuthenticationRequiredCode, "The server asked for a sign-in."};
}
inline Error cannotDecodeContentData() {
    return {domain, cannotDecodeContentDataCode, "The server's answer could not be read."};
}
}  // namespace URLError

// The web engine's own error codes the application tells apart.
namespace WebKitError {
inline constexpr const char* domain = "WebKitErrorDomain";
inline constexpr int frameLoadInterruptedCode = 102;
}  // namespace WebKitError

}  // namespace vantu::common
