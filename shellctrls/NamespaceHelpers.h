#pragma once
// The desktop folder, the root names, binding an item to its folder interfaces,
// attribute queries as capability and property sets, display names, icon indexes
// and the targets of shortcut files and folder shortcuts. GUI thread only.

#include <QString>

#include "platform/shell/ShlObj.h"
#include "ShellTypes.h"

// A new reference to the desktop folder's interface; raises EOleError on failure.
ComPtr<IShellFolder> DesktopIShellFolder();

// Position of Text among the root names (ASCII letters compared without regard to
// case, the whole text must match); -1 when Text is no root name (a path).
int RootNameIndex(const QString &Text);
// The name and the special folder (CSIDL_ value) at a root-table position; Index
// must be 0 .. RootFolderCount - 1.
QString RootFolderName(int Index);
int RootFolderCsidl(int Index);
// Whether two root settings are the same one: the letters A to Z compared without
// regard to case, every other character exactly.
bool SameRootText(const QString &A, const QString &B);

// The shell's name order of two items of Folder (CompareIDs, column 0): the low 16
// bits of the result read as a signed number; 0 without a folder.
int ShellNameOrder(IShellFolder *Folder, PCUIDLIST_RELATIVE ID1, PCUIDLIST_RELATIVE ID2);

// The item's own folder interface, tried in turn through Folder (may be none) and
// the desktop; none when nothing offers one. Never raises for a failed bind.
ComPtr<IShellFolder> BindChildFolder(IShellFolder *Folder, PCUIDLIST_RELATIVE ID, HWND Owner);
// The same attempts for IShellDetails; none when nothing offers it.
ComPtr<IShellDetails> BindChildDetails(IShellFolder *Folder, PCUIDLIST_RELATIVE ID, HWND Owner);
// The item's IShellFolder2 through the desktop, then through Folder; none on a
// platform older than major version 5 or when nothing offers it.
ComPtr<IShellFolder2> BindChildFolder2(IShellFolder *Folder, PCUIDLIST_RELATIVE ID, HWND Owner);

// The SHCONTF_ flags that enumerate the given object types; 0 for the empty set.
SHCONTF ObjectTypesToEnumFlags(TShellObjectTypes Types);

// Attribute queries of the item ID (one item, relative to Folder). The call's result
// code is not examined: a folder that rejects the call and leaves the request mask
// in place reports every requested member. No folder: the empty set, resp. False.
TShellFolderCapabilities QueryCapabilities(IShellFolder *Folder, PCUITEMID_CHILD ID);
TShellFolderProperties QueryProperties(IShellFolder *Folder, PCUITEMID_CHILD ID);
bool QueryIsLink(IShellFolder *Folder, PCUITEMID_CHILD ID);
// A folder is SFGAO_FOLDER; from version 5.1 on, not when it is also a stream (an archive).
bool QueryIsFolder(IShellFolder *Folder, PCUITEMID_CHILD ID);
bool QueryHasSubFolders(IShellFolder *Folder, PCUITEMID_CHILD ID);

// The text of a returned name: a shell string (freed here with the shell allocator,
// and the record's pointer cleared), ANSI text inside ID's first item (empty without
// ID or when the offset lies outside the item) or ANSI text in the record; for any
// other type, Text unchanged. A text longer than one character that begins with a
// direction mark (U+200E, U+200F) loses every such mark.
QString StrRetText(PCUIDLIST_RELATIVE ID, STRRET &StrRet, const QString &Text = QString());

// The name of the item ID in Folder in the form Flags asks for; "parentfolder = nil"
// when Folder is none; the empty text when the folder answers nothing. A class-
// identifier parsing name ("::{...}") is asked again once as the normal name.
QString ItemDisplayName(IShellFolder *Folder, PCUIDLIST_RELATIVE ID, SHGDNF Flags);

// Whether the first item of ID is a file-system item that names a file (its class
// byte says so); such an item has no folder to bind.
bool IsFileItem(PCUIDLIST_RELATIVE ID);

// The item's index in the system image list (small or large; open or closed icon).
// The shell's answer is taken as it comes. With Overlay, it receives the overlay the
// shell gives a shortcut (OVERLAY_LINK, OVERLAY_BROKEN for one whose target is missing)
// or a share, 0 for none; the index stays the plain icon's.
int SystemImageIndex(PCIDLIST_ABSOLUTE ID, bool Large, bool Open, int *Overlay = nullptr);

// The target list of a shortcut file. True with a new absolute list in ID (the caller
// frees it); False with ID none when the file does not exist, COM cannot start, the
// link object cannot be had or the file gives no target list.
bool ReadLinkIDList(const QString &FileName, PIDLIST_ABSOLUTE &ID);

// The target of a folder shortcut: Directory's "target.lnk" read with ReadLinkIDList.
// False (ID none) when there is no such file or it gives no target.
bool FolderShortcutTarget(const QString &Directory, PIDLIST_ABSOLUTE &ID);
