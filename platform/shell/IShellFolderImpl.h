#pragma once
// The folder objects of the namespace. Each knows its own absolute list and, for
// file-system folders, its Windows path; names, attributes and order of child items
// follow the item layouts (ShellItems.h). Derive from TShellFolderBase to add a
// folder kind: override EnumObjects, and ParseDisplayName where the folder parses.

#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "ShellItems.h"
#include "ShlObj.h"

namespace shellns {

class TShellFolderBase : public TComObject<IShellFolder2> {
public:
    // Copies `self`; `path` is the folder's Windows path, empty for virtual folders.
    TShellFolderBase(PCIDLIST_ABSOLUTE self, const QString &path);

    PCIDLIST_ABSOLUTE AbsoluteID() const { return FSelf; }
    // The folder's Windows path, empty for virtual folders.
    virtual QString Path() const { return FPath; }

    HRESULT QueryInterface(REFIID riid, void **object) override;
    HRESULT ParseDisplayName(HWND owner, IBindCtx *bc, const QString &displayName, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                             ULONG *attributes) override;
    HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList **enumerator) override;
    HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx *bc, REFIID riid, void **out) override;
    HRESULT CompareIDs(LPARAM column, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) override;
    HRESULT CreateViewObject(HWND owner, REFIID riid, void **out) override;
    HRESULT GetAttributesOf(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, SFGAOF *inOut) override;
    HRESULT GetUIObjectOf(HWND owner, UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid, UINT *reserved,
                          void **out) override;
    HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET *name) override;
    HRESULT SetNameOf(HWND owner, PCUITEMID_CHILD pidl, const QString &name, SHGDNF flags,
                      PITEMID_CHILD *pidlOut) override;
    HRESULT GetDefaultColumnState(UINT column, SHCOLSTATEF *state) override;
    HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details) override;

protected:
    ~TShellFolderBase() override;
    // Whether QueryInterface answers IShellFolder2 (a folder with detail columns).
    virtual bool OffersDetails() const { return false; }
    // Whether QueryInterface and CreateViewObject answer IShellDetails.
    virtual bool OffersShellDetails() const { return false; }
    HRESULT QueryExtraInterface(REFIID riid, void **object) override;
    // Order of two child items for a column; column 0 is the name.
    virtual int CompareChildren(LPARAM column, const shellitem::TShellItem &a, const shellitem::TShellItem &b);
    // Name and attributes of one child item (limited to mask).
    virtual QString ChildName(const shellitem::TShellItem &item, SHGDNF flags);
    virtual SFGAOF ChildAttributes(const shellitem::TShellItem &item, SFGAOF mask);
    // The folder's own name (for an empty list).
    virtual QString OwnName(SHGDNF flags);
    // Parses a Windows path below this folder's path into a list relative to it.
    HRESULT ParseBelowPath(const QString &fullPath, ULONG *eaten, PIDLIST_RELATIVE *pidl, ULONG *attributes,
                           qsizetype textLength);
    // The folder of all but the last item of a multi-item list, and that last item.
    HRESULT BindParentOf(PCUIDLIST_RELATIVE pidl, IShellFolder **parent, PCUITEMID_CHILD *last);

private:
    PIDLIST_ABSOLUTE FSelf = nullptr;
    QString FPath;
};

// The root: the virtual folders, then the entries of the desktop folder, with the
// detail columns of a file-system folder.
class TDesktopFolder final : public TShellFolderBase {
public:
    TDesktopFolder();
    QString Path() const override;
    HRESULT ParseDisplayName(HWND owner, IBindCtx *bc, const QString &displayName, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                             ULONG *attributes) override;
    HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList **enumerator) override;
    HRESULT GetDefaultColumnState(UINT column, SHCOLSTATEF *state) override;
    HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details) override;

protected:
    bool OffersDetails() const override { return true; }
    QString OwnName(SHGDNF flags) override;
    int CompareChildren(LPARAM column, const shellitem::TShellItem &a, const shellitem::TShellItem &b) override;
};

// Computer: the drives of the drive map, with name, type, total and free space.
class TComputerFolder : public TShellFolderBase {
public:
    explicit TComputerFolder(PCIDLIST_ABSOLUTE self);
    HRESULT ParseDisplayName(HWND owner, IBindCtx *bc, const QString &displayName, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                             ULONG *attributes) override;
    HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList **enumerator) override;
    HRESULT GetDefaultColumnState(UINT column, SHCOLSTATEF *state) override;
    HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details) override;

protected:
    bool OffersDetails() const override { return true; }
    int CompareChildren(LPARAM column, const shellitem::TShellItem &a, const shellitem::TShellItem &b) override;
};

// A drive, a folder or a share: the entries of its Linux folder.
class TFileSystemFolder : public TShellFolderBase {
public:
    TFileSystemFolder(PCIDLIST_ABSOLUTE self, const QString &path);
    HRESULT ParseDisplayName(HWND owner, IBindCtx *bc, const QString &displayName, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                             ULONG *attributes) override;
    HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList **enumerator) override;
    HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET *name) override;
    HRESULT GetDefaultColumnState(UINT column, SHCOLSTATEF *state) override;
    HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details) override;

protected:
    bool OffersDetails() const override { return true; }
    int CompareChildren(LPARAM column, const shellitem::TShellItem &a, const shellitem::TShellItem &b) override;
};

// A virtual folder without entries (Control Panel, Printers, Internet).
class TVirtualFolder : public TShellFolderBase {
public:
    explicit TVirtualFolder(PCIDLIST_ABSOLUTE self);
};

// Network: the servers of the mounted SMB shares.
class TNetworkFolder : public TShellFolderBase {
public:
    explicit TNetworkFolder(PCIDLIST_ABSOLUTE self);
    HRESULT ParseDisplayName(HWND owner, IBindCtx *bc, const QString &displayName, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                             ULONG *attributes) override;
    HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList **enumerator) override;
};

// One server ("\\srv"): its mounted shares.
class TServerFolder : public TShellFolderBase {
public:
    // `server` is the UNC name "\\srv".
    TServerFolder(PCIDLIST_ABSOLUTE self, const QString &server);
    HRESULT ParseDisplayName(HWND owner, IBindCtx *bc, const QString &displayName, ULONG *eaten, PIDLIST_RELATIVE *pidl,
                             ULONG *attributes) override;
    HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList **enumerator) override;

private:
    QString FServer;
};

// Recycle Bin: the entries of every Trash of the user (UserTrashes). Its items are
// file-system items named by TrashItemName; they show the name and place they had
// before deletion, cannot be opened as folders or renamed, and parse
// (SHGDN_FORPARSING) as the Windows path of the deleted file. Details through
// IShellDetails.
class TRecycleBinFolder : public TShellFolderBase {
public:
    explicit TRecycleBinFolder(PCIDLIST_ABSOLUTE self);
    HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList **enumerator) override;
    // Within a TLookScope each entry is read once, whatever the number of comparisons.
    HRESULT CompareIDs(LPARAM column, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) override;
    // Columns: Name, Ursprünglicher Ort, Löschdatum, Größe, Typ.
    HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details) override;

protected:
    bool OffersShellDetails() const override { return true; }
    QString ChildName(const shellitem::TShellItem &item, SHGDNF flags) override;
    SFGAOF ChildAttributes(const shellitem::TShellItem &item, SFGAOF mask) override;
    int CompareChildren(LPARAM column, const shellitem::TShellItem &a, const shellitem::TShellItem &b) override;
};

// One Trash of the user, where the freedesktop Trash rules place them: the
// home Trash ($XDG_DATA_HOME/Trash), or on a mounted file system $topdir/.Trash/$uid
// (only where $topdir/.Trash is a sticky folder and no symbolic link) or
// $topdir/.Trash-$uid. A Trash on a mount is a folder of the user's own, no link.
struct TTrash {
    QString Folder;  // holds files/ and info/
    QString TopDir;  // a relative Path= of its records counts from here
    bool Home = false;
};
// The home Trash (also while it does not exist yet).
TTrash HomeTrash();
// The home Trash first, then the Trash folders that exist on the mounts of the mount
// table, each folder once. Pseudo and network file systems are not looked at, so a
// dead network mount never blocks.
std::vector<TTrash> UserTrashes();
// The Trash whose folder is `folder` (a Linux path); nullopt when it is none of
// UserTrashes (e.g. its file system is no longer mounted).
std::optional<TTrash> TrashOfFolder(const QString &folder);

// What a Trash records about one deleted entry.
struct TTrashEntry {
    TTrash Trash;
    QString TrashName;      // name in Trash/files (unique within its Trash)
    QString LinuxFile;      // Trash/files/<TrashName>
    QString InfoFile;       // Trash/info/<TrashName>.trashinfo
    QString OriginalPath;   // Linux path before deletion; empty when the record is missing
    QDateTime Deleted;      // local time; invalid when missing
    struct stat Status {};  // of LinuxFile (not followed) when the entry was read
};
// The name of an entry's item in the Recycle Bin: its TrashName for the home Trash
// (the form stored lists of the home Trash use), "<Trash folder>/<TrashName>" for any
// other Trash. A name in files/ never holds '/', so the forms cannot be confused.
QString TrashItemName(const TTrash &trash, const QString &trashName);
// The Linux folder of the user's home Trash.
QString TrashFolder();
// The record of the entry an item names (TrashItemName); nullopt for a name that is
// no entry of its Trash's files/ (or holds "." or ".." as its name), and for a Trash
// that is none of the user's (TrashOfFolder). Read once within a TLookScope.
std::optional<TTrashEntry> ReadTrashEntry(const QString &itemName);
// The item names of the entries of every Trash of the user.
QStringList TrashItemNames();
// Whether no Trash of the user holds an entry.
bool TrashIsEmpty();
// Fills OriginalPath and Deleted of entry from the text of its .trashinfo file; a
// relative Path counts from `topDir` and is ignored when it holds "..".
void ParseTrashInfo(const QByteArray &info, const QString &topDir, TTrashEntry &entry);

// Produces the items of one enumeration, one at a time.
class TItemSource {
public:
    virtual ~TItemSource() = default;
    // The next item's bytes; false at the end.
    virtual bool Next(std::vector<std::uint8_t> &item) = 0;
    virtual void Rewind() = 0;
};
// A source of fixed items.
std::unique_ptr<TItemSource> FixedItems(std::vector<std::vector<std::uint8_t>> items);
// The entries of a file-system folder that `flags` asks for; none when it cannot be read.
std::unique_ptr<TItemSource> FolderEntries(const QString &path, SHCONTF flags);
// A new enumerator over the sources in order (the caller releases it).
IEnumIDList *MakeEnumerator(std::vector<std::unique_ptr<TItemSource>> sources);

}  // namespace shellns
