#pragma once

#include <memory>
#include <string>

#include <libsoup/soup.h>

#include "Emulator.h"

namespace vantu::emulator {

// Binds the emulator to an HTTPS SoupServer on one IPv4 address.
class Server {
public:
    Server() = default;
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on host:port (0 picks a free port). Answers an empty text on success.
    std::string listen(GTlsCertificate* certificate, const std::string& host, int port);
    int port() const { return port_; }
    void serve(Emulator& emulator);

private:
    struct Stalled;
    struct Stream;
    static void onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable* query, gpointer self);
    static gboolean onStallEnded(gpointer stalled);
    static void onDisconnected(SoupServerMessage*, gpointer stalled);
    static Request readRequest(SoupServerMessage* message, GHashTable* query);
    static void writeResponse(SoupServerMessage* message, const Response& response);
    // Writes `response`, streaming an endless one.
    void send(SoupServerMessage* message, const Request& request, const Response& response);
    static void onWroteChunk(SoupServerMessage* message, gpointer stream);
    static void onStreamFinished(SoupServerMessage* message, gpointer stream);
    void handle(SoupServerMessage* message, GHashTable* query);

    SoupServer* server_ = nullptr;
    Emulator* emulator_ = nullptr;
    int port_ = 0;
};

}  // namespace vantu::emulator
