// The native HTTP client against a real libsoup server on the loopback address: answers of every
// length around the request's limit, an endless answer that the client stops reading and leaves,
// the request's own deadline and a cancel in the middle of a body, a silent server cut by nothing
// but that deadline, connections kept for the next request (a POST's only when it is repeatable;
// dropped after a body left unread or idle too long), and over TLS the loopback pin checked in
// the handshake of each new connection.

#include "gtk/net/SoupHttpClient.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Certificate.h"

namespace vantu::gtkui {
namespace {

using namespace std::chrono_literals;
namespace URLError = common::URLError;
using Outcome = common::Result<platform::HttpResponse>;

constexpr std::size_t kChunk = 64 * 1024;

// An answer written chunk by chunk: `remaining` more bytes after the first chunk (none for an
// endless one), or nothing more after it (a trickle that stalls).
struct Stream {
    std::string chunk;
    std::optional<std::size_t> remaining;
    bool stall = false;
    std::size_t written = 0;
    bool finished = false;
};

class LoopbackServer {
public:
    // Plain HTTP, or HTTPS with `certificate`.
    explicit LoopbackServer(GTlsCertificate* certificate = nullptr) : scheme_(certificate ? "https" : "http") {
        server_ = SOUP_SERVER(
            g_object_new(SOUP_TYPE_SERVER, "server-header", "vantu-test", "tls-certificate", certificate, nullptr));
        GError* error = nullptr;
        const auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                                  (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
        if (!soup_server_listen_local(server_, 0, options, &error)) {
            ADD_FAILURE() << (error ? error->message : "cannot listen");
            g_clear_error(&error);
            return;
        }
        GSList* uris = soup_server_get_uris(server_);
        if (uris) port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        soup_server_add_handler(server_, nullptr, &LoopbackServer::handle, this, nullptr);
    }
    ~LoopbackServer() {
        for (auto& late : late_) {
            g_source_remove(late.timer);
            g_object_unref(late.message);
        }
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }

    std::string url(const std::string& path) const { return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path; }
    // The client's port of each request's connection, in order.
    const std::vector<guint16>& clientPorts() const { return clientPorts_; }
    // Each request's body as it arrived, in order.
    const std::vector<std::string>& bodies() const { return bodies_; }
    // The latest streamed answer.
    const Stream& stream() const { return streams_.back(); }
    // Connections accepted from now on are served with `certificate`; open ones keep theirs.
    void serveWith(GTlsCertificate* certificate) { soup_server_set_tls_certificate(server_, certificate); }

private:
    // /sized/N answers N bytes with their length announced, /chunked/N the same without it,
    // /endless never ends, /stall sends one chunk, then nothing, and /late/N says nothing for N
    // milliseconds, then answers "late".
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<LoopbackServer*>(data);
        const std::string at = path;
        GSocketAddress* remote = soup_server_message_get_remote_address(message);
        self->clientPorts_.push_back(remote ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote)) : 0);
        GBytes* received = soup_message_body_flatten(soup_server_message_get_request_body(message));
        gsize length = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(received, &length));
        self->bodies_.emplace_back(bytes ? bytes : "", length);
        g_bytes_unref(received);
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        if (at.rfind("/sized/", 0) == 0) {
            const std::string body(std::strtoull(at.c_str() + 7, nullptr, 10), 'a');
            soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
            return;
        }
        if (at.rfind("/late/", 0) == 0) {
            soup_server_message_pause(message);
            Late& late = self->late_.emplace_back();
            late.server = self;
            late.message = SOUP_SERVER_MESSAGE(g_object_ref(message));
            late.timer = g_timeout_add(static_cast<guint>(std::strtoul(at.c_str() + 6, nullptr, 10)),
                                       &LoopbackServer::answerLate, &late);
            return;
        }
        // Each answer has its own record: an earlier one may still end after this one began.
        Stream& stream = self->streams_.emplace_back();
        stream.chunk = std::string(kChunk, 'b');
        if (at.rfind("/chunked/", 0) == 0) stream.remaining = std::strtoull(at.c_str() + 9, nullptr, 10);
        stream.stall = at == "/stall";
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        soup_message_headers_replace(headers, "X-Answer", "streamed");
        soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
        g_signal_connect(message, "wrote-chunk", G_CALLBACK(&LoopbackServer::wroteChunk), &stream);
        g_signal_connect(message, "finished", G_CALLBACK(&LoopbackServer::finished), &stream);
        more(message, stream);
    }
    static void more(SoupServerMessage* message, Stream& stream) {
        SoupMessageBody* body = soup_server_message_get_response_body(message);
        std::size_t size = stream.chunk.size();
        if (stream.remaining) {
            size = std::min(size, *stream.remaining);
            *stream.remaining -= size;
        }
        if (size) soup_message_body_append(body, SOUP_MEMORY_COPY, stream.chunk.data(), size);
        stream.written += size;
        if (stream.remaining && size == 0) soup_message_body_complete(body);
    }
    static void wroteChunk(SoupServerMessage* message, gpointer data) {
        auto& stream = *static_cast<Stream*>(data);
        if (stream.stall || stream.finished) return;
        more(message, stream);
    }
    static void finished(SoupServerMessage*, gpointer data) { static_cast<Stream*>(data)->finished = true; }

    struct Late {
        LoopbackServer* server = nullptr;
        SoupServerMessage* message = nullptr;
        guint timer = 0;
    };
    static gboolean answerLate(gpointer data) {
        auto* late = static_cast<Late*>(data);
        soup_server_message_set_response(late->message, "text/plain", SOUP_MEMORY_STATIC, "late", 4);
        soup_server_message_unpause(late->message);
        g_object_unref(late->message);
        late->server->late_.remove_if([late](const Late& each) { return &each == late; });
        return G_SOURCE_REMOVE;
    }

    std::string scheme_;
    SoupServer* server_ = nullptr;
    int port_ = 0;
    std::vector<guint16> clientPorts_;
    std::vector<std::string> bodies_;
    std::list<Stream> streams_{1};
    std::list<Late> late_;
};

// Sends one GET through `client` and runs the main context until it is answered.
Outcome get(SoupHttpClient& client, const std::string& url, std::size_t limit, platform::Duration timeout = 20s);

template <typename Predicate>
bool runUntil(Predicate done) {
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
}

// Runs the main context for `span` of real time.
void runFor(platform::Duration span) {
    const gint64 until = g_get_monotonic_time() + std::chrono::microseconds(span).count();
    runUntil([&] { return g_get_monotonic_time() >= until; });
}

Outcome get(SoupHttpClient& client, const std::string& url, std::size_t limit, platform::Duration timeout) {
    platform::HttpRequest request;
    request.url = url;
    request.maxResponseBytes = limit;
    request.timeout = timeout;
    std::optional<Outcome> outcome;
    client.send(std::move(request), [&](Outcome answer) { outcome.emplace(std::move(answer)); });
    EXPECT_TRUE(runUntil([&] { return outcome.has_value(); })) << url << " was never answered";
    return outcome.value_or(Outcome(URLError::unknown()));
}

class SoupHttpClientTest : public ::testing::Test {
protected:
    Outcome get(const std::string& path, std::size_t limit, platform::Duration timeout = 20s) {
        return gtkui::get(client, server.url(path), limit, timeout);
    }

    LoopbackServer server;
    SoupHttpClient client;
};

TEST_F(SoupHttpClientTest, AnAnswerUpToTheLimitIsReadWholeWithItsStatusHeadersAndAddress) {
    const std::size_t limit = 3 * kChunk + 17;
    for (const std::string path : {"/sized/", "/chunked/"}) {
        SCOPED_TRACE(path);
        for (std::size_t length : {std::size_t{0}, std::size_t{1}, kChunk, limit - 1, limit}) {
            SCOPED_TRACE(length);
            auto outcome = get(path + std::to_string(length), limit);
            ASSERT_TRUE(outcome.ok()) << outcome.error().description;
            EXPECT_EQ(outcome.value().status, 200);
            EXPECT_EQ(outcome.value().body.size(), length);
            EXPECT_EQ(outcome.value().url, server.url(path + std::to_string(length)));
        }
    }
    auto streamed = get("/chunked/10", 10);
    ASSERT_TRUE(streamed.ok());
    bool marked = false;
    for (const auto& [name, value] : streamed.value().headers)
        marked = marked || (name == "X-Answer" && value == "streamed");
    EXPECT_TRUE(marked);
}

TEST_F(SoupHttpClientTest, OneBytePastTheLimitEndsTheRequestAsTooLarge) {
    const std::size_t limit = 2 * kChunk + 5;
    for (const std::string path : {"/sized/", "/chunked/"}) {
        SCOPED_TRACE(path);
        auto outcome = get(path + std::to_string(limit + 1), limit);
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error(), URLError::answerTooLarge());
    }
    // The default limit accepts nothing but an empty body.
    EXPECT_EQ(get("/sized/1", platform::HttpRequest{}.maxResponseBytes).error(), URLError::answerTooLarge());
    EXPECT_TRUE(get("/sized/0", platform::HttpRequest{}.maxResponseBytes).ok());
}

TEST_F(SoupHttpClientTest, AnEndlessAnswerIsReadOnlyToTheLimitAndItsConnectionDropped) {
    const std::size_t limit = 256 * 1024;
    auto outcome = get("/endless", limit);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), URLError::answerTooLarge());
    // The client left: the server's message ends instead of writing on.
    EXPECT_TRUE(runUntil([&] { return server.stream().finished; }));
    const std::size_t written = server.stream().written;
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(server.stream().written, written);
    // What the server queued is the limit and what the sockets' buffers held, far from endless.
    EXPECT_LT(written, limit + 64 * 1024 * 1024);
}

TEST_F(SoupHttpClientTest, TheRequestsDeadlineAndACancelEndABodyInTheMiddle) {
    auto late = get("/stall", 1024 * 1024, 300ms);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), URLError::timedOut());

    platform::HttpRequest request;
    request.url = server.url("/stall");
    request.maxResponseBytes = 1024 * 1024;
    std::optional<Outcome> outcome;
    const auto id = client.send(std::move(request), [&](Outcome answer) { outcome.emplace(std::move(answer)); });
    // Cancelled once the body has begun.
    ASSERT_TRUE(runUntil([&] { return server.stream().written > 0; }));
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    client.cancel(id);
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error(), URLError::cancelled());
}

TEST_F(SoupHttpClientTest, AClientGoneMidBodyAnswersNobodyAndLeavesNothingRunning) {
    bool answered = false;
    {
        SoupHttpClient shortLived;
        platform::HttpRequest request;
        request.url = server.url("/endless");
        request.maxResponseBytes = 512 * 1024 * 1024;
        shortLived.send(std::move(request), [&](Outcome) { answered = true; });
        ASSERT_TRUE(runUntil([&] { return server.stream().written > 4 * kChunk; }));
    }
    EXPECT_TRUE(runUntil([&] { return server.stream().finished; }));
    EXPECT_FALSE(answered);
}

TEST_F(SoupHttpClientTest, AConnectionIsKeptForTheNextRequestUnlessItsBodyWasLeftUnread) {
    ASSERT_TRUE(get("/sized/10", 10).ok());
    ASSERT_TRUE(get("/chunked/10", 10).ok());
    ASSERT_EQ(server.clientPorts().size(), 2u);
    EXPECT_EQ(server.clientPorts()[0], server.clientPorts()[1]);

    // A body the client stopped reading takes its connection with it.
    ASSERT_FALSE(get("/endless", 10).ok());
    ASSERT_TRUE(get("/sized/10", 10).ok());
    ASSERT_EQ(server.clientPorts().size(), 4u);
    EXPECT_NE(server.clientPorts()[3], server.clientPorts()[2]);
    EXPECT_NE(server.clientPorts()[3], server.clientPorts()[1]);
}

TEST_F(SoupHttpClientTest, APostGoesOverAKeptConnectionOnlyWhenItIsRepeatableAndItsBodyArrivesWhole) {
    ASSERT_TRUE(get("/sized/10", 10).ok());
    // Longer than any one write, with every byte told apart from its neighbours.
    std::string large(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 % 251);
    struct Case {
        const char* name;
        bool repeatable;
        std::string body;
        bool sameConnection;
    };
    const Case cases[] = {
        {"a repeatable POST", true, "{\"action\":\"poll\"}", true},
        {"a large repeatable POST", true, large, true},
        {"another POST", false, large, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        platform::HttpRequest request;
        request.method = "POST";
        request.url = server.url("/sized/2");
        request.body = each.body;
        request.repeatable = each.repeatable;
        request.maxResponseBytes = 2;
        std::optional<Outcome> outcome;
        client.send(std::move(request), [&](Outcome answer) { outcome.emplace(std::move(answer)); });
        ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->ok()) << outcome->error().description;
        const auto& ports = server.clientPorts();
        ASSERT_GE(ports.size(), 2u);
        EXPECT_EQ(ports[ports.size() - 1] == ports[ports.size() - 2], each.sameConnection);
        EXPECT_TRUE(server.bodies().back() == each.body);
    }
}

// The session's own time-outs made short, so that a silence longer than them takes moments: only
// a request's own deadline, whatever its length, ends the wait for an answer.
TEST(SoupHttpClientTimingTest, ASilentServerIsCutOnlyByTheRequestsOwnDeadline) {
    LoopbackServer server;
    SoupHttpClient client(std::nullopt, {.defaultDeadline = 400ms, .idleConnection = 1s});

    // Silent past the idle time-out and the default deadline, inside the request's own.
    auto late = get(client, server.url("/late/1500"), 4, 8s);
    ASSERT_TRUE(late.ok()) << late.error().description;
    EXPECT_EQ(late.value().body, "late");

    // The idle time-out does hold for a connection no request uses: the next request opens another.
    runFor(1500ms);
    ASSERT_TRUE(get(client, server.url("/sized/1"), 1, 8s).ok());
    ASSERT_EQ(server.clientPorts().size(), 2u);
    EXPECT_NE(server.clientPorts()[1], server.clientPorts()[0]);

    // A request that names no deadline gets the default one.
    EXPECT_EQ(get(client, server.url("/late/3000"), 4, 0ms).error(), URLError::timedOut());
}

// Two self-signed certificates for 127.0.0.1, as the emulator makes its own.
class PinnedTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = g_dir_make_tmp("vantu-http-XXXXXX", nullptr);
        ASSERT_TRUE(folder_);
        for (const char* name : {"served", "other"}) {
            const std::string base = std::string(folder_) + "/" + name;
            ASSERT_EQ(vantu::emulator::writeSelfSignedCertificate(base + ".pem", base + ".key"), "");
        }
        GError* error = nullptr;
        certificate_ = g_tls_certificate_new_from_files(path("served.pem").c_str(), path("served.key").c_str(), &error);
        ASSERT_TRUE(certificate_) << (error ? error->message : "");
        other_ = g_tls_certificate_new_from_files(path("other.pem").c_str(), path("other.key").c_str(), &error);
        ASSERT_TRUE(other_) << (error ? error->message : "");
        server_ = std::make_unique<LoopbackServer>(certificate_);
    }
    void TearDown() override {
        server_.reset();
        if (certificate_) g_object_unref(certificate_);
        if (other_) g_object_unref(other_);
        for (const char* name : {"served.pem", "served.key", "other.pem", "other.key"}) g_remove(path(name).c_str());
        if (folder_) g_rmdir(folder_);
        g_free(folder_);
    }
    std::string path(const char* name) const { return std::string(folder_) + "/" + name; }

    GTlsCertificate* other_ = nullptr;
    char* folder_ = nullptr;
    GTlsCertificate* certificate_ = nullptr;
    std::unique_ptr<LoopbackServer> server_;
};

TEST_F(PinnedTest, TheLoopbackPinIsCheckedInEachNewConnectionsHandshakeAndAReusedOneHasPassedIt) {
    SoupHttpClient pinned(path("served.pem"));
    ASSERT_FALSE(pinned.pinProblem());
    ASSERT_TRUE(get(pinned, server_->url("/sized/5"), 5).ok());
    ASSERT_TRUE(get(pinned, server_->url("/sized/5"), 5).ok());
    ASSERT_EQ(server_->clientPorts().size(), 2u);
    EXPECT_EQ(server_->clientPorts()[0], server_->clientPorts()[1]);
    // A new connection after one was dropped is checked again, and passes again.
    ASSERT_FALSE(get(pinned, server_->url("/endless"), 5).ok());
    ASSERT_TRUE(get(pinned, server_->url("/sized/5"), 5).ok());

    // Pinned to another certificate, or to none, the handshake refuses the server.
    SoupHttpClient other(path("other.pem"));
    EXPECT_EQ(get(other, server_->url("/sized/5"), 5).error(), URLError::serverCertificateUntrusted());
    SoupHttpClient none;
    EXPECT_EQ(get(none, server_->url("/sized/5"), 5).error(), URLError::serverCertificateUntrusted());
    // Neither reached the server.
    EXPECT_EQ(server_->clientPorts().size(), 4u);
}

TEST_F(PinnedTest, AServerThatChangedItsCertificateIsRefusedOnEachNewConnectionWhileOneThatPassedIsKept) {
    SoupHttpClient pinned(path("served.pem"));
    ASSERT_TRUE(get(pinned, server_->url("/sized/5"), 5).ok());
    server_->serveWith(other_);
    // The open connection passed the pin when it was made, so it is still used.
    ASSERT_TRUE(get(pinned, server_->url("/sized/5"), 5).ok());
    ASSERT_EQ(server_->clientPorts().size(), 2u);
    EXPECT_EQ(server_->clientPorts()[1], server_->clientPorts()[0]);

    // Once it is dropped, every new connection meets the other certificate and is refused; no
    // refused connection is kept to carry a request.
    ASSERT_FALSE(get(pinned, server_->url("/endless"), 5).ok());
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(get(pinned, server_->url("/sized/5"), 5).error(), URLError::serverCertificateUntrusted());
    }
    ASSERT_EQ(server_->clientPorts().size(), 3u);

    // Served with the pinned certificate again, a new connection passes.
    server_->serveWith(certificate_);
    ASSERT_TRUE(get(pinned, server_->url("/sized/5"), 5).ok());
    ASSERT_EQ(server_->clientPorts().size(), 4u);
    EXPECT_NE(server_->clientPorts()[3], server_->clientPorts()[0]);
}

}  // namespace
}  // namespace vantu::gtkui
