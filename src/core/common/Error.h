#pragma once

#include <string>

#include "common/Translate.h"

namespace vantu::common {

// What failed. The sentence shown for it is chosen in the core, by the constructors below and
// beside each feature's own failures.
enum class ErrorKind {
    // A request or a load.
    cancelled,
    badAddress,
    timedOut,
    badServerResponse,
    signInRequired,
    undecodableContent,
    requestFailed,
    unsendableHeader,
    hostNotFound,
    cannotConnect,
    proxyUnreachable,
    notConnected,
    connectionLost,
    unreadableResponse,
    secureConnectionFailed,
    certificateUntrusted,
    // The client stopped reading an answer at the request's limit (HttpRequest::maxResponseBytes).
    answerTooLarge,
    // The web engine stopped a load because its response became something else (a download).
    loadInterrupted,
    // Any other failure the web engine reports; code is the engine's own.
    webEngine,
    // A body that is not JSON; a request body that cannot be written as JSON.
    notJSON,
    notEncodable,
    // The system's error number (code) from a file or process call.
    system,
    // A failure the toolkit reports that nothing here tells apart; code is the toolkit's own.
    toolkit,
    // The features' own failures; code tells their cases apart (for a workspace request, the
    // HTTP status, 0 for none).
    workspaceRequest,
    signIn,
    folder,
    bridge,
    capture,
    update,
};

// An error that can reach the user: what failed, a number telling its cases apart, one sentence.
struct Error {
    ErrorKind kind = ErrorKind::requestFailed;
    int code = 0;
    std::string description;

    bool operator==(const Error&) const = default;
};

// The request and load failures, one sentence each.
namespace URLError {
inline Error cancelled() { return {ErrorKind::cancelled, 0, text::tr("The operation was cancelled.")}; }
inline Error badURL() { return {ErrorKind::badAddress, 0, text::tr("The address is not allowed for this request.")}; }
inline Error timedOut() { return {ErrorKind::timedOut, 0, text::tr("The request timed out.")}; }
inline Error badServerResponse() {
    return {ErrorKind::badServerResponse, 0, text::tr("The server sent an answer that could not be used.")};
}
inline Error userAuthenticationRequired() {
    return {ErrorKind::signInRequired, 0, text::tr("The server asked for a sign-in.")};
}
inline Error cannotDecodeContentData() {
    return {ErrorKind::undecodableContent, 0, text::tr("The server's answer could not be read.")};
}
inline Error unknown() { return {ErrorKind::requestFailed, 0, text::tr("The request could not be completed.")}; }
inline Error unsendableHeader() {
    return {ErrorKind::unsendableHeader, 0, text::tr("The request has a header that cannot be sent.")};
}
inline Error cannotFindHost() { return {ErrorKind::hostNotFound, 0, text::tr("The server could not be found.")}; }
inline Error cannotConnectToHost() {
    return {ErrorKind::cannotConnect, 0, text::tr("Could not connect to the server.")};
}
inline Error cannotConnectThroughProxy() {
    return {ErrorKind::proxyUnreachable, 0, text::tr("Could not connect to the server through the proxy.")};
}
inline Error notConnected() { return {ErrorKind::notConnected, 0, text::tr("The network is not reachable.")}; }
inline Error networkConnectionLost() {
    return {ErrorKind::connectionLost, 0, text::tr("The network connection was lost.")};
}
inline Error cannotParseResponse() {
    return {ErrorKind::unreadableResponse, 0, text::tr("The server's answer could not be read.")};
}
inline Error secureConnectionFailed() {
    return {ErrorKind::secureConnectionFailed, 0, text::tr("A secure connection to the server could not be made.")};
}
// One wording for the native requests and the web views alike.
// Ports that browsers never connect web pages to, because other protocols listen there.
inline Error restrictedPort(int port) {
    return {ErrorKind::badAddress, 0,
            text::fill(text::tr("Browser does not open addresses on port {0}, which is reserved for other services."),
                       {std::to_string(port)})};
}
inline Error serverCertificateUntrusted() {
    return {ErrorKind::certificateUntrusted, 0, text::tr("The server's certificate is not trusted.")};
}
// The client stopped reading an answer at the request's limit. Each caller reports it with its
// own sentence for an answer it cannot use; this one stands for a caller that has none.
inline Error answerTooLarge() {
    return {ErrorKind::answerTooLarge, 0, text::tr("The server's answer was larger than this request accepts.")};
}
inline bool isAnswerTooLarge(const Error& error) { return error.kind == ErrorKind::answerTooLarge; }
}  // namespace URLError

// The web engine's failures, with the engine's own sentence.
namespace EngineError {
inline Error loadInterrupted(std::string description) {
    return {ErrorKind::loadInterrupted, 0, std::move(description)};
}
}  // namespace EngineError

// Outside the application an error keeps the domain and number its readers have always seen:
// the customary URL codes (a cancelled operation is -999), the web engine's, the JSON decoder's
// and the system's; the features' own domains with their own numbers.
struct ReportedError {
    const char* domain;
    int code;
};
inline ReportedError reported(const Error& error) {
    constexpr const char* url = "NSURLErrorDomain";
    switch (error.kind) {
    case ErrorKind::cancelled: return {url, -999};
    case ErrorKind::badAddress: return {url, -1000};
    case ErrorKind::timedOut: return {url, -1001};
    case ErrorKind::badServerResponse: return {url, -1011};
    case ErrorKind::signInRequired: return {url, -1013};
    case ErrorKind::undecodableContent: return {url, -1016};
    case ErrorKind::requestFailed:
    case ErrorKind::unsendableHeader: return {url, -1};
    case ErrorKind::hostNotFound: return {url, -1003};
    case ErrorKind::cannotConnect:
    case ErrorKind::proxyUnreachable: return {url, -1004};
    case ErrorKind::notConnected: return {url, -1009};
    case ErrorKind::connectionLost: return {url, -1005};
    case ErrorKind::unreadableResponse: return {url, -1017};
    case ErrorKind::secureConnectionFailed: return {url, -1200};
    case ErrorKind::certificateUntrusted: return {url, -1202};
    case ErrorKind::answerTooLarge: return {url, -1103};
    case ErrorKind::loadInterrupted: return {"WebKitErrorDomain", 102};
    case ErrorKind::webEngine: return {"WebKitErrorDomain", error.code};
    case ErrorKind::notJSON: return {"NSCocoaErrorDomain", 3840};
    case ErrorKind::notEncodable: return {"NSCocoaErrorDomain", 4866};
    case ErrorKind::system: return {"NSPOSIXErrorDomain", error.code};
    case ErrorKind::toolkit: return {"GLib", error.code};
    case ErrorKind::workspaceRequest: return {"LumaformBrowser", error.code};
    case ErrorKind::signIn: return {"LumaformSignIn", error.code};
    case ErrorKind::folder: return {"LumaformFolder", error.code};
    case ErrorKind::bridge: return {"LumaformBridge", error.code};
    case ErrorKind::capture: return {"Browser", error.code};
    case ErrorKind::update: return {"VantuUpdates", error.code};
    }
    return {url, -1};
}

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
