#pragma once
// The shell namespace as the system calls it: item identifier lists in their real
// byte format, the shell allocator, the IShellFolder family, special folders and
// the constants they take. Everything runs on the GUI thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <QString>

#include "platform/com/Com.h"

using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using SIZE_T = std::size_t;
using LPARAM = std::intptr_t;
using BOOL = int;
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;
// A native window handle; the shell only passes it on, so any value will do.
using HWND = void *;
using SFGAOF = std::uint32_t;
using SHGDNF = std::uint32_t;
using SHCONTF = std::uint32_t;
using SHCOLSTATEF = std::uint32_t;

constexpr int MAX_PATH = 260;

// ---------------------------------------------------------------------------
// Item identifier lists. An item is a 16-bit little-endian cb (counting itself)
// and cb - 2 bytes; a list ends with a 16-bit zero. The bytes are only ever read
// through the IL* helpers below, never through a struct.
struct ITEMIDLIST;  // opaque: a pointer to the first byte of a list

using LPITEMIDLIST = ITEMIDLIST *;
using LPCITEMIDLIST = const ITEMIDLIST *;
using PIDLIST_ABSOLUTE = ITEMIDLIST *;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST *;
using PIDLIST_RELATIVE = ITEMIDLIST *;
using PCUIDLIST_RELATIVE = const ITEMIDLIST *;
using PITEMID_CHILD = ITEMIDLIST *;
using PCUITEMID_CHILD = const ITEMIDLIST *;
using PCUITEMID_CHILD_ARRAY = const PCUITEMID_CHILD *;

// ---------------------------------------------------------------------------
// Special folders.
enum : int {
    CSIDL_DESKTOP = 0x00,
    CSIDL_INTERNET = 0x01,
    CSIDL_PROGRAMS = 0x02,
    CSIDL_CONTROLS = 0x03,
    CSIDL_PRINTERS = 0x04,
    CSIDL_PERSONAL = 0x05,
    CSIDL_MYDOCUMENTS = 0x05,
    CSIDL_FAVORITES = 0x06,
    CSIDL_STARTUP = 0x07,
    CSIDL_RECENT = 0x08,
    CSIDL_SENDTO = 0x09,
    CSIDL_BITBUCKET = 0x0A,
    CSIDL_STARTMENU = 0x0B,
    CSIDL_MYMUSIC = 0x0D,
    CSIDL_MYVIDEO = 0x0E,
    CSIDL_DESKTOPDIRECTORY = 0x10,
    CSIDL_DRIVES = 0x11,
    CSIDL_NETWORK = 0x12,
    CSIDL_NETHOOD = 0x13,
    CSIDL_FONTS = 0x14,
    CSIDL_TEMPLATES = 0x15,
    CSIDL_COMMON_STARTMENU = 0x16,
    CSIDL_COMMON_PROGRAMS = 0x17,
    CSIDL_COMMON_STARTUP = 0x18,
    CSIDL_COMMON_DESKTOPDIRECTORY = 0x19,
    CSIDL_APPDATA = 0x1A,
    CSIDL_PRINTHOOD = 0x1B,
    CSIDL_LOCAL_APPDATA = 0x1C,
    CSIDL_ALTSTARTUP = 0x1D,
    CSIDL_COMMON_ALTSTARTUP = 0x1E,
    CSIDL_COMMON_FAVORITES = 0x1F,
    CSIDL_INTERNET_CACHE = 0x20,
    CSIDL_COOKIES = 0x21,
    CSIDL_HISTORY = 0x22,
    CSIDL_COMMON_APPDATA = 0x23,
    CSIDL_WINDOWS = 0x24,
    CSIDL_SYSTEM = 0x25,
    CSIDL_PROGRAM_FILES = 0x26,
    CSIDL_MYPICTURES = 0x27,
    CSIDL_PROFILE = 0x28,
    CSIDL_SYSTEMX86 = 0x29,
    CSIDL_PROGRAM_FILESX86 = 0x2A,
    CSIDL_PROGRAM_FILES_COMMON = 0x2B,
    CSIDL_PROGRAM_FILES_COMMONX86 = 0x2C,
    CSIDL_COMMON_TEMPLATES = 0x2D,
    CSIDL_COMMON_DOCUMENTS = 0x2E,
    CSIDL_COMMON_ADMINTOOLS = 0x2F,
    CSIDL_ADMINTOOLS = 0x30,
    CSIDL_CONNECTIONS = 0x31,
    CSIDL_COMMON_MUSIC = 0x35,
    CSIDL_COMMON_PICTURES = 0x36,
    CSIDL_COMMON_VIDEO = 0x37,
    CSIDL_RESOURCES = 0x38,
    CSIDL_CDBURN_AREA = 0x3B,
    CSIDL_COMPUTERSNEARME = 0x3D,
    CSIDL_FLAG_DONT_VERIFY = 0x4000,
    CSIDL_FLAG_CREATE = 0x8000,
    CSIDL_FLAG_MASK = 0xFF00,
};

// Display-name forms.
enum : SHGDNF {
    SHGDN_NORMAL = 0x0000,
    SHGDN_INFOLDER = 0x0001,
    SHGDN_FOREDITING = 0x1000,
    SHGDN_FORADDRESSBAR = 0x4000,
    SHGDN_FORPARSING = 0x8000,
};

// Item attributes.
enum : SFGAOF {
    SFGAO_CANCOPY = 0x1,
    SFGAO_CANMOVE = 0x2,
    SFGAO_CANLINK = 0x4,
    SFGAO_STORAGE = 0x8,
    SFGAO_CANRENAME = 0x10,
    SFGAO_CANDELETE = 0x20,
    SFGAO_HASPROPSHEET = 0x40,
    SFGAO_DROPTARGET = 0x100,
    SFGAO_CAPABILITYMASK = 0x177,
    SFGAO_ENCRYPTED = 0x2000,
    SFGAO_ISSLOW = 0x4000,
    SFGAO_GHOSTED = 0x8000,
    SFGAO_LINK = 0x10000,
    SFGAO_SHARE = 0x20000,
    SFGAO_READONLY = 0x40000,
    SFGAO_HIDDEN = 0x80000,
    SFGAO_DISPLAYATTRMASK = 0xFC000,
    SFGAO_NONENUMERATED = 0x100000,
    SFGAO_NEWCONTENT = 0x200000,
    SFGAO_STREAM = 0x400000,
    SFGAO_STORAGEANCESTOR = 0x800000,
    SFGAO_VALIDATE = 0x1000000,
    SFGAO_REMOVABLE = 0x2000000,
    SFGAO_COMPRESSED = 0x4000000,
    SFGAO_BROWSABLE = 0x8000000,
    SFGAO_FILESYSANCESTOR = 0x10000000,
    SFGAO_FOLDER = 0x20000000,
    SFGAO_FILESYSTEM = 0x40000000,
    SFGAO_HASSUBFOLDER = 0x80000000,
    SFGAO_CONTENTSMASK = 0x80000000,
};

// Enumeration flags.
enum : SHCONTF {
    SHCONTF_CHECKING_FOR_CHILDREN = 0x10,
    SHCONTF_FOLDERS = 0x20,
    SHCONTF_NONFOLDERS = 0x40,
    SHCONTF_INCLUDEHIDDEN = 0x80,
    SHCONTF_INIT_ON_FIRST_NEXT = 0x100,
    SHCONTF_NETPRINTERSRCH = 0x200,
    SHCONTF_SHAREABLE = 0x400,
    SHCONTF_STORAGE = 0x800,
};

// Column states of IShellFolder2.
enum : SHCOLSTATEF {
    SHCOLSTATE_TYPE_STR = 0x1,
    SHCOLSTATE_TYPE_INT = 0x2,
    SHCOLSTATE_TYPE_DATE = 0x3,
    SHCOLSTATE_TYPEMASK = 0xF,
    SHCOLSTATE_ONBYDEFAULT = 0x10,
    SHCOLSTATE_SLOW = 0x20,
    SHCOLSTATE_EXTENDED = 0x40,
    SHCOLSTATE_SECONDARYUI = 0x80,
    SHCOLSTATE_HIDDEN = 0x100,
    SHCOLSTATE_PREFER_VARCMP = 0x200,
};

enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };

// High-word flags of the CompareIDs column argument.
constexpr LPARAM SHCIDS_COLUMNMASK = 0x0000FFFF;
// Equal only when every field the items hold is equal (not just the column).
constexpr LPARAM SHCIDS_ALLFIELDS = static_cast<LPARAM>(0x80000000u);
// Only whether the items are the same matters, not the order shown to users.
constexpr LPARAM SHCIDS_CANONICALONLY = 0x10000000;

// A returned name: a string from the shell allocator (the receiver frees it), an
// offset into the item's own bytes (ANSI), or ANSI text in place.
enum : UINT { STRRET_WSTR = 0, STRRET_OFFSET = 1, STRRET_CSTR = 2 };
struct STRRET {
    UINT uType = STRRET_WSTR;
    union {
        char16_t *pOleStr;
        UINT uOffset;
        char cStr[MAX_PATH];
    };
    STRRET() : cStr{} {}
};

struct SHELLDETAILS {
    int fmt = LVCFMT_LEFT;
    int cxChar = 0;
    STRRET str;
};

// ---------------------------------------------------------------------------
// Interfaces (identities are the platform's).
class IBindCtx;  // never made; callers pass none

class IMalloc : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x00000002, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    virtual void *Alloc(SIZE_T size) = 0;
    virtual void *Realloc(void *block, SIZE_T size) = 0;
    virtual void Free(void *block) = 0;
    // Size of a block from this allocator; (SIZE_T)-1 for none.
    virtual SIZE_T GetSize(void *block) = 0;
};

class IEnumIDList : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x000214F2, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    // Up to celt new child lists (the receiver frees them); S_FALSE when fewer came.
    virtual HRESULT Next(ULONG celt, PITEMID_CHILD *rgelt, ULONG *fetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
};

class IShellFolder : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x000214E6, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    virtual HRESULT ParseDisplayName(HWND owner, IBindCtx *bc, const QString &displayName, ULONG *eaten,
                                     PIDLIST_RELATIVE *pidl, ULONG *attributes) = 0;
    virtual HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList **enumerator) = 0;
    virtual HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx *bc, REFIID riid, void **out) = 0;
    // Low 16 bits of a success code: the signed order (0 = the same item).
    virtual HRESULT CompareIDs(LPARAM column, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) = 0;
    virtual HRESULT CreateViewObject(HWND owner, REFIID riid, void **out) = 0;
    virtual HRESULT GetAttributesOf(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, SFGAOF *inOut) = 0;
    virtual HRESULT GetUIObjectOf(HWND owner, UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid, UINT *reserved,
                                  void **out) = 0;
    virtual HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET *name) = 0;
    virtual HRESULT SetNameOf(HWND owner, PCUITEMID_CHILD pidl, const QString &name, SHGDNF flags,
                              PITEMID_CHILD *pidlOut) = 0;
};

class IShellFolder2 : public IShellFolder {
public:
    static constexpr IID Iid = MakeGuid(0x93F2F68C, 0x1D1B, 0x11D3, 0xA3, 0x0E, 0x00, 0xC0, 0x4F, 0x79, 0xAB, 0xD1);
    virtual HRESULT GetDefaultColumnState(UINT column, SHCOLSTATEF *state) = 0;
    // pidl none: the column's caption; else the item's text. Failure past the last column.
    virtual HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details) = 0;
};

class IShellDetails : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x000214EC, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    virtual HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details) = 0;
    virtual HRESULT ColumnClick(UINT column) = 0;
};

constexpr IID IID_IMalloc = IMalloc::Iid;
constexpr IID IID_IEnumIDList = IEnumIDList::Iid;
constexpr IID IID_IShellFolder = IShellFolder::Iid;
constexpr IID IID_IShellFolder2 = IShellFolder2::Iid;
constexpr IID IID_IShellDetails = IShellDetails::Iid;

// Virtual folders of the namespace.
constexpr CLSID CLSID_MyComputer = MakeGuid(0x20D04FE0, 0x3AEA, 0x1069, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D);
constexpr CLSID CLSID_NetworkPlaces = MakeGuid(0x208D2C60, 0x3AEA, 0x1069, 0xA2, 0xD7, 0x08, 0x00, 0x2B, 0x30, 0x30,
                                               0x9D);
constexpr CLSID CLSID_RecycleBin = MakeGuid(0x645FF040, 0x5081, 0x101B, 0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E);
constexpr CLSID CLSID_ControlPanel = MakeGuid(0x21EC2020, 0x3AEA, 0x1069, 0xA2, 0xDD, 0x08, 0x00, 0x2B, 0x30, 0x30,
                                              0x9D);
constexpr CLSID CLSID_ControlPanelCategories = MakeGuid(0x26EE0668, 0xA00A, 0x44D7, 0x93, 0x71, 0xBE, 0xB0, 0x64, 0xC9,
                                                        0x86, 0x83);
constexpr CLSID CLSID_Printers = MakeGuid(0x2227A280, 0x3AEA, 0x1069, 0xA2, 0xDE, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D);
constexpr CLSID CLSID_Internet = MakeGuid(0x871C5380, 0x42A0, 0x1069, 0xA2, 0xEA, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D);
constexpr CLSID CLSID_MyDocuments = MakeGuid(0x450D8FBA, 0xAD25, 0x11D0, 0x98, 0xA8, 0x08, 0x00, 0x36, 0x1B, 0x11,
                                             0x03);
// The user's own folder (the home folder), named after the user.
constexpr CLSID CLSID_UsersFiles = MakeGuid(0x59031A47, 0x3F72, 0x44A7, 0x89, 0xC5, 0x55, 0x95, 0xFE, 0x6B, 0x30, 0xEE);

// ---------------------------------------------------------------------------
// Services.

// The process-wide shell allocator. Always S_OK; the reference needs no Release
// but may be released like any other.
HRESULT SHGetMalloc(IMalloc **malloc);
// Blocks of the shell allocator still allocated (identifier lists and returned
// strings); tests assert that it returns to its earlier value.
long LiveMallocBlocks();

// A new desktop folder object (the caller releases it). E_POINTER for no out slot.
HRESULT SHGetDesktopFolder(IShellFolder **folder);

// A new absolute list for a special folder (the caller frees it with ILFree).
// Negative result, *pidl none, for a folder the system does not have, for a
// file-system folder that no drive covers or that does not exist (unless
// CSIDL_FLAG_CREATE asks to create it).
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST_ABSOLUTE *pidl);

// The Windows path of a special folder's file-system location; empty on failure.
QString SpecialFolderPath(int csidl);

// The file-system path of an absolute list ("C:\a\b", "\\srv\share\x", "C:\" for a
// drive). False and an empty path for virtual items and malformed lists. The list
// need not name anything that exists.
bool SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, QString &path);

// An absolute list for a Windows path that need not exist: every component becomes
// a file-system item, a folder item for all but the last, and for the last too when
// the path ends with a backslash. Items of components that exist carry their real
// size, times and attributes. None for a relative path or one that is no drive or
// UNC path. The caller frees the list.
PIDLIST_ABSOLUTE SHSimpleIDListFromPath(const QString &path);

// ---------------------------------------------------------------------------
// Identifier-list helpers. Lists they return come from the shell allocator and
// belong to the caller (ILFree). None of them reads past a terminator.

// 2 + the cb of every item; 0 for none.
UINT ILGetSize(PCUIDLIST_RELATIVE pidl);
// Number of items before the terminator; 0 for none.
UINT ILGetCount(PCUIDLIST_RELATIVE pidl);
// True for none and for the empty list (the desktop).
bool ILIsEmpty(PCUIDLIST_RELATIVE pidl);
// The item after the first one, or none when pidl is none or empty.
PCUIDLIST_RELATIVE ILGetNext(PCUIDLIST_RELATIVE pidl);
// The last item (the terminator for the empty list); none for none.
PCUIDLIST_RELATIVE ILFindLastID(PCUIDLIST_RELATIVE pidl);
// In place: the last item becomes the terminator. False for none or empty.
bool ILRemoveLastID(PIDLIST_RELATIVE pidl);
// Copy of the list; none for none.
PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE pidl);
// One-item copy of the first item (the empty list for an empty one); none for none.
PITEMID_CHILD ILCloneFirst(PCUIDLIST_RELATIVE pidl);
// First's items followed by Second's (either may be none; none only when both are).
PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE first, PCUIDLIST_RELATIVE second);
// Returns the list to the shell allocator; none allowed.
void ILFree(PIDLIST_RELATIVE pidl);

// The one owner of an identifier list: frees it with ILFree, once.
struct TILFree {
    void operator()(ITEMIDLIST *pidl) const { ILFree(pidl); }
};
using TIDListPtr = std::unique_ptr<ITEMIDLIST, TILFree>;

// Hands an owner to a function that returns a list through an out parameter:
// `hr = folder->ParseDisplayName(..., IDListOut(owner), ...);`. The list held before
// is freed first. The owner takes what the callee wrote only at the end of the full
// expression, so read it in the next statement, not later in the same condition.
class TIDListOut {
public:
    explicit TIDListOut(TIDListPtr &owner) : FOwner(owner) { owner.reset(); }
    ~TIDListOut() { FOwner.reset(FList); }
    TIDListOut(const TIDListOut &) = delete;
    TIDListOut &operator=(const TIDListOut &) = delete;
    operator ITEMIDLIST **() { return &FList; }

private:
    TIDListPtr &FOwner;
    ITEMIDLIST *FList = nullptr;
};
inline TIDListOut IDListOut(TIDListPtr &owner)
{
    return TIDListOut(owner);
}

// The list's bytes, terminator included; empty for none.
std::span<const std::uint8_t> ILBytes(PCUIDLIST_RELATIVE pidl);
// A new list copied from outside bytes (a .lnk file): none unless every item's cb
// is at least 2, every item lies inside the bytes and a terminator follows.
PIDLIST_ABSOLUTE ILCreateFromBytes(std::span<const std::uint8_t> bytes);
// Both lists hold the same bytes (none equals none only).
bool ILIsEqualBytes(PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b);
