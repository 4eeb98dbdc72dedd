#pragma once
// The context menu the folder objects hand out through GetUIObjectOf for their
// items: file-system items (files, folders, drives), the virtual folders at the
// desktop's level and the entries of the Recycle Bin. Captions are German, verbs
// are Windows' ("open", "cut", "copy", "paste", "link", "delete", "rename",
// "properties"; "undelete" in the Recycle Bin, "empty" on it).
//
// Commands act on the disk at once, on the GUI thread; questions and errors go to
// the user in message boxes unless CMIC_MASK_FLAG_NO_UI asks for none. "rename" is
// left to the control that showed the menu: invoked here it fails with E_NOTIMPL.

#include "platform/shell/ContextMenu.h"

namespace shellns {

// A new menu object (in *out, for riid IID_IContextMenu, IID_IContextMenu2 or
// IID_IUnknown) for `count` child items of the folder whose absolute list is
// `folder`. E_INVALIDARG for no items or items the menu does not serve, such as a
// mix of Recycle Bin entries and other items; E_NOINTERFACE for another riid.
HRESULT CreateItemContextMenu(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid,
                              void **out);

}  // namespace shellns
