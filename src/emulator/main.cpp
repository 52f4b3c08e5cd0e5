// vantu-emulator: the workspace service over HTTPS on loopback, for the demo run and
// the end-to-end tests.
//
//   vantu-emulator [--port N] [--host 127.0.0.1] [--state-dir DIR] [--fault-token TOKEN]
//                  [--demo-settings FILE]
//
// --demo-settings writes the key-file lines that point Vantu's browser panel at the demo's own
// search and reference pages, for the run command's configuration.
//
// When it listens it prints exactly one line and flushes stdout:
//   READY origin=https://127.0.0.1:PORT/ cert=/abs/path/cert.pem token=TOKEN
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gio/gio.h>
#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "Certificate.h"
#include "Emulator.h"
#include "Server.h"

namespace {

// The parsed command line. An empty stateDir asks for a temporary directory, an empty token for a
// random one, and an empty demoSettings for no settings file.
struct Options {
    int port = 0;
    std::string host = "127.0.0.1";
    std::string stateDir;
    std::string token;
    std::string demoSettings;
};

// GLib's option parser, so "--port N" and "--port=N" both work and --help lists every option.
bool parseOptions(int argc, char** argv, Options& options) {
    // GLib writes into these locals. The strings it allocates are copied into options and freed
    // before returning, on failure as well.
    gint port = 0;
    gchar* host = nullptr;
    gchar* stateDir = nullptr;
    gchar* token = nullptr;
    gchar* demoSettings = nullptr;
    const GOptionEntry entries[] = {
        {"port", 0, 0, G_OPTION_ARG_INT, &port, "The port to listen on (0 picks a free one)", "N"},
        {"host", 0, 0, G_OPTION_ARG_STRING, &host, "The IPv4 address to listen on", "127.0.0.1"},
        {"state-dir", 0, 0, G_OPTION_ARG_FILENAME, &stateDir, "Where the certificate is written", "DIR"},
        {"fault-token", 0, 0, G_OPTION_ARG_STRING, &token, "The token the test controls require", "TOKEN"},
        {"demo-settings", 0, 0, G_OPTION_ARG_FILENAME, &demoSettings,
         "Where the browser panel's demo settings are written", "FILE"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    GOptionContext* context = g_option_context_new(nullptr);
    g_option_context_set_summary(context, "The workspace service over HTTPS on loopback.");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError* error = nullptr;
    // Parsing takes recognised options out of argv, so an argc above 1 afterwards means something
    // was left over, and argv[1] is the first of it.
    bool ok = g_option_context_parse(context, &argc, &argv, &error);
    if (!ok) {
        std::fprintf(stderr, "vantu-emulator: %s\n", error->message);
        g_error_free(error);
    } else if (argc > 1) {
        std::fprintf(stderr, "vantu-emulator: unknown option %s\n", argv[1]);
        ok = false;
    } else if (port < 0 || port > 65535) {
        // Server::listen casts the port to 16 bits, where 65536 would turn into 0 and pick a free
        // port, so the range is checked here.
        std::fprintf(stderr, "vantu-emulator: bad port %d\n", port);
        ok = false;
    } else if (token && *token == '\0') {
        // Leaving the option out is fine, as main then makes a token. Only an explicitly empty one
        // is refused.
        std::fputs("vantu-emulator: the fault token must not be empty\n", stderr);
        ok = false;
    }
    if (!ok) {
        // Usage goes to stderr, leaving stdout to the READY line that callers read.
        gchar* help = g_option_context_get_help(context, TRUE, nullptr);
        std::fputs(help, stderr);
        g_free(help);
    }
    options.port = port;
    if (host) options.host = host;
    options.stateDir = stateDir ? stateDir : "";
    options.token = token ? token : "";
    options.demoSettings = demoSettings ? demoSettings : "";
    g_free(host);
    g_free(stateDir);
    g_free(token);
    g_free(demoSettings);
    g_option_context_free(context);
    return ok;
}

// Keeps its signal source installed, so that main can remove both sources by id once the loop has
// ended.
gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_CONTINUE;
}

// Resolves symbolic links and relative parts. The path has to exist, which is why main creates the
// directory first; if resolving fails, the path comes back unchanged.
std::string absolute(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Exit status 2 means a bad command line, while 1 means that startup failed later on.
    if (!parseOptions(argc, argv, options)) return 2;
    // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Recorded now, because stateDir is filled in below and could no longer tell the two cases
    // apart.
    bool temporary = options.stateDir.empty();
    if (temporary) {
        GError* error = nullptr;
        char* dir = g_dir_make_tmp("vantu-emulator-XXXXXX", &error);
        if (!dir) {
            std::fprintf(stderr, "vantu-emulator: %s\n", error->message);
            g_error_free(error);
            return 1;
        }
        options.stateDir = dir;
        g_free(dir);
    } else if (g_mkdir_with_parents(options.stateDir.c_str(), 0700) != 0) {
        std::fprintf(stderr, "vantu-emulator: cannot create %s: %s\n", options.stateDir.c_str(), std::strerror(errno));
        return 1;
    }
    // The READY line promises an absolute certificate path, even for a relative --state-dir.
    const std::string stateDir = absolute(options.stateDir);
    const std::string certPath = stateDir + "/cert.pem";
    const std::string keyPath = stateDir + "/key.pem";
    // Deletes only what lies in a temporary directory; one named by the user keeps its files. The
    // files go first because g_rmdir removes only an empty directory. The early returns below call
    // it as well as the normal end.
    auto cleanUp = [&] {
        if (temporary) {
            g_remove(certPath.c_str());
            g_remove(keyPath.c_str());
            g_rmdir(stateDir.c_str());
        }
    };

    // An empty text means success, as with Server::listen.
    if (std::string failure = vantu::emulator::writeSelfSignedCertificate(certPath, keyPath); !failure.empty()) {
        std::fprintf(stderr, "vantu-emulator: %s\n", failure.c_str());
        cleanUp();
        return 1;
    }
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(certPath.c_str(), keyPath.c_str(), &error);
    if (!certificate) {
        std::fprintf(stderr, "vantu-emulator: cannot load the certificate: %s\n", error->message);
        g_error_free(error);
        cleanUp();
        return 1;
    }

    int status = 0;
    {
        // The inner block ends the server's life before the certificate is released and the files
        // are removed.
        vantu::emulator::Server server;
        if (std::string failure = server.listen(certificate, options.host, options.port); !failure.empty()) {
            std::fprintf(stderr, "vantu-emulator: cannot listen on %s:%d: %s\n", options.host.c_str(), options.port,
                         failure.c_str());
            status = 1;
        } else {
            vantu::emulator::Config config;
            config.host = options.host;
            // The port actually bound, which differs from options.port when that is 0. This is why
            // listening comes before the emulator is built.
            config.port = server.port();
            config.token = options.token.empty() ? vantu::emulator::randomHex(16) : options.token;
            vantu::emulator::Emulator emulator(config);
            server.serve(emulator);
            if (!options.demoSettings.empty()) {
                const std::string settings = emulator.demoSettings();
                GError* error = nullptr;
                if (!g_file_set_contents(options.demoSettings.c_str(), settings.c_str(),
                                         static_cast<gssize>(settings.size()), &error)) {
                    // A failed settings file is reported, but the emulator still starts and the
                    // exit status stays 0.
                    std::fprintf(stderr, "vantu-emulator: %s\n", error->message);
                    g_error_free(error);
                }
            }

            GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
            // Both signals are hooked up before READY is printed, so a caller that stops the
            // program right after reading the line still gets the orderly exit and its clean-up.
            guint term = g_unix_signal_add(SIGTERM, quit, loop);
            guint interrupt = g_unix_signal_add(SIGINT, quit, loop);
            std::printf("READY origin=%s/ cert=%s token=%s\n", emulator.origin().c_str(), certPath.c_str(),
                        config.token.c_str());
            // Output to a pipe is buffered in blocks, so without the flush a waiting test would
            // not see the line.
            std::fflush(stdout);
            g_main_loop_run(loop);
            // The sources hold a plain pointer to the loop, so they are removed before it is
            // released.
            g_source_remove(term);
            g_source_remove(interrupt);
            g_main_loop_unref(loop);
        }
    }
    g_object_unref(certificate);
    cleanUp();
    return status;
}
