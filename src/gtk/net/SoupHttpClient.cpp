#include "gtk/net/SoupHttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace vantu::gtkui {
namespace {

namespace URLError = common::URLError;
using common::Error;
using Outcome = common::Result<platform::HttpResponse>;

// As a browser allows: a few slow answers from one host do not hold up the others.
constexpr int kConnectionsPerHost = 6;
constexpr int kConnections = 16;
// How much of an answer's body one read asks for.
constexpr std::size_t kChunkBytes = 64 * 1024;

bool isLoopbackHost(const char* host) {
    return host && (std::strcmp(host, "127.0.0.1") == 0 || g_ascii_strcasecmp(host, "localhost") == 0);
}

bool isSendable(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

// The address the caller asked for, parsed the way libsoup parses it; none when libsoup
// could not request it.
GUri* parseRequestURI(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri) return nullptr;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool web = scheme && (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "http") == 0);
    const bool usable = web && host && *host;
    if (!usable) {
        g_uri_unref(uri);
        return nullptr;
    }
    return uri;
}

}  // namespace

struct SoupHttpClient::Transfer {
    SoupHttpClient* owner = nullptr;
    RequestId id = 0;
    std::string requestedURL;
    GUri* requestedURI = nullptr;
    // The client's session, held until the exchange has ended even if the client is gone.
    SoupSession* session = nullptr;
    SoupMessage* message = nullptr;
    GCancellable* cancellable = nullptr;
    GTlsCertificate* pinned = nullptr;
    // The answer's body as it arrives, never longer than `limit` and one chunk.
    GInputStream* stream = nullptr;
    std::size_t limit = 0;
    std::string body;
    bool bodyRead = false;
    std::unique_ptr<char[]> chunk;
    guint timer = 0;
    // Set for a request that fails before anything is sent.
    guint idle = 0;
    std::optional<Error> earlyFailure;
    bool cancelledByCaller = false;
    bool timedOut = false;
    std::function<void(Outcome)> done;
    SignalConnection acceptCertificate;

    ~Transfer() {
        acceptCertificate.disconnect();
        if (timer) g_source_remove(timer);
        if (idle) g_source_remove(idle);
        if (stream) {
            // Closing a body that was not read to its end would first read (and drop) the rest,
            // which for an endless answer never ends; once cancelled, the close skips nothing
            // and the connection is dropped, never reused. A body read to its end leaves its
            // connection to the session for the next request.
            if (!bodyRead && cancellable) g_cancellable_cancel(cancellable);
            g_input_stream_close(stream, bodyRead ? nullptr : cancellable, nullptr);
            g_object_unref(stream);
        }
        if (session) g_object_unref(session);
        if (message) g_object_unref(message);
        if (cancellable) g_object_unref(cancellable);
        if (pinned) g_object_unref(pinned);
        if (requestedURI) g_uri_unref(requestedURI);
    }
};

SoupHttpClient::SoupHttpClient(std::optional<std::string> pinnedCertificatePem, HttpTiming timing)
    : defaultDeadline_(timing.defaultDeadline) {
    // No cookie jar is ever added, so the session neither sends nor keeps cookies. No I/O time-out
    // either: libsoup's would hold for every request alike, in whole seconds, and cut under a
    // longer deadline; the idle time-out only closes connections no request is using.
    const auto idle = static_cast<guint>(std::clamp<std::int64_t>(timing.idleConnection.count(), 1, G_MAXUINT));
    session_ = soup_session_new_with_options("timeout", 0u, "idle-timeout", idle, "max-conns-per-host",
                                             kConnectionsPerHost, "max-conns", kConnections, nullptr);
    if (!pinnedCertificatePem) return;
    GError* error = nullptr;
    pinned_ = g_tls_certificate_new_from_file(pinnedCertificatePem->c_str(), &error);
    if (!pinned_) {
        pinProblem_ = common::StartupProblem::unreadableCertificate(*pinnedCertificatePem);
        g_clear_error(&error);
    }
}

SoupHttpClient::~SoupHttpClient() {
    // In-flight exchanges are stopped and their answers dropped: nobody is left to hear them.
    for (auto& [id, transfer] : transfers_) {
        transfer->owner = nullptr;
        transfer->done = nullptr;
        if (transfer->session) {
            if (transfer->timer) {
                g_source_remove(transfer->timer);
                transfer->timer = 0;
            }
            g_cancellable_cancel(transfer->cancellable);  // sent() or read() releases it
        } else {
            delete transfer;
        }
    }
    transfers_.clear();
    // Idle connections are closed now; the exchanges above end on later turns, each holding the
    // session until then.
    soup_session_abort(session_);
    g_object_unref(session_);
    if (pinned_) g_object_unref(pinned_);
}

platform::HttpClient::RequestId SoupHttpClient::send(platform::HttpRequest request, std::function<void(Outcome)> done) {
    auto* transfer = new Transfer;
    transfer->owner = this;
    transfer->id = ++lastId_;
    transfer->requestedURL = request.url;
    transfer->limit = request.maxResponseBytes;
    transfer->done = std::move(done);
    transfers_[transfer->id] = transfer;

    bool sendable = isSendable(request.method) && !request.method.empty();
    for (const auto& [name, value] : request.headers)
        sendable = sendable && !name.empty() && isSendable(name) && isSendable(value);

    transfer->requestedURI = parseRequestURI(request.url);
    if (!transfer->requestedURI || !sendable) {
        transfer->earlyFailure = transfer->requestedURI ? URLError::unsendableHeader() : URLError::badURL();
        transfer->idle = g_idle_add(&SoupHttpClient::failLater, transfer);
        return transfer->id;
    }

    transfer->message = soup_message_new_from_uri(request.method.c_str(), transfer->requestedURI);
    soup_message_add_flags(transfer->message, SOUP_MESSAGE_NO_REDIRECT);
    if (request.body) {
        // The bytes travel with the message, not copied: an upload is held once while it is sent.
        auto* body = new std::string(std::move(*request.body));
        GBytes* bytes = g_bytes_new_with_free_func(
            body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
        // No content type here: the caller's headers below are sent exactly as given.
        soup_message_set_request_body_from_bytes(transfer->message, nullptr, bytes);
        g_bytes_unref(bytes);
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(transfer->message);
    for (const auto& [name, value] : request.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());

    if (pinned_ && isLoopbackHost(g_uri_get_host(transfer->requestedURI))) {
        transfer->pinned = G_TLS_CERTIFICATE(g_object_ref(pinned_));
        // Asked in the handshake of the connection this message opens, and only then: a message
        // sent over a connection already open skips it. Every loopback message carries the check,
        // so every loopback connection was opened by one, and a reused connection is one that
        // passed it.
        transfer->acceptCertificate = SignalConnection(transfer->message, "accept-certificate",
                                                       G_CALLBACK(&SoupHttpClient::acceptCertificate), transfer);
    }

    transfer->session = SOUP_SESSION(g_object_ref(session_));
    transfer->cancellable = g_cancellable_new();
    const auto deadline = request.timeout.count() > 0 ? request.timeout : defaultDeadline_;
    const auto milliseconds = static_cast<guint>(std::min<std::int64_t>(deadline.count(), G_MAXUINT));
    transfer->timer = g_timeout_add(milliseconds, &SoupHttpClient::expired, transfer);
    soup_session_send_async(transfer->session, transfer->message, G_PRIORITY_DEFAULT, transfer->cancellable,
                            &SoupHttpClient::sent, transfer);
    return transfer->id;
}

void SoupHttpClient::cancel(RequestId request) {
    auto it = transfers_.find(request);
    if (it == transfers_.end()) return;
    Transfer* transfer = it->second;
    transfer->cancelledByCaller = true;
    if (transfer->cancellable) g_cancellable_cancel(transfer->cancellable);
}

gboolean SoupHttpClient::acceptCertificate(SoupMessage* message, GTlsCertificate* peer, GTlsCertificateFlags,
                                           gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    GUri* uri = soup_message_get_uri(message);
    return transfer->pinned && peer && uri && isLoopbackHost(g_uri_get_host(uri)) &&
           g_tls_certificate_is_same(peer, transfer->pinned);
}

gboolean SoupHttpClient::expired(gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    transfer->timer = 0;
    transfer->timedOut = true;
    g_cancellable_cancel(transfer->cancellable);
    return G_SOURCE_REMOVE;
}

gboolean SoupHttpClient::failLater(gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    transfer->idle = 0;
    Error error = transfer->cancelledByCaller ? URLError::cancelled() : *transfer->earlyFailure;
    deliver(transfer, std::move(error));
    return G_SOURCE_REMOVE;
}

Error SoupHttpClient::failureOf(Transfer* transfer, const GError* error) {
    if (transfer->cancelledByCaller) return URLError::cancelled();
    return errorFor(error, soup_message_get_tls_peer_certificate_errors(transfer->message), transfer->timedOut);
}

void SoupHttpClient::sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    GError* error = nullptr;
    transfer->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!transfer->stream) {
        Error failure = failureOf(transfer, error);
        g_clear_error(&error);
        return deliver(transfer, std::move(failure));
    }
    // A length announced past the limit is refused before any of the body is read. A coded
    // body's announced length is not the length read, so only the reading settles that one.
    SoupMessageHeaders* headers = soup_message_get_response_headers(transfer->message);
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        !soup_message_headers_get_one(headers, "Content-Encoding")) {
        const goffset announced = soup_message_headers_get_content_length(headers);
        if (announced > 0 && static_cast<guint64>(announced) > transfer->limit)
            return deliver(transfer, URLError::answerTooLarge());
        if (announced > 0) transfer->body.reserve(static_cast<std::size_t>(announced));
    }
    transfer->chunk = std::make_unique<char[]>(kChunkBytes);
    readMore(transfer);
}

void SoupHttpClient::readMore(Transfer* transfer) {
    // Always a whole chunk: libsoup's chunked decoder fails a read shorter than its line ends
    // (without an error, so the read would never end). The answer is refused as soon as it
    // passes the limit, so at most one chunk past it is ever held.
    g_input_stream_read_async(transfer->stream, transfer->chunk.get(), kChunkBytes, G_PRIORITY_DEFAULT,
                              transfer->cancellable, &SoupHttpClient::read, transfer);
}

void SoupHttpClient::read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    GError* error = nullptr;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (count < 0) {
        Error failure = failureOf(transfer, error);
        g_clear_error(&error);
        return deliver(transfer, std::move(failure));
    }
    if (count == 0) {
        transfer->bodyRead = true;
        return finished(transfer);
    }
    if (static_cast<std::size_t>(count) > transfer->limit - transfer->body.size())
        return deliver(transfer, URLError::answerTooLarge());
    transfer->body.append(transfer->chunk.get(), static_cast<std::size_t>(count));
    readMore(transfer);
}

void SoupHttpClient::finished(Transfer* transfer) {
    platform::HttpResponse response;
    response.status = static_cast<int>(soup_message_get_status(transfer->message));
    response.body = std::move(transfer->body);

    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(transfer->message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) response.headers.emplace_back(name, value);

    // The caller's own text when the answering address is the one asked for, so the two
    // compare equal without depending on how libsoup normalises an address.
    GUri* answered = soup_message_get_uri(transfer->message);
    if (answered && soup_uri_equal(answered, transfer->requestedURI)) {
        response.url = transfer->requestedURL;
    } else if (answered) {
        char* text = g_uri_to_string(answered);
        response.url = text ? text : "";
        g_free(text);
    }
    deliver(transfer, std::move(response));
}

void SoupHttpClient::deliver(Transfer* transfer, Outcome outcome) {
    auto done = std::move(transfer->done);
    SoupHttpClient* owner = transfer->owner;
    if (owner) owner->transfers_.erase(transfer->id);
    delete transfer;  // aborts and releases the session first
    if (!owner || !done) return;
    try {
        done(std::move(outcome));
    } catch (...) {
        // Nothing may unwind through the main loop's C frames.
    }
}

Error SoupHttpClient::errorFor(const GError* error, GTlsCertificateFlags peerErrors, bool timedOutByRequest) {
    if (!error) return URLError::unknown();
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED: return timedOutByRequest ? URLError::timedOut() : URLError::cancelled();
        case G_IO_ERROR_TIMED_OUT: return URLError::timedOut();
        case G_IO_ERROR_HOST_NOT_FOUND: return URLError::cannotFindHost();
        case G_IO_ERROR_CONNECTION_REFUSED: return URLError::cannotConnectToHost();
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_AUTH_FAILED:
        case G_IO_ERROR_PROXY_NEED_AUTH:
        case G_IO_ERROR_PROXY_NOT_ALLOWED: return URLError::cannotConnectThroughProxy();
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE: return URLError::notConnected();
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_NOT_CONNECTED:
        case G_IO_ERROR_PARTIAL_INPUT: return URLError::networkConnectionLost();
        default: break;
        }
    }
    if (error->domain == G_RESOLVER_ERROR) return URLError::cannotFindHost();
    if (error->domain == G_TLS_ERROR) {
        if (error->code == G_TLS_ERROR_BAD_CERTIFICATE || peerErrors != 0)
            return URLError::serverCertificateUntrusted();
        if (error->code == G_TLS_ERROR_EOF) return URLError::networkConnectionLost();
        return URLError::secureConnectionFailed();
    }
    if (error->domain == SOUP_SESSION_ERROR &&
        (error->code == SOUP_SESSION_ERROR_PARSING || error->code == SOUP_SESSION_ERROR_ENCODING))
        return URLError::cannotParseResponse();
    return URLError::unknown();
}

}  // namespace vantu::gtkui
