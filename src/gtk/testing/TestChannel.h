#pragma once

#include <map>
#include <string>

#include "gtk/app/Compat.h"

namespace vantu::gtkui {

// The one road by which the end-to-end tests ask the running application something: a method on
// the application's own session-bus connection whose reply is the answer. A question names a
// test action and its JSON request; the action's answer for that request's id becomes the reply.
// An answer for an id nobody asks over the bus is written as <id>.json into the answers
// directory, for tools that drive the actions directly and watch the files.
class TestChannel {
public:
    TestChannel(GtkApplication* application, std::string directory);
    ~TestChannel();
    TestChannel(const TestChannel&) = delete;
    TestChannel& operator=(const TestChannel&) = delete;

    // Delivers `json` as the answer to the request `id`.
    void answer(const std::string& id, const std::string& json);

    static constexpr const char* objectPath = "/org/vantu/Vantu/Testing";
    static constexpr const char* interfaceName = "org.vantu.Vantu.Testing";

private:
    void exportOn(GDBusConnection* connection);
    void ask(GDBusMethodInvocation* invocation, const std::string& action, const std::string& request);

    GtkApplication* application_;
    std::string directory_;
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    gulong startup_ = 0;
    unsigned long next_ = 0;
    // Questions whose answer has not come yet, by request id; each holds its invocation.
    std::map<std::string, GDBusMethodInvocation*> pending_;
};

}  // namespace vantu::gtkui
