/*
 * Connects a signal handler and makes sure it is disconnected once. A move hands over the id and
 * leaves 0 behind, so the emptied connection does nothing.
 */
#include "gtk/app/SignalConnection.h"

#include <utility>

namespace vantu::gtkui {

SignalConnection::SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data)
    : instance_(std::make_unique<WeakInstance>(instance)), id_(g_signal_connect(instance, signal, handler, data)) {}

SignalConnection::SignalConnection(SignalConnection&& other) noexcept
    : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
        // The handler held so far must go before its id is overwritten.
        disconnect();
        instance_ = std::move(other.instance_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void SignalConnection::disconnect() {
    if (id_ && instance_) {
        // Answers a strong reference, or null when the instance is gone; it is given back below.
        if (gpointer instance = g_weak_ref_get(&instance_->ref)) {
            if (g_signal_handler_is_connected(instance, id_)) g_signal_handler_disconnect(instance, id_);
            g_object_unref(instance);
        }
    }
    id_ = 0;
    instance_.reset();
}

}  // namespace vantu::gtkui
