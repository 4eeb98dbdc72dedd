#pragma once
// COM-style conventions at the boundary to our shell stand-in: GUIDs, HRESULT
// codes, IUnknown with reference counting, and ComPtr<T> to hold references.

#include <atomic>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002);
constexpr HRESULT STG_E_PATHNOTFOUND = static_cast<HRESULT>(0x80030003);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FC);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB);

// Win32 error codes wrapped as HRESULT (FACILITY_WIN32).
constexpr HRESULT HResultFromWin32(std::uint32_t code)
{
    return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}
constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
constexpr std::uint32_t ERROR_INVALID_DATA = 13;
constexpr std::uint32_t ERROR_NO_MORE_FILES = 18;
constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr std::uint32_t ERROR_INVALID_NAME = 123;
constexpr std::uint32_t ERROR_CANCELLED = 1223;

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend bool operator==(const GUID &, const GUID &) = default;

    // Registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
    std::string ToString() const;
    // Parses the registry form (braces optional, any letter case); nullopt when malformed.
    static std::optional<GUID> FromString(std::string_view text);
    // The 16 bytes in the on-disk order (first three fields little-endian).
    static GUID FromBytes(const std::uint8_t *bytes);
    void ToBytes(std::uint8_t *bytes) const;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID &;
using REFCLSID = const CLSID &;

constexpr GUID MakeGuid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::uint8_t a, std::uint8_t b,
                        std::uint8_t c, std::uint8_t d, std::uint8_t e, std::uint8_t f, std::uint8_t g, std::uint8_t h)
{
    return GUID{d1, d2, d3, {a, b, c, d, e, f, g, h}};
}

constexpr IID IID_IUnknown = MakeGuid(0x00000000, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

// Every interface declares its identity as "static constexpr IID Iid".
class IUnknown {
public:
    static constexpr IID Iid = IID_IUnknown;

public:
    virtual HRESULT QueryInterface(REFIID riid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Number of COM objects made from TComObject that are still alive (tests assert 0).
long LiveComObjects();

namespace com_detail {
void CountObject(int delta);
}

// Reference-counting base for our COM objects. Derive from it with the interfaces the
// object implements and answer QueryInterface through QueryInterfaceFor<>.
template<typename... Interfaces>
class TComObject : public Interfaces... {
    using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

public:
    TComObject() { com_detail::CountObject(+1); }
    TComObject(const TComObject &) = delete;
    TComObject &operator=(const TComObject &) = delete;

    ULONG AddRef() override { return ++FRefCount; }
    ULONG Release() override
    {
        const ULONG left = --FRefCount;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown) {
            *object = static_cast<IUnknown *>(static_cast<FirstInterface *>(this));
        } else {
            (void)((TryInterface<Interfaces>(riid, object)) || ...);
        }
        if (!*object)
            return QueryExtraInterface(riid, object);
        AddRef();
        return S_OK;
    }

protected:
    ~TComObject() override { com_detail::CountObject(-1); }
    // Hook for interfaces not listed as bases; must AddRef on success.
    virtual HRESULT QueryExtraInterface(REFIID, void **) { return E_NOINTERFACE; }

private:
    template<typename I>
    bool TryInterface(REFIID riid, void **object)
    {
        if (riid != I::Iid)
            return false;
        *object = static_cast<I *>(this);
        return true;
    }

    std::atomic<ULONG> FRefCount{1};
};

// Holds one reference to a COM interface; Release on destruction.
template<typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns (no AddRef).
    static ComPtr Attach(T *raw)
    {
        ComPtr p;
        p.FPtr = raw;
        return p;
    }
    // Shares a reference (AddRef).
    static ComPtr Share(T *raw)
    {
        if (raw)
            raw->AddRef();
        return Attach(raw);
    }
    ComPtr(const ComPtr &other) : FPtr(other.FPtr)
    {
        if (FPtr)
            FPtr->AddRef();
    }
    ComPtr(ComPtr &&other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    ComPtr &operator=(ComPtr other) noexcept
    {
        std::swap(FPtr, other.FPtr);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset()
    {
        if (T *p = std::exchange(FPtr, nullptr))
            p->Release();
    }
    T *Get() const { return FPtr; }
    T *operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    // For out-parameters: releases what is held and returns the slot to fill.
    T **Put()
    {
        Reset();
        return &FPtr;
    }
    void **PutVoid() { return reinterpret_cast<void **>(Put()); }
    T *Detach() { return std::exchange(FPtr, nullptr); }

    template<typename U>
    ComPtr<U> As() const
    {
        ComPtr<U> out;
        if (FPtr)
            FPtr->QueryInterface(U::Iid, out.PutVoid());
        return out;
    }

private:
    T *FPtr = nullptr;
};
