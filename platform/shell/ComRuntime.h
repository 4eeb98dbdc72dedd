#pragma once
// COM start-up per thread and the in-process classes the shell offers.

#include "platform/com/Com.h"

using DWORD_CLSCTX = std::uint32_t;
constexpr DWORD_CLSCTX CLSCTX_INPROC_SERVER = 0x1;
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

// Initialises COM for the calling thread: S_OK the first time, S_FALSE when it already
// was. Every successful call is matched by one CoUninitialize.
HRESULT CoInitialize(void *reserved = nullptr);
void CoUninitialize();
// OLE on top of COM; the same counting.
HRESULT OleInitialize(void *reserved = nullptr);
void OleUninitialize();
// Whether COM is initialised on the calling thread.
bool CoIsInitialized();

// Makes an object of a class the shell offers (CLSID_ShellLink) and returns the
// interface riid in *out (the caller releases it). CO_E_NOTINITIALIZED when COM is not
// initialised on this thread, REGDB_E_CLASSNOTREG for an unknown class, E_NOINTERFACE
// when the object lacks riid.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD_CLSCTX context, REFIID riid, void **out);
