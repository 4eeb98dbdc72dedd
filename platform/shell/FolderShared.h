#pragma once
// What the folder objects share: where an absolute list points, Windows paths to
// lists and back, names, attributes and name order of items, and binding a list
// to its folder object.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QString>
#include <QStringList>

#include "ShellItems.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "ShlObj.h"

namespace shellns {

// A virtual folder at the desktop's level.
struct TRootFolderInfo {
    CLSID Clsid;
    std::uint8_t SortIndex;
    const char *Name;  // German display name (UTF-8)
    bool OnDesktop;    // enumerated by the desktop
};
const std::vector<TRootFolderInfo> &RootFolders();
const TRootFolderInfo *FindRootFolder(const CLSID &clsid);
// Root item for a known virtual folder (its table sort index).
std::vector<std::uint8_t> RootItemFor(const CLSID &clsid);

// Where an absolute list points.
struct TLocation {
    enum TKind { Invalid, Desktop, Virtual, Server, Drive, Folder, File };
    TKind Kind = Invalid;
    CLSID Root;    // Virtual: the folder's class
    QString Path;  // Drive "C:\", Folder/File "C:\a" or "\\srv\share\a", Server "\\srv"
};
TLocation Locate(PCIDLIST_ABSOLUTE pidl);
// Where an item leads from its folder's place (Locate of the folder's list): Locate of
// the folder's list with the item appended.
TLocation LocateChild(const TLocation &parent, const shellitem::TShellItem &item);

// A Windows path taken apart as kernel::ParseWindowsPath does, with a server alone
// ("\\srv") accepted and ".." stopping at the root ("C:\.." is "C:\"). nullopt for
// a relative path.
struct TSplitPath : kernel::TWindowsPath {
    QString RootPath() const;             // "C:\" or "\\srv\share\" (or "\\srv" without share)
    QString Join(qsizetype count) const;  // root plus the first `count` components
};
std::optional<TSplitPath> SplitWindowsPath(const QString &path);

// The item data of a find record.
shellitem::TFileItemData FileItemDataOf(const kernel::WIN32_FIND_DATAW &data);

// The absolute list of a Windows path. mustExist: every component must exist (and
// take its on-disk spelling); otherwise missing ones are made from the text.
// HResultFromWin32(ERROR_FILE_NOT_FOUND) for a missing item, E_INVALIDARG for a
// path that is no drive or UNC path. `last` receives the last item's data.
HRESULT IDListFromPath(const QString &path, bool mustExist, PIDLIST_ABSOLUTE *pidl,
                       shellitem::TFileItemData *last = nullptr);

// Name order: case-insensitive, runs of digits by value ("Datei 2" < "Datei 10");
// names equal that way fall back to the exact comparison. <0, 0, >0.
int CompareNames(const QString &a, const QString &b);
// A name with its sort key made once, for sorting many names: CompareNameKeys orders
// two keys as CompareNames orders their names.
struct TNameOrderKey {
    explicit TNameOrderKey(const QString &name);
    QString Name;
    QString Key;
};
int CompareNameKeys(const TNameOrderKey &a, const TNameOrderKey &b);
// The key's units as big-endian bytes appended to out (their count returned): memcmp
// orders two such byte runs (the shorter first when one begins the other) as
// CompareNameKeys orders their keys until the names' exact comparison.
std::size_t AppendNameOrderKeyBytes(const QString &name, std::vector<std::uint8_t> &out);
// The same for a name given as UTF-16LE bytes (as items hold it; no alignment needed),
// without making a string of it.
std::size_t AppendNameOrderKeyBytesLE(std::span<const std::uint8_t> utf16le, std::vector<std::uint8_t> &out);
// A CompareIDs result from an order.
HRESULT OrderResult(int order);

// Name of an item in the folder whose path is `folderPath` (empty for virtual ones).
QString ItemName(const QString &folderPath, const shellitem::TShellItem &item, SHGDNF flags);
// Attributes of an item in that folder, limited to `mask`.
SFGAOF ItemAttributes(const QString &folderPath, const shellitem::TShellItem &item, SFGAOF mask);
// Order of two items of one folder by name (column 0), kinds first.
int CompareItems(const shellitem::TShellItem &a, const shellitem::TShellItem &b);

// A STRRET holding a new string from the shell allocator; E_OUTOFMEMORY on failure.
HRESULT SetStrRet(STRRET *strret, const QString &text);

// The folder object of an absolute list (a new reference in *out).
HRESULT BindFolder(PCIDLIST_ABSOLUTE pidl, REFIID riid, void **out);

// The German name of a drive such as "Lokaler Datenträger (C:)", "Daten (\\srv) (N:)"
// for a drive on an SMB share, or "Label (C:)" for a volume with a label.
QString DriveDisplayName(QChar letter);
// The German name of a drive type (kernel::DRIVE_*): "Lokaler Datenträger", ...
QString DriveTypeName(std::uint32_t driveType);
// The type an item's name tells: "Dateiordner", "Verknüpfung", "TXT-Datei", "Datei".
QString FileTypeName(const QString &name, bool folder);
// Whether a folder (Windows path) is a folder shortcut: it holds a "target.lnk".
bool IsFolderShortcut(const QString &folderPath);

// The Windows path of the user's desktop folder; empty when no drive covers it. Looked
// up once within a TLookScope, anew on every call outside one.
QString DesktopDirectory();
// The Linux folder of a file-system special folder (CSIDL_ value without flags);
// nullopt for virtual folders and folders the system does not have.
std::optional<QString> SpecialFolderLinuxPath(int csidl);
// The name of the user's own folder: the home folder's name, else the login name.
QString UserFilesName();
// The folder that the text of a user-dirs.dirs file gives for key ("XDG_DESKTOP_DIR"):
// "$HOME/..." (with home) or an absolute path, in double quotes; nullopt when none.
std::optional<QString> UserDirFromText(const QByteArray &text, const QByteArray &key, const QString &home);

}  // namespace shellns
