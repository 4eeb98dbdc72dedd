#pragma once
// TShellFolder: one item of the shell namespace with its relative and absolute
// identifier lists, its parent's object, its own folder interface and, on demand,
// its detail interface and detail texts. GUI thread only.

#include <memory>

#include <QString>

#include "platform/framework/Classes.h"
#include "platform/shell/ShlObj.h"
#include "ShellTypes.h"

class TShellFolder {
public:
    // ID is the item's list relative to AParent (absolute when AParent is none or the
    // desktop's object); SF the item's own folder interface or none (a reference is
    // taken). The object copies ID; the caller keeps its own. Made without a parent,
    // the object hangs below DesktopFolderObject. Raises EOleError when the shell
    // allocator or the desktop's list cannot be had.
    TShellFolder(TShellFolder *AParent, PCUIDLIST_RELATIVE ID, IShellFolder *SF);
    // Frees the detail texts and the lists and releases the interfaces; never the parent.
    virtual ~TShellFolder();
    TShellFolder(const TShellFolder &) = delete;
    TShellFolder &operator=(const TShellFolder &) = delete;

    // Both lists are owned by the object; callers copy them to keep them.
    PCIDLIST_ABSOLUTE AbsoluteID() const { return FFullPIDL; }
    PCUITEMID_CHILD RelativeID() const { return FPIDL; }
    TShellFolder *Parent() const { return FParent; }
    int Level() const { return FLevel; }
    // The item's own folder interface (borrowed); none for an item that is no folder.
    IShellFolder *ShellFolder() const { return FIShellFolder.Get(); }
    // The detail interfaces, looked for on first use and then kept (borrowed); at most
    // one of the two is ever set; none when the item offers neither.
    IShellFolder2 *ShellFolder2();
    IShellDetails *ShellDetails();
    HWND ViewHandle() const { return FViewHandle; }
    void SetViewHandle(HWND value) { FViewHandle = value; }

    // The parent's folder interface, or the desktop's for an object without a parent
    // (raises EOleError when that cannot be had). None when the parent is no folder.
    ComPtr<IShellFolder> ParentShellFolder() const;
    // Attributes, asked anew on every call; the empty set / False when the parent
    // offers no folder interface.
    TShellFolderCapabilities Capabilities() const;
    TShellFolderProperties Properties() const;
    bool IsLink() const;
    bool IsFolder() const;
    bool SubFolders() const;

    // The name within the parent folder; empty when the shell answers none.
    QString DisplayName() const;
    // The parsing name from the desktop: the full path of a file or folder; the normal
    // name of a virtual folder whose parsing name is "::{...}". Empty when none.
    QString PathName() const;
    // Index of the closed icon in the system image list.
    int ImageIndex(bool LargeIcon) const;
    // The overlay the shell draws on the item's icon (OVERLAY_LINK, OVERLAY_SHARE,
    // OVERLAY_BROKEN for a shortcut whose target is missing), 0 for none; asked anew on
    // every call.
    int OverlayIndex() const;
    // 1 when the shell accepted starting the item's default verb, 0 otherwise; never raises.
    int ExecuteDefault() const;
    // Renames the item through its parent folder. False, nothing done, when the item
    // cannot be renamed; raises Exception "Fehler beim Umbenennen in %s" when the shell
    // refuses (the object unchanged); True with both lists replaced on success.
    bool Rename(const QString &NewName);

    // Reads the texts of columns 1 .. ColumnCount of this item once, through the detail
    // interface of RootFolder (the folder whose items are shown) or, for a file-system
    // folder without one, from the item's find data. Raises EInvalidPath when the
    // find data cannot be read (the texts stay empty).
    void LoadColumnDetails(TShellFolder *RootFolder, HWND Handle, int ColumnCount);
    // Text of column Index (from 1). Raises Exception "%s: Fehlender Aufruf von
    // LoadColumnDetails" when none were loaded, EStringListError outside the texts.
    QString Details(int Index) const;
    // Replaces column Index's text, or inserts it at Index - 1 past the end
    // (EStringListError beyond Count + 1).
    void SetDetails(int Index, const QString &Value);

private:
    IUnknown *AcquireDetailInterface();
    void LoadFindDataDetails(int ColumnCount);
    TStringList &DetailTexts();

    // The relative list is the absolute one's tail (one block per item listed, not two).
    PCUITEMID_CHILD FPIDL = nullptr;       // inside FFullPIDL
    PIDLIST_ABSOLUTE FFullPIDL = nullptr;  // owned
    TShellFolder *FParent = nullptr;       // not owned
    ComPtr<IShellFolder> FIShellFolder;
    ComPtr<IShellFolder2> FIShellFolder2;
    ComPtr<IShellDetails> FIShellDetails;
    ComPtr<IUnknown> FDetailInterface;
    int FLevel = 0;
    HWND FViewHandle = nullptr;
    std::unique_ptr<TStringList> FDetails;  // none until details are loaded or set
};
