// A stand-in for the desktop's file manager on a journey's private session bus: it owns
// org.freedesktop.FileManager1 and appends each ShowItems request's addresses, one a line, to the
// file named by its argument. It prints READY once the name is its own and runs until killed.

#include <gio/gio.h>

#include <cstdio>

namespace {

constexpr const char* introspection = R"XML(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
  </interface>
</node>)XML";

const char* logPath = nullptr;

void called(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "ShowItems") != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
        return;
    }
    GVariantIter* uris = nullptr;
    const char* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    if (FILE* log = std::fopen(logPath, "a")) {
        const char* uri = nullptr;
        while (g_variant_iter_next(uris, "&s", &uri)) std::fprintf(log, "%s\n", uri);
        std::fclose(log);
    }
    g_variant_iter_free(uris);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOG\n", argv[0]);
        return 2;
    }
    logPath = argv[1];
    struct Service {
        GDBusNodeInfo* node;
        GMainLoop* loop;
    } service{g_dbus_node_info_new_for_xml(introspection, nullptr), g_main_loop_new(nullptr, FALSE)};
    g_bus_own_name(
        G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection* bus, const char*, gpointer data) {
            static const GDBusInterfaceVTable vtable = {called, nullptr, nullptr, {}};
            auto* self = static_cast<Service*>(data);
            g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", self->node->interfaces[0], &vtable,
                                              nullptr, nullptr, nullptr);
        },
        [](GDBusConnection*, const char*, gpointer) {
            std::printf("READY\n");
            std::fflush(stdout);
        },
        [](GDBusConnection*, const char*, gpointer data) { g_main_loop_quit(static_cast<Service*>(data)->loop); },
        &service, nullptr);
    g_main_loop_run(service.loop);
    g_dbus_node_info_unref(service.node);
    g_main_loop_unref(service.loop);
    return 1;
}
