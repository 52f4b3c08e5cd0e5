#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include <libsoup/soup.h>

#include "gtk/app/SignalConnection.h"
#include "platform/HttpClient.h"

namespace vantu::gtkui {

// Native HTTPS over libsoup. Every request goes through the client's one session (no cookie
// jar, so no cookie is sent or kept), which keeps connections open for the next request; none
// follows a redirect and each is answered on the main context. The session has no I/O time-out
// of its own: a request's deadline (HttpTiming's default when it names none) is the only one,
// so nothing cuts under it. The loopback pin is checked in the handshake of every new loopback
// connection. The body is read in chunks of 64 KiB and kept only up to the request's
// `maxResponseBytes`: the chunk that passes it (or a Content-Length that announces more) ends
// the request with URLError answerTooLarge and drops the connection.
//
// Transfer failures become URL errors (common::URLError, reported under these codes):
//   cancel()                                      -999  cancelled
//   the request's deadline, or a system time-out  -1001 timed out
//   address not http(s) or unparsable             -1000 bad URL
//   host name not resolved                        -1003 cannot find host
//   connection refused, proxy failure             -1004 cannot connect to host
//   connection closed or reset mid-exchange       -1005 network connection lost
//   network or host unreachable                   -1009 not connected
//   malformed or undecodable HTTP answer          -1017 cannot parse response
//   other TLS failure                             -1200 secure connection failed
//   certificate rejected                          -1202 server certificate untrusted
//   a body longer than the request's limit        -1103 answer too large
//   a header value with CR, LF or NUL             -1    nothing is sent
//   anything else                                 -1    unknown
struct HttpTiming {
    // A request that names no deadline of its own gets this one.
    platform::Duration defaultDeadline = std::chrono::seconds(60);
    // How long a connection no request is using stays open for the next one (whole seconds,
    // at least one).
    std::chrono::seconds idleConnection = std::chrono::seconds(60);
};

class SoupHttpClient final : public platform::HttpClient {
public:
    // `pinnedCertificatePem`, when given, is a PEM certificate that is also trusted, for
    // the loopback hosts "127.0.0.1" and "localhost" only (a local test service); every
    // other host keeps the system's verification.
    explicit SoupHttpClient(std::optional<std::string> pinnedCertificatePem = std::nullopt, HttpTiming timing = {});
    ~SoupHttpClient() override;
    SoupHttpClient(const SoupHttpClient&) = delete;
    SoupHttpClient& operator=(const SoupHttpClient&) = delete;

    // One sentence when the pinned certificate could not be read; the pin is then absent.
    const std::optional<std::string>& pinProblem() const { return pinProblem_; }

    RequestId send(platform::HttpRequest request,
                   std::function<void(common::Result<platform::HttpResponse>)> done) override;
    void cancel(RequestId request) override;

    // The error a failed exchange reports; `timedOutByRequest` tells the request's own
    // time-out apart from a caller's cancel.
    static common::Error errorFor(const GError* error, GTlsCertificateFlags peerErrors, bool timedOutByRequest);

private:
    struct Transfer;

    static void sent(GObject* source, GAsyncResult* result, gpointer data);
    static void readMore(Transfer* transfer);
    static void read(GObject* source, GAsyncResult* result, gpointer data);
    static void finished(Transfer* transfer);
    static common::Error failureOf(Transfer* transfer, const GError* error);
    static gboolean expired(gpointer data);
    static gboolean failLater(gpointer data);
    static gboolean acceptCertificate(SoupMessage* message, GTlsCertificate* peer, GTlsCertificateFlags errors,
                                      gpointer data);
    static void deliver(Transfer* transfer, common::Result<platform::HttpResponse> outcome);

    platform::Duration defaultDeadline_;
    SoupSession* session_ = nullptr;
    GTlsCertificate* pinned_ = nullptr;
    std::optional<std::string> pinProblem_;
    std::map<RequestId, Transfer*> transfers_;
    RequestId lastId_ = 0;
};

}  // namespace vantu::gtkui
