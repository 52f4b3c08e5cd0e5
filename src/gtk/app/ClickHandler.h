#pragma once

#include <functional>

#include "gtk/app/Compat.h"

namespace vantu::gtkui {

// Runs `handler` on each click of `button` while `alive` exists; the closure dies with the button.
inline void onClicked(GtkWidget* button, const AliveToken& alive, std::function<void()> handler) {
    struct Closure {
        WeakAlive alive;
        std::function<void()> handler;
    };
    g_signal_connect_data(
        button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
            auto* closure = static_cast<Closure*>(data);
            if (closure->alive.lock() && closure->handler) closure->handler();
        }),
        new Closure{alive, std::move(handler)}, [](gpointer data, GClosure*) { delete static_cast<Closure*>(data); },
        GConnectFlags(0));
}

}  // namespace vantu::gtkui
