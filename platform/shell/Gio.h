#pragma once
// GLib's GIO, included once for the shell: Qt's "signals" keyword would clash with
// a member name in its headers.

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

namespace shellns {

// Owners of GLib objects and errors.
struct TGObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T>
using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

struct TGErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using TGErrorPtr = std::unique_ptr<GError, TGErrorFree>;

}  // namespace shellns
