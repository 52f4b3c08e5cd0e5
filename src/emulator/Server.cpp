/*
 * Connects a libsoup HTTPS server to the Emulator, which decides what each request gets. A request
 * is copied out of libsoup into a plain Request, then goes either to the control interface or
 * through admit, which may attach a fault that drops or delays it. Ordinary answers are written in
 * one go, while endless ones are fed chunk by chunk from libsoup's signals. Delayed and endless
 * exchanges outlive the handler call, so their state sits in heap records that the last callback
 * deletes. The order of use is listen, then serve, then a running main loop, which drives the
 * callbacks.
 */
#include "Server.h"

#include <cstdio>
#include <exception>
#include <string>

namespace vantu::emulator {

// A reply held back by a delay fault. The message stays referenced until the timer
// fires; if the client goes away first, nothing is written.
struct Server::Stalled {
    Server* server = nullptr;
    SoupServerMessage* message = nullptr;
    // Held by value, because the Request in handle is gone by the time the timer fires.
    Request request;
    Fault fault;
    bool disconnected = false;
    gulong handler = 0;
};

// An endless answer in progress: one more chunk is queued each time one has been written, so
// the server holds a chunk or two however long the client reads, and stops when it leaves.
struct Server::Stream {
    Server* server = nullptr;
    Request request;
    // Filler text, built once per stream and queued again for each further chunk.
    std::string chunk;
    std::uint64_t bytes = 0;
    // The two signal handler ids, kept so that onStreamFinished can disconnect both before the
    // record is deleted.
    gulong wrote = 0;
    gulong finished = 0;
};

namespace {
constexpr std::size_t streamChunkBytes = 64 * 1024;
}

// The pointer is still null if listen was not called or refused the host, so there may be nothing
// to release.
Server::~Server() {
    if (server_) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
}

// Only numeric addresses parse: "localhost" gives null and "::1" parses but is IPv6, so both are
// refused before a server exists. If a later step fails, server_ stays set and the destructor
// releases it.
std::string Server::listen(GTlsCertificate* certificate, const std::string& host, int port) {
    GInetAddress* address = g_inet_address_new_from_string(host.c_str());
    if (!address || g_inet_address_get_family(address) != G_SOCKET_FAMILY_IPV4) {
        if (address) g_object_unref(address);
        return "the host must be an IPv4 address";
    }
    GSocketAddress* socketAddress = g_inet_socket_address_new(address, static_cast<guint16>(port));
    g_object_unref(address);

    server_ = SOUP_SERVER(
        g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate, "server-header", "vantu-emulator", nullptr));
    GError* error = nullptr;
    gboolean ok = soup_server_listen(server_, socketAddress, SOUP_SERVER_LISTEN_HTTPS, &error);
    g_object_unref(socketAddress);
    if (!ok) {
        std::string reason = error ? error->message : "cannot listen";
        g_clear_error(&error);
        return reason;
    }

    // With port 0 the system chooses, so the real port is read back from the server's own URIs.
    // The list and its URIs belong to the caller and are freed together.
    GSList* uris = soup_server_get_uris(server_);
    port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port_ > 0 ? std::string() : "the listening port is unknown";
}

void Server::serve(Emulator& emulator) {
    emulator_ = &emulator;
    // The null path makes this the default handler for every path. Needs a successful listen
    // first, since server_ is null before that. The emulator is kept as a plain pointer and stays
    // owned by the caller.
    soup_server_add_handler(server_, nullptr, &Server::onRequest, this, nullptr);
}

void Server::onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable* query, gpointer self) {
    static_cast<Server*>(self)->handle(message, query);
}

void Server::handle(SoupServerMessage* message, GHashTable* query) {
    // Exceptions must not unwind through libsoup's C frames, so they end here as a 500 answer.
    try {
        Request request = readRequest(message, query);
        // Control requests are answered before admit is asked, so a fault cannot hold up or drop
        // them.
        if (emulator_->isControl(request)) {
            writeResponse(message, emulator_->control(request));
            return;
        }
        // Drop is tested before delay, so a fault with both closes the connection at once.
        std::optional<Fault> fault = emulator_->admit(request);
        if (fault && fault->drop) {
            // The server forgets the message with its connection; closing that ends the
            // exchange before any answer.
            GIOStream* connection = soup_server_message_steal_connection(message);
            g_io_stream_close(connection, nullptr, nullptr);
            g_object_unref(connection);
            return;
        }
        if (fault && fault->delay > 0) {
            auto* stalled = new Stalled{this, message, std::move(request), *fault};
            // This reference keeps the message usable in onStallEnded even if the client has left;
            // it is released there.
            g_object_ref(message);
            stalled->handler = g_signal_connect(message, "disconnected", G_CALLBACK(&Server::onDisconnected), stalled);
            // Without the pause libsoup would send the still empty response as soon as this
            // handler returns.
            soup_server_message_pause(message);
            // The delay is in seconds and the timer counts milliseconds, so a delay of 2 waits
            // 2000.
            g_timeout_add(static_cast<guint>(fault->delay * 1000), &Server::onStallEnded, stalled);
            return;
        }
        send(message, request, emulator_->answer(request, fault));
    } catch (const std::exception& e) {
        writeResponse(message, errorResponse(500, std::string("Internal error: ") + e.what()));
    } catch (...) {
        writeResponse(message, errorResponse(500, "Internal error."));
    }
}

// Runs once per delayed request and is the only place its record is freed. The signal handler is
// disconnected while the message is still referenced, and the record goes last because both steps
// read it. Returning G_SOURCE_REMOVE keeps the timer from firing again on the deleted record.
gboolean Server::onStallEnded(gpointer data) {
    auto* stalled = static_cast<Stalled*>(data);
    if (!stalled->disconnected) {
        try {
            stalled->server->send(stalled->message, stalled->request,
                                  stalled->server->emulator_->answer(stalled->request, stalled->fault));
        } catch (...) {
            writeResponse(stalled->message, errorResponse(500, "Internal error."));
        }
        // Reached after an exception too, so the paused exchange goes on with either the answer or
        // the 500.
        soup_server_message_unpause(stalled->message);
    }
    g_signal_handler_disconnect(stalled->message, stalled->handler);
    g_object_unref(stalled->message);
    delete stalled;
    return G_SOURCE_REMOVE;
}

// Sets the flag and frees nothing, because the pending timer still holds the record.
void Server::onDisconnected(SoupServerMessage*, gpointer data) { static_cast<Stalled*>(data)->disconnected = true; }

void Server::send(SoupServerMessage* message, const Request& request, const Response& response) {
    if (!response.endless) {
        writeResponse(message, response);
        return;
    }
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response.headers) {
        // The explicit length 3 puts the NUL byte into the search set; a plain literal would end
        // before it. A header whose value holds one of the three is left out and the rest are
        // sent.
        if (value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (!response.contentType.empty())
        soup_message_headers_replace(headers, "Content-Type", response.contentType.c_str());
    // The total length is unknown, so the body cannot be announced with a Content-Length.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    // Written chunks are dropped, not kept for the whole body.
    soup_message_body_set_accumulate(body, FALSE);

    auto* stream = new Stream{this, request, std::string(streamChunkBytes, 'x')};
    stream->wrote = g_signal_connect(message, "wrote-chunk", G_CALLBACK(&Server::onWroteChunk), stream);
    stream->finished = g_signal_connect(message, "finished", G_CALLBACK(&Server::onStreamFinished), stream);
    // The answer's own body goes first, then one filler chunk, so there is something to write even
    // when that body is empty. Writing it raises "wrote-chunk", which keeps the stream going.
    soup_message_body_append(body, SOUP_MEMORY_COPY, response.body.data(), response.body.size());
    stream->bytes = response.body.size();
    soup_message_body_append(body, SOUP_MEMORY_COPY, stream->chunk.data(), stream->chunk.size());
    stream->bytes += stream->chunk.size();
    emulator_->noteStream(request, stream->bytes, false);
}

// Each written chunk queues one more, so the client's reading speed sets the pace.
void Server::onWroteChunk(SoupServerMessage* message, gpointer data) {
    auto* stream = static_cast<Stream*>(data);
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, stream->chunk.data(),
                             stream->chunk.size());
    // The total grows by 65536 each time, so its remainder modulo 1048576 falls below 65536 once
    // in 16 chunks. With a 100 byte body, the sixteenth filler chunk brings it to 1048676,
    // remainder 100, and that one is noted.
    stream->bytes += stream->chunk.size();
    // Noted now and then, not for every chunk.
    if (stream->bytes % (16 * streamChunkBytes) < streamChunkBytes)
        stream->server->emulator_->noteStream(stream->request, stream->bytes, false);
}

// The body is never marked complete, so this comes when the exchange ends. The final note passes
// true, with the bytes queued so far, before the record is deleted.
void Server::onStreamFinished(SoupServerMessage* message, gpointer data) {
    auto* stream = static_cast<Stream*>(data);
    g_signal_handler_disconnect(message, stream->wrote);
    g_signal_handler_disconnect(message, stream->finished);
    stream->server->emulator_->noteStream(stream->request, stream->bytes, true);
    delete stream;
}

Request Server::readRequest(SoupServerMessage* message, GHashTable* query) {
    Request request;
    request.method = soup_server_message_get_method(message);
    GUri* uri = soup_server_message_get_uri(message);
    if (const char* path = g_uri_get_path(uri)) request.path = path;
    if (request.path.empty()) request.path = "/";
    if (const char* text = g_uri_get_query(uri)) request.query = text;
    // Host names ignore case, so one spelling is kept for comparing.
    if (const char* host = g_uri_get_host(uri)) request.host = lowercase(host);
    request.port = g_uri_get_port(uri);
    if (const char* remote = soup_server_message_get_remote_host(message)) request.remote = remote;
    if (GSocketAddress* peer = soup_server_message_get_remote_address(message); peer && G_IS_INET_SOCKET_ADDRESS(peer))
        request.connection =
            request.remote + ":" + std::to_string(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(peer)));
    switch (soup_server_message_get_http_version(message)) {
    case SOUP_HTTP_1_0: request.httpVersion = "1.0"; break;
    case SOUP_HTTP_1_1: request.httpVersion = "1.1"; break;
    case SOUP_HTTP_2_0: request.httpVersion = "2"; break;
    }

    // The table is null when the URI has no query. A key without a value is stored as empty text.
    if (query) {
        GHashTableIter iter;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&iter, query);
        while (g_hash_table_iter_next(&iter, &key, &value))
            request.params[static_cast<const char*>(key)] = value ? static_cast<const char*>(value) : "";
    }

    SoupMessageHeadersIter iter;
    const char* name = nullptr;
    const char* value = nullptr;
    // Headers are appended as name and value pairs, so repeated names stay separate and in order.
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    while (soup_message_headers_iter_next(&iter, &name, &value)) request.headers.emplace_back(name, value);

    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (GBytes* bytes = soup_message_body_flatten(body)) {
        gsize size = 0;
        // The data pointer may be null for an empty body. Assigning by size keeps NUL bytes in
        // binary uploads.
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (data && size > 0) request.body.assign(data, size);
        g_bytes_unref(bytes);
    }
    return request;
}

void Server::writeResponse(SoupServerMessage* message, const Response& response) {
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response.headers) {
        // Values come partly from test parameters; a line break would split the header.
        if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) continue;
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // With neither body nor type, only the status and headers are set. The body is copied, so the
    // Response may be a temporary.
    if (!response.body.empty() || !response.contentType.empty())
        soup_server_message_set_response(message, response.contentType.empty() ? nullptr : response.contentType.c_str(),
                                         SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

}  // namespace vantu::emulator
