/*
 * Carries a JSON question from the session bus to an application action and sends the action's
 * answer back as the method's reply. The object is exported at the application's startup, when its
 * bus connection is there. Each question gets a fresh id under which its invocation waits; the
 * action's handler passes that id to answer, which completes the invocation and forgets it.
 * Destruction ends the invocations still waiting with an error.
 */
#include "gtk/testing/TestChannel.h"

#include <glib/gstdio.h>

#include <nlohmann/json.hpp>

#include "gtk/testing/TestAnswers.h"

namespace vantu::gtkui {
namespace {

constexpr const char* introspection = R"(<node>
  <interface name="org.vantu.Vantu.Testing">
    <method name="Ask">
      <arg type="s" name="action" direction="in"/>
      <arg type="s" name="request" direction="in"/>
      <arg type="s" name="answer" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

TestChannel::TestChannel(GtkApplication* application, std::string directory)
    : application_(application), directory_(std::move(directory)) {
    g_mkdir_with_parents(directory_.c_str(), 0700);
    // The application's connection exists once it has registered, which start-up follows.
    startup_ = g_signal_connect(application_, "startup", G_CALLBACK(+[](GApplication* app, gpointer data) {
                                    static_cast<TestChannel*>(data)->exportOn(g_application_get_dbus_connection(app));
                                }),
                                this);
}

TestChannel::~TestChannel() {
    // The startup handler and the bus object both hold a raw pointer to this channel, so they go
    // before the rest is taken down.
    if (startup_) g_signal_handler_disconnect(application_, startup_);
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    for (auto& [id, invocation] : pending_)
        g_dbus_method_invocation_return_dbus_error(invocation, "org.vantu.Vantu.Testing.Gone",
                                                   "the application is going away");
    if (connection_) g_object_unref(connection_);
}

void TestChannel::exportOn(GDBusConnection* connection) {
    if (!connection || registration_) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
            if (g_strcmp0(method, "Ask") != 0) return;
            const char* action = nullptr;
            const char* request = nullptr;
            // The "&s" format borrows the strings from the parameters, so nothing is freed here.
            g_variant_get(parameters, "(&s&s)", &action, &request);
            static_cast<TestChannel*>(data)->ask(invocation, action, request);
        },
        nullptr,
        nullptr,
        {}};
    registration_ =
        g_dbus_connection_register_object(connection, objectPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (registration_) connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
}

void TestChannel::ask(GDBusMethodInvocation* invocation, const std::string& action, const std::string& request) {
    auto payload = nlohmann::json::parse(request, nullptr, false);
    if (!payload.is_object() || !g_action_group_has_action(G_ACTION_GROUP(application_), action.c_str())) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.vantu.Vantu.Testing.Refused",
                                                   "no such test action, or a request that is no JSON object");
        return;
    }
    // The first question becomes "bus1", which replaces an "id" the caller may have sent.
    const std::string id = "bus" + std::to_string(++next_);
    payload["id"] = id;
    // Stored before the activation, because a handler may answer before the activation returns.
    pending_[id] = invocation;
    g_action_group_activate_action(G_ACTION_GROUP(application_), action.c_str(),
                                   g_variant_new_string(payload.dump().c_str()));
}

void TestChannel::answer(const std::string& id, const std::string& json) {
    auto found = pending_.find(id);
    if (found == pending_.end()) return writeTestAnswer(directory_, id, json);
    // Returning the value gives up the invocation, so the entry must go too, or the destructor
    // would complete it a second time.
    g_dbus_method_invocation_return_value(found->second, g_variant_new("(s)", json.c_str()));
    pending_.erase(found);
}

}  // namespace vantu::gtkui
