#pragma once
// Carries out a verb of the shell's context menu: of a menu at hand, or of one item
// given by its parsing name, as a view does (the item's parent folder is asked for the
// menu; E_FAIL when the item or its menu cannot be had). Else what InvokeCommand returns.

#include <QString>

#include "platform/shell/ContextMenu.h"
#include "platform/shell/ShlObj.h"

inline HRESULT InvokeMenuVerb(IContextMenu *menu, const char *verb, DWORD mask)
{
    CMINVOKECOMMANDINFO info;
    info.cbSize = CMINVOKECOMMANDINFO_SIZE;
    info.fMask = mask;
    info.lpVerb = verb;
    info.nShow = 1;
    return menu->InvokeCommand(&info);
}

inline HRESULT InvokeShellVerb(const QString &item, const char *verb, DWORD mask = 0)
{
    ComPtr<IShellFolder> desktop;
    SHGetDesktopFolder(desktop.Put());
    TIDListPtr pidl;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, item, nullptr, IDListOut(pidl), nullptr)))
        return E_FAIL;
    const TIDListPtr parent(ILClone(pidl.get()));
    ILRemoveLastID(parent.get());
    ComPtr<IShellFolder> folder;
    if (FAILED(desktop->BindToObject(parent.get(), nullptr, IID_IShellFolder, folder.PutVoid())))
        return E_FAIL;
    PCUITEMID_CHILD child = ILFindLastID(pidl.get());
    ComPtr<IContextMenu> menu;
    if (FAILED(folder->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu, nullptr, menu.PutVoid())))
        return E_FAIL;
    return InvokeMenuVerb(menu.Get(), verb, mask);
}
