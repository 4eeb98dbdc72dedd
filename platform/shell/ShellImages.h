#pragma once
// The system image lists (small and large icons of shell items, stable indexes for
// the whole process) and SHGetFileInfo over them.

#include <QIcon>
#include <QPixmap>
#include <QString>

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

class TSystemImageList;
using HIMAGELIST = TSystemImageList *;

struct SHFILEINFOW {
    QIcon hIcon;        // with SHGFI_ICON
    int iIcon = 0;      // index in the system image list
    DWORD dwAttributes = 0;
    QString szDisplayName;
    QString szTypeName;
};

// The process-wide list of icons of one size. Indexes never change while the process
// runs; the same icon (MIME type, folder, open folder, drive, virtual folder) is added
// once. GUI thread only.
class TSystemImageList {
public:
    int Count() const;
    QSize IconSize() const;
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;
    // The overlay drawn on items that are shortcuts, shared folders, ...: 1 = link, 2 = share.
    QPixmap Overlay(int overlayIndex) const;
};

// The system image list of the size asked for (SHGFI_SMALLICON or large), as its
// handle; with SHGFI_SYSICONINDEX, psfi->iIcon is the item's index. path is an absolute
// list (SHGFI_PIDL: pass it through pidl) or a Windows path. Returns none on failure.
HIMAGELIST SHGetFileInfoW(PCIDLIST_ABSOLUTE pidl, DWORD fileAttributes, SHFILEINFOW *psfi, UINT flags);
HIMAGELIST SHGetFileInfoW(const QString &path, DWORD fileAttributes, SHFILEINFOW *psfi, UINT flags);
