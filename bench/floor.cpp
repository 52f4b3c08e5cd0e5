// The benchmark's floor: the least a WebKitGTK 6.0 window can be. One GTK window with one web
// view, nothing else: no shell, no user scripts, no page channel, no settings of its own beyond
// the ones the flags name.
//
//   vantu-bench-floor [--cpu] [--classic-scrollbars] [--trust CERT.pem] [--size WxH] URL
//
//   --cpu                 WebKit's hardware acceleration policy "never" and GTK's cairo renderer.
//   --classic-scrollbars  GTK's overlay scrolling off, which the engine follows.
//                         With --cpu: the rendering policy Vantu chooses on a machine without a GPU.
//   --trust CERT.pem      accept this certificate for 127.0.0.1 and localhost only.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

struct Options {
    bool cpu = false;
    bool classicScrollbars = false;
    std::string trust;
    int width = 1280;
    int height = 840;
    std::string url;
};

void usage() {
    std::fputs("usage: vantu-bench-floor [--cpu] [--classic-scrollbars] [--trust CERT.pem] [--size WxH] URL\n", stderr);
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--cpu") {
            options.cpu = true;
        } else if (arg == "--classic-scrollbars") {
            options.classicScrollbars = true;
        } else if (arg == "--trust" && i + 1 < argc) {
            options.trust = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) return false;
        } else if (arg.rfind("--", 0) == 0 || !options.url.empty()) {
            return false;
        } else {
            options.url = arg;
        }
    }
    return !options.url.empty();
}

// Each start-up step with GLib's monotonic time, for the benchmark's path to load.
void mark(const char* step) {
    std::printf("vantu-bench-step %s %lld\n", step, static_cast<long long>(g_get_monotonic_time()));
    std::fflush(stdout);
}

void activate(GtkApplication* application, gpointer data) {
    mark("toolkit");
    const auto* options = static_cast<const Options*>(data);
    if (options->classicScrollbars) g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
    // The engine's default, persistent session, in the run's private XDG directories.
    WebKitNetworkSession* session = webkit_network_session_get_default();
    if (!options->trust.empty()) {
        GError* error = nullptr;
        GTlsCertificate* certificate = g_tls_certificate_new_from_file(options->trust.c_str(), &error);
        if (!certificate) {
            std::fprintf(stderr, "vantu-bench-floor: %s\n", error->message);
            g_error_free(error);
            std::exit(2);
        }
        for (const char* host : {"127.0.0.1", "localhost"})
            webkit_network_session_allow_tls_certificate_for_host(session, certificate, host);
        g_object_unref(certificate);
    }
    WebKitSettings* settings = webkit_settings_new();
    if (options->cpu)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", settings, nullptr));
    g_object_unref(settings);

    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), options->width, options->height);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    gtk_window_present(GTK_WINDOW(window));
    mark("window shown");
    webkit_web_view_load_uri(view, options->url.c_str());
    mark("load requested");
}

}  // namespace

int main(int argc, char** argv) {
    mark("main");
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }
    // Must precede GTK's initialisation, as in Vantu's start-up.
    if (options.cpu && !g_getenv("GSK_RENDERER")) g_setenv("GSK_RENDERER", "cairo", TRUE);
    GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), &options);
    char* args[] = {argv[0], nullptr};
    int status = g_application_run(G_APPLICATION(application), 1, args);
    g_object_unref(application);
    return status;
}
