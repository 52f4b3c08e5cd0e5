#pragma once

#include <string>

#include "common/Translate.h"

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
inline constexpr int unknownCode = -1;
inline constexpr int cannotFindHostCode = -1003;
inline constexpr int cannotConnectToHostCode = -1004;
inline constexpr int networkConnectionLostCode = -1005;
inline constexpr int notConnectedCode = -1009;
inline constexpr int cannotParseResponseCode = -1017;
inline constexpr int secureConnectionFailedCode = -1200;
inline constexpr int serverCertificateUntrustedCode = -1202;
// The answer's body is longer than the request's limit (HttpRequest::maxResponseBytes).
inline constexpr int answerTooLargeCode = -1103;

inline Error cancelled() { return {domain, cancelledCode, text::tr("The operation was cancelled.")}; }
inline Error badURL() { return {domain, badURLCode, text::tr("The address is not allowed for this request.")}; }
inline Error timedOut() { return {domain, timedOutCode, text::tr("The request timed out.")}; }
inline Error badServerResponse() {
    return {domain, badServerResponseCode, text::tr("The server sent an answer that could not be used.")};
}
inline Error userAuthenticationRequired() {
    return {domain, userAuthenticationRequiredCode, text::tr("The server asked for a sign-in.")};
}
inline Error cannotDecodeContentData() {
    return {domain, cannotDecodeContentDataCode, text::tr("The server's answer could not be read.")};
}
inline Error unknown() { return {domain, unknownCode, text::tr("The request could not be completed.")}; }
inline Error unsendableHeader() { return {domain, unknownCode, text::tr("The request has a header that cannot be sent.")}; }
inline Error cannotFindHost() { return {domain, cannotFindHostCode, text::tr("The server could not be found.")}; }
inline Error cannotConnectToHost() { return {domain, cannotConnectToHostCode, text::tr("Could not connect to the server.")}; }
inline Error cannotConnectThroughProxy() {
    return {domain, cannotConnectToHostCode, text::tr("Could not connect to the server through the proxy.")};
}
inline Error notConnected() { return {domain, notConnectedCode, text::tr("The network is not reachable.")}; }
inline Error networkConnectionLost() {
    return {domain, networkConnectionLostCode, text::tr("The network connection was lost.")};
}
inline Error cannotParseResponse() {
    return {domain, cannotParseResponseCode, text::tr("The server's answer could not be read.")};
}
inline Error secureConnectionFailed() {
    return {domain, secureConnectionFailedCode, text::tr("A secure connection to the server could not be made.")};
}
// One wording for the native requests and the web views alike.
// Ports that browsers never connect web pages to, because other protocols listen there.
inline Error restrictedPort(int port) {
    return {domain, badURLCode,
            text::fill(text::tr("Browser does not open addresses on port {0}, which is reserved for other services."),
                       {std::to_string(port)})};
}
inline Error serverCertificateUntrusted() {
    return {domain, serverCertificateUntrustedCode, text::tr("The server's certificate is not trusted.")};
}
// The client stopped reading an answer at the request's limit. Each caller reports it with its
// own sentence for an answer it cannot use; this one stands for a caller that has none.
inline Error answerTooLarge() {
    return {domain, answerTooLargeCode, text::tr("The server's answer was larger than this request accepts.")};
}
inline bool isAnswerTooLarge(const Error& error) {
    return error.domain == domain && error.code == answerTooLargeCode;
}
}  // namespace URLError

// The web engine's own error codes the application tells apart.
namespace WebKitError {
inline constexpr const char* domain = "WebKitErrorDomain";
inline constexpr int frameLoadInterruptedCode = 102;
}  // namespace WebKitError

// Sentences for problems found before any window exists, written to standard error.
namespace StartupProblem {
inline std::string unreadableConfiguration(const std::string& path, const std::string& reason) {
    return text::fill(text::tr("The configuration file {0} could not be read: {1}."), {path, reason});
}
inline std::string unreadableCertificate(const std::string& path) {
    return text::fill(text::tr("The certificate \"{0}\" could not be read."), {path});
}
inline std::string missingExtension(const std::string& library) {
    return text::fill(text::tr("Vantu: the web-process extension {0} was not found, so the page channel stays closed."),
                      {library});
}
}  // namespace StartupProblem

}  // namespace vantu::common
