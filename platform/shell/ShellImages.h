#pragma once
// The system image lists (small and large icons of shell items, stable indexes for
// the whole process) and SHGetFileInfo over them.

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStyle>

#include "ShlObj.h"

constexpr UINT SHGFI_LARGEICON = 0x0;
constexpr UINT SHGFI_SMALLICON = 0x1;
constexpr UINT SHGFI_OPENICON = 0x2;
constexpr UINT SHGFI_PIDL = 0x8;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x10;
constexpr UINT SHGFI_ADDOVERLAYS = 0x20;
constexpr UINT SHGFI_OVERLAYINDEX = 0x40;
constexpr UINT SHGFI_ICON = 0x100;
constexpr UINT SHGFI_DISPLAYNAME = 0x200;
constexpr UINT SHGFI_TYPENAME = 0x400;
constexpr UINT SHGFI_ATTRIBUTES = 0x800;
constexpr UINT SHGFI_SYSICONINDEX = 0x4000;
constexpr UINT SHGFI_LINKOVERLAY = 0x8000;
constexpr UINT SHGFI_ATTR_SPECIFIED = 0x20000;  // psfi->dwAttributes is the mask asked for

class TSystemImageList;
using HIMAGELIST = TSystemImageList *;

struct SHFILEINFOW {
    QIcon hIcon;    // with SHGFI_ICON
    int iIcon = 0;  // index in the system image list
    DWORD dwAttributes = 0;
    QString szDisplayName;
    QString szTypeName;
};

// The process-wide list of icons of one size. Indexes never change while the process
// runs; the same icon (MIME type, folder, open folder, drive, virtual folder) is added
// once. The small and the large list share their indexes: an index names the same
// icon in both. Pictures come from the freedesktop icon theme (the Qt style's standard
// icons where the theme has none) and are made when first asked for; without a
// QGuiApplication, indexes are still handed out but the pictures are null.
// GUI thread only.
class TSystemImageList {
public:
    // The two lists; they live as long as the process.
    static TSystemImageList *Small();  // 16x16
    static TSystemImageList *Large();  // 32x32

    int Count() const;
    QSize IconSize() const;
    // Null for an index outside 0..Count()-1. An index with an overlay number in its
    // high 8 bits (as SHGFI_OVERLAYINDEX hands it out) has that overlay drawn in.
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;
    // The overlay drawn on items that are shortcuts, shared folders, ...: 1 = link, 2 = share,
    // 3 = a shortcut whose target is missing.
    // Null for other indexes.
    QPixmap Overlay(int overlayIndex) const;

private:
    explicit TSystemImageList(int size);
    bool HasPicture(int index) const;  // a valid index, with a QGuiApplication to paint it

    int FSize;
    mutable QHash<int, QPixmap> FPixmaps;   // rendered entries, by index
    mutable QHash<int, QPixmap> FOverlays;  // rendered overlays, by overlay index
    mutable QHash<int, QIcon> FIcons;       // icons of entries (painted when first shown), by index
};

// Overlay numbers, as Overlay() and SHGFI_OVERLAYINDEX use them.
constexpr int OVERLAY_LINK = 1;
constexpr int OVERLAY_SHARE = 2;
constexpr int OVERLAY_BROKEN = 3;

// The picture of a list entry at any size, for thumbnails: the icon drawn at size x size
// and its overlay (or overlay, an OVERLAY_* number, when not 0) in the lower left at
// half that size. Null for an index outside the lists or without a QGuiApplication.
QPixmap ShellImagePixmap(int index, int size, int overlay = 0);

// The first of the named icons the freedesktop theme has, else the style's standard
// icon: for buttons and menus that should look like the rest of the shell.
QIcon ShellThemeIcon(const QStringList &names, QStyle::StandardPixmap fallback);

// The system image list of the size asked for (SHGFI_SMALLICON or large), as its
// handle; with SHGFI_SYSICONINDEX, psfi->iIcon is the item's index. path is an absolute
// list (SHGFI_PIDL: pass it through pidl) or a Windows path (or "::{CLSID}"). psfi may
// be none when only the handle is wanted. Returns none on failure: a path that does
// not exist (unless SHGFI_USEFILEATTRIBUTES says to go by the name and fileAttributes
// alone) or a list that names nothing.
// SHGFI_OPENICON: the open-folder icon for folders. SHGFI_LINKOVERLAY (shortcuts) and
// SHGFI_ADDOVERLAYS (shortcuts and shares): iIcon names an entry with the overlay drawn
// in (OVERLAY_BROKEN in place of the arrow for a shortcut whose target on a drive does
// not exist, asked on every call); with SHGFI_OVERLAYINDEX as well, iIcon keeps the plain entry in its low 24 bits
// and the overlay (OVERLAY_*) in its high 8. A shortcut (.lnk) shows its target's icon.
// SHGFI_ICON fills hIcon, SHGFI_DISPLAYNAME, SHGFI_TYPENAME and SHGFI_ATTRIBUTES (all
// attributes, or those of dwAttributes with SHGFI_ATTR_SPECIFIED) the other fields.
// Costs no file contents: types go by name, a shortcut's target is read once per file
// version.
HIMAGELIST SHGetFileInfoW(PCIDLIST_ABSOLUTE pidl, DWORD fileAttributes, SHFILEINFOW *psfi, UINT flags);
HIMAGELIST SHGetFileInfoW(const QString &path, DWORD fileAttributes, SHFILEINFOW *psfi, UINT flags);
