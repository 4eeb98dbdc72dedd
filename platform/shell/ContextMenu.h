#pragma once
// The shell's context menus: an object asked of a folder through GetUIObjectOf for
// some of its items, which fills a popup menu with its commands, names their verbs and
// carries one out.

#include <cstdint>
#include <functional>

#include "platform/shell/PopupMenu.h"
#include "platform/shell/ShlObj.h"

using UINT_PTR = std::uintptr_t;

// Flags of QueryContextMenu.
enum : UINT {
    CMF_NORMAL = 0x0000,
    CMF_DEFAULTONLY = 0x0001,
    CMF_VERBSONLY = 0x0002,
    CMF_EXPLORE = 0x0004,
    CMF_NOVERBS = 0x0008,
    CMF_CANRENAME = 0x0010,
};

// What GetCommandString returns.
enum : UINT {
    GCS_VERBA = 0x0000,
    GCS_HELPTEXTA = 0x0001,
    GCS_VALIDATEA = 0x0002,
    GCS_VERBW = 0x0004,
    GCS_HELPTEXTW = 0x0005,
};

enum : DWORD {
    // Carry the command out without asking or reporting to the user.
    CMIC_MASK_FLAG_NO_UI = 0x00000400,
    CMIC_MASK_ASYNCOK = 0x00100000,
};

// The size callers put into cbSize, as the record has on every platform that
// defined it; InvokeCommand refuses a smaller one.
constexpr DWORD CMINVOKECOMMANDINFO_SIZE = 36;

struct CMINVOKECOMMANDINFO {
    DWORD cbSize = 0;
    DWORD fMask = 0;
    HWND hwnd = nullptr;
    // A command offset (from the first id given to QueryContextMenu) as an integer
    // resource identifier, or an ANSI verb such as "open".
    const char *lpVerb = nullptr;
    const char *lpParameters = nullptr;
    const char *lpDirectory = nullptr;
    int nShow = 0;
    DWORD dwHotKey = 0;
    void *hIcon = nullptr;
};

// An offset carried in lpVerb, and the test whether lpVerb holds one.
inline const char *MAKEINTRESOURCEA(UINT offset)
{
    return reinterpret_cast<const char *>(std::uintptr_t(offset & 0xFFFF));
}
inline bool IS_INTRESOURCE(const char *verb)
{
    return (reinterpret_cast<std::uintptr_t>(verb) >> 16) == 0;
}

class IContextMenu : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x000214E4, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    // Inserts the commands at index, with ids from first to last; success code whose
    // code part is the largest offset used plus one.
    virtual HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) = 0;
    virtual HRESULT InvokeCommand(const CMINVOKECOMMANDINFO *info) = 0;
    // The verb (or help text) of a command offset into buffer (cchMax bytes, or
    // UTF-16 units for the W forms, NUL-terminated); E_INVALIDARG for an offset
    // without one.
    virtual HRESULT GetCommandString(UINT_PTR offset, UINT type, UINT *reserved, char *buffer, UINT cchMax) = 0;
};

class IContextMenu2 : public IContextMenu {
public:
    static constexpr IID Iid = MakeGuid(0x000214F4, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
    // WM_INITMENUPOPUP, WM_DRAWITEM, WM_MEASUREITEM and WM_MENUCHAR of the tracked menu.
    virtual HRESULT HandleMenuMsg(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

constexpr IID IID_IContextMenu = IContextMenu::Iid;
constexpr IID IID_IContextMenu2 = IContextMenu2::Iid;

// A success code carrying a count, as QueryContextMenu returns it.
constexpr HRESULT MakeCountResult(UINT count)
{
    return HRESULT(count & 0xFFFF);
}

// Shows the properties of an item (its parsing name: a Windows path, or "::{CLSID}"
// for a virtual folder) for the verb "properties"; the program installs it, as the
// properties dialog is its own. Without one the verb fails with E_NOTIMPL.
using TShellPropertiesHandler = std::function<HRESULT(HWND owner, const QString &parsingName)>;
// Installs the handler (an empty one removes it); returns the previous one.
TShellPropertiesHandler SetShellPropertiesHandler(TShellPropertiesHandler handler);
