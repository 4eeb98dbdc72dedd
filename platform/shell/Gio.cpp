#include "Gio.h"

#include <atomic>
#include <type_traits>

#include <dlfcn.h>

namespace shellns {

namespace {

std::atomic<const TGioLibrary *> GReplacement{nullptr};

}  // namespace

TGioLibrary::TGioLibrary(const char *soname)
{
    // RTLD_NOW: a function missing from an odd build shows here, not as a crash in
    // the middle of a menu. RTLD_LOCAL: nothing else in the process binds to it.
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        FError = QStringLiteral("Die Bibliothek „%1“ kann nicht geladen werden (%2).")
                     .arg(QString::fromUtf8(soname), QString::fromLocal8Bit(dlerror()));
        return;
    }
    const auto resolve = [&](auto &pointer, const char *name) {
        if (!FError.isEmpty())
            return;
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(handle, name));
        if (!pointer)
            FError = QStringLiteral("Der Bibliothek „%1“ fehlt die Funktion „%2“.")
                         .arg(QString::fromUtf8(soname), QString::fromLatin1(name));
    };
#define VELTRANE_GIO_RESOLVE(name) resolve(FFunctions.name, #name);
    VELTRANE_GIO_FUNCTIONS(VELTRANE_GIO_RESOLVE)
#undef VELTRANE_GIO_RESOLVE
    FLoaded = FError.isEmpty();
    // A library without one of them stays open: closing GObject is not safe.
    if (!FLoaded)
        FFunctions = {};
}

const TGioLibrary &GioLibrary()
{
    if (const TGioLibrary *replacement = GReplacement.load(std::memory_order_acquire))
        return *replacement;
    // Made once, by whichever thread comes first; the others wait for it.
    static const TGioLibrary library("libgio-2.0.so.0");
    return library;
}

const TGioLibrary *SetGioLibrary(const TGioLibrary *library)
{
    return GReplacement.exchange(library, std::memory_order_acq_rel);
}

}  // namespace shellns
