#pragma once
// Owning pointers for GLib/GObject handles, each released with its own function.
#include <glib-object.h>

#include <memory>

namespace vek_lib::platform::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes) g_bytes_unref(bytes);
    }
};
struct GErrorFree {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Takes an extra reference, for objects borrowed from a signal.
template <class T>
GObjectPtr<T> ref(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace vek_lib::platform::gtk
