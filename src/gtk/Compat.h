#pragma once

// Every toolkit and engine version quirk, and the GObject ownership helpers, live here.

#include <adwaita.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

namespace vantu::gtkui {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

// An owned reference to a GObject.
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref>;

template <typename T>
Owned<T> adopt(T* object) {
    return Owned<T>(object);
}

struct GErrorFree {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};
using OwnedError = std::unique_ptr<GError, GErrorFree>;

inline std::string text(const char* maybe) { return maybe ? maybe : ""; }

// Lets a C callback find out whether its C++ receiver still exists.
using AliveToken = std::shared_ptr<bool>;
using WeakAlive = std::weak_ptr<bool>;

}  // namespace vantu::gtkui
