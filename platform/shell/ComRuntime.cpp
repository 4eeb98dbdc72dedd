/*
 * Counts COM initialisations per thread and creates shell link objects for threads whose count is
 * above zero. The OLE calls share that counter with the COM calls.
 */
#include "ComRuntime.h"

#include "ShellLink.h"

namespace {
thread_local int TComInits = 0;
}

HRESULT CoInitialize(void *)
{
    return TComInits++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // A surplus call is ignored, so the count does not go negative.
    if (TComInits > 0)
        --TComInits;
}

HRESULT OleInitialize(void *reserved)
{
    return CoInitialize(reserved);
}

void OleUninitialize()
{
    CoUninitialize();
}

bool CoIsInitialized()
{
    return TComInits > 0;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD_CLSCTX context, REFIID riid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!CoIsInitialized())
        return CO_E_NOTINITIALIZED;
    if (outer)
        return static_cast<HRESULT>(0x80040110);  // CLASS_E_NOAGGREGATION
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (clsid != CLSID_ShellLink)
        return REGDB_E_CLASSNOTREG;
    IUnknown *object = CreateShellLinkObject();
    const HRESULT hr = object->QueryInterface(riid, out);
    // Drops the creation reference; after a successful query the caller's reference keeps the
    // object alive.
    object->Release();
    return hr;
}
