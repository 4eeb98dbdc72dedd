#pragma once
// Popup menus by handle, as the shell's context menus fill them, and the window
// messages those menus send to their owner while they are tracked.
//
// A menu is a list of items (a caption with '&' marking the accelerator, or a
// separator; a command id; a state; an optional sub-menu). TrackPopupMenu shows it
// as a Qt popup at a screen point and blocks until it closes. Before a sub-menu
// opens, its owner window gets WM_INITMENUPOPUP (wParam: the sub-menu's handle,
// lParam: its position in the parent), so a sub-menu can be filled only when it is
// needed; the shown sub-menu is then built from what the handle holds.
//
// A window (any HWND value; the controls pass their widget) receives messages only
// through the handler registered for it; messages to windows without one are dropped.

#include <cstdint>
#include <functional>

#include <QString>

#include "platform/shell/ShlObj.h"

struct TPopupMenu;
using HMENU = TPopupMenu *;
using WPARAM = std::uintptr_t;
using LRESULT = std::intptr_t;

// Item types and states (combinable where Windows combines them).
enum : UINT {
    MFT_STRING = 0x0000,
    MFT_SEPARATOR = 0x0800,
    MFS_ENABLED = 0x0000,
    MFS_GRAYED = 0x0003,
    MFS_DISABLED = 0x0003,
    MFS_CHECKED = 0x0008,
    MFS_DEFAULT = 0x1000,
};

// Which members of TMenuItemInfo are read or written.
enum : UINT {
    MIIM_STATE = 0x0001,
    MIIM_ID = 0x0002,
    MIIM_SUBMENU = 0x0004,
    MIIM_STRING = 0x0040,
    MIIM_FTYPE = 0x0100,
};

// Addressing an item by command id or by position.
enum : UINT {
    MF_BYCOMMAND = 0x0000,
    MF_BYPOSITION = 0x0400,
};

enum : UINT {
    TPM_RIGHTBUTTON = 0x0002,
    TPM_RETURNCMD = 0x0100,
};

// Window messages about menus.
enum : UINT {
    WM_DRAWITEM = 0x002B,
    WM_MEASUREITEM = 0x002C,
    WM_COMMAND = 0x0111,
    WM_INITMENUPOPUP = 0x0117,
    WM_MENUCHAR = 0x0120,
};

struct MENUITEMINFOW {
    UINT fMask = 0;
    UINT fType = MFT_STRING;
    UINT fState = MFS_ENABLED;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;  // owned by the menu it is inserted into
    QString dwTypeData;        // the caption
};

HMENU CreatePopupMenu();
// Frees the menu and its sub-menus. FALSE for none.
BOOL DestroyMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
// Inserts before item (a position, or the item with that command id); a position at
// or past the end appends. FALSE for no menu, no info, or a sub-menu that already
// belongs to a menu (or is this one).
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW *info);
// Fills the members fMask asks for; FALSE for an item that is not there. Command ids
// are looked up in sub-menus too.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW *info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW *info);
// The sub-menu at a position, or none.
HMENU GetSubMenu(HMENU menu, int position);
// Makes one item the default (drawn bold), clearing the others; item -1 clears all.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// The default item's id (or position), -1 when there is none.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition);

// Shows the menu at the screen point and blocks until it closes. With TPM_RETURNCMD:
// the chosen command's id, 0 when none was chosen. Without it the choice goes to the
// owner as WM_COMMAND (wParam: the id) and the result is TRUE when one was chosen.
// Separators, greyed items and items with sub-menus cannot be chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const void *rect);

// The handler that receives the messages of one window.
using TWindowMessageHandler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;
// Registers (or, with an empty handler, removes) the message handler of a window.
void SetWindowMessageHandler(HWND window, TWindowMessageHandler handler);
// Calls the window's handler; 0 when it has none.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Menus made and not destroyed yet (tests assert it returns to its earlier value).
long LivePopupMenus();
