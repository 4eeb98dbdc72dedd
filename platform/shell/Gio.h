#pragma once
// GLib's GIO for the shell: the desktop's application registry ("Öffnen mit") and its
// Trash. Only its headers are compiled in; its functions come from libgio-2.0 (which
// brings libgobject-2.0), opened on first use, so that a start of the program does
// not pay for loading them. Plain GLib functions (g_free, g_list_*, g_error_free) are
// called directly: QtCore has libglib-2.0 loaded anyway.

// Qt's "signals" keyword would clash with a member name in GIO's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

#include <QString>

namespace shellns {

// Every GIO and GObject function the shell calls; one list for the pointers and for
// resolving them. A macro of GIO that calls one of these (G_IO_ERROR, G_APP_INFO)
// must not be used either: it would tie the program to the library at link time.
#define VELTRANE_GIO_FUNCTIONS(X)                                                                                      \
    X(g_object_unref)                                                                                                  \
    X(g_io_error_quark)                                                                                                \
    X(g_file_new_for_path)                                                                                             \
    X(g_file_query_info)                                                                                               \
    X(g_file_info_get_content_type)                                                                                    \
    X(g_file_trash)                                                                                                    \
    X(g_app_info_get_all_for_type)                                                                                     \
    X(g_app_info_get_default_for_type)                                                                                 \
    X(g_app_info_get_id)                                                                                               \
    X(g_app_info_get_display_name)                                                                                     \
    X(g_app_info_should_show)                                                                                          \
    X(g_app_info_launch)

struct TGioFunctions {
#define VELTRANE_GIO_POINTER(name) decltype(&::name) name = nullptr;
    VELTRANE_GIO_FUNCTIONS(VELTRANE_GIO_POINTER)
#undef VELTRANE_GIO_POINTER
};

// One opening of a GIO library: all of its functions, or why it has none.
class TGioLibrary {
public:
    // Opens `soname` and resolves every function; never throws. The library stays
    // loaded for the rest of the process: GObject's types cannot be unloaded.
    explicit TGioLibrary(const char *soname);

    // The functions, or nullptr when the library or one of them is missing.
    const TGioFunctions *Functions() const { return FLoaded ? &FFunctions : nullptr; }
    // Why Functions() is nullptr (German, for the user); empty when it is not.
    const QString &Error() const { return FError; }

private:
    TGioFunctions FFunctions;
    bool FLoaded = false;
    QString FError;
};

// The process's GIO ("libgio-2.0.so.0"), loaded by the first call from any thread.
const TGioLibrary &GioLibrary();
// Shorthand: its functions, or nullptr (GioLibrary().Error() says why).
inline const TGioFunctions *Gio()
{
    return GioLibrary().Functions();
}

// Tests: makes GioLibrary() return `library` (nullptr: the process's own again);
// returns the previous replacement. The caller keeps `library` alive while it is set.
const TGioLibrary *SetGioLibrary(const TGioLibrary *library);

// Owners of GLib objects and errors. An object exists only once GIO is loaded.
struct TGObjectUnref {
    void operator()(gpointer object) const { Gio()->g_object_unref(object); }
};
template<typename T>
using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

struct TGErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using TGErrorPtr = std::unique_ptr<GError, TGErrorFree>;

}  // namespace shellns
