#pragma once

#include <memory>

#include <glib-object.h>

namespace vantu::gtkui {

// A handler of a GObject signal, owned by the C++ object the handler reaches. Destroying the
// connection disconnects the handler, so an emission after the owner is gone reaches nothing.
// The instance is held weakly: it may go first, and the connection then does nothing.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data);
    SignalConnection(SignalConnection&& other) noexcept;
    SignalConnection& operator=(SignalConnection&& other) noexcept;
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { disconnect(); }

    void disconnect();
    bool connected() const { return id_ != 0; }

private:
    struct WeakInstance {
        GWeakRef ref;
        explicit WeakInstance(gpointer instance) { g_weak_ref_init(&ref, instance); }
        ~WeakInstance() { g_weak_ref_clear(&ref); }
    };
    // On the heap: a GWeakRef must not move.
    std::unique_ptr<WeakInstance> instance_;
    gulong id_ = 0;
};

}  // namespace vantu::gtkui
