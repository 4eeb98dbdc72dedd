#include "ShellImages.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "ComRuntime.h"
#include "DeferredIcon.h"
#include "FolderShared.h"
#include "IShellFolderImpl.h"
#include "ShellLink.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

using namespace shellitem;
using namespace shellns;

namespace {

// One picture of the lists: theme names tried in order, the style's icon when the
// theme has none of them, and an overlay drawn in.
struct TImageEntry {
    QStringList Names;
    QStyle::StandardPixmap Fallback;
    int Overlay;
};

// What tells entries apart; looked up for every icon asked for.
struct TEntryKey {
    QStringList Names;
    int Fallback;
    int Overlay;
    friend bool operator==(const TEntryKey &, const TEntryKey &) = default;
};
size_t qHash(const TEntryKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.Names, key.Fallback, key.Overlay);
}

// Shared by both lists (GUI thread only).
QList<TImageEntry> GEntries;
QHash<TEntryKey, int> GIndexes;

int AddEntry(const QStringList &names, QStyle::StandardPixmap fallback, int overlay)
{
    TEntryKey key{names, int(fallback), overlay};
    // A view asks for many items of one look in a row: the entry before is compared
    // first (lists shared with it compare without looking at their texts).
    static TEntryKey lastKey;
    static int lastIndex = -1;
    if (lastIndex >= 0 && key == lastKey)
        return lastIndex;
    const auto found = GIndexes.constFind(key);
    int index = 0;
    if (found != GIndexes.constEnd()) {
        index = *found;
    } else {
        GEntries.append({names, fallback, overlay});
        index = int(GEntries.size() - 1);
        GIndexes.insert(key, index);
    }
    lastKey = std::move(key);
    lastIndex = index;
    return index;
}

// The first entries, so that index 0 is the plain document as on Windows.
void SeedEntries()
{
    if (!GEntries.isEmpty())
        return;
    AddEntry({QStringLiteral("text-x-generic")}, QStyle::SP_FileIcon, 0);
    AddEntry({QStringLiteral("folder")}, QStyle::SP_DirIcon, 0);
    AddEntry({QStringLiteral("folder-open"), QStringLiteral("folder")}, QStyle::SP_DirOpenIcon, 0);
}

// What an item looks like before an overlay is chosen.
struct TItemLook {
    QStringList Names;
    QStyle::StandardPixmap Fallback = QStyle::SP_FileIcon;
    bool IsLink = false;
    bool IsShare = false;
    bool IsBroken = false;  // a shortcut whose target is missing
    QString TypeName;
    // Set: the type is that of the file named TypeName, made only when asked for (not
    // for every icon).
    bool TypeFromName = false;
};

QString TypeNameOf(const TItemLook &look)
{
    return look.TypeFromName ? FileTypeName(look.TypeName, false) : look.TypeName;
}

// The text after the last backslash: a path's last component.
QString LastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf('\\') + 1);
}

TItemLook Look(std::initializer_list<const char *> names, QStyle::StandardPixmap fallback, const char *type)
{
    TItemLook look;
    for (const char *name : names)
        look.Names << QString::fromLatin1(name);
    look.Fallback = fallback;
    look.TypeName = QString::fromUtf8(type);
    return look;
}

// The icon names of a file by its name alone, cached by what decides the type.
// Whether text is key in lower case, for ASCII text; false for any other.
bool IsAsciiLowerOf(QStringView text, const QString &key)
{
    if (text.size() != key.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7F || (c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c) != key[i].unicode())
            return false;
    }
    return true;
}

QStringList FileIconNames(const QString &name)
{
    static QHash<QString, QStringList> cache;
    const qsizetype dot = name.indexOf('.', 1);
    const QStringView decisive = dot > 0 ? QStringView(name).mid(dot) : QStringView(name);
    // A view asks for one folder's files in turn, mostly of one type: the answer before
    // is taken without making the key.
    static QString lastKey;
    static QStringList lastNames;
    if (!lastKey.isNull() && IsAsciiLowerOf(decisive, lastKey))
        return lastNames;
    const QString key = decisive.toString().toLower();
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        lastKey = key;
        lastNames = *found;
        return *found;
    }
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QStringList names;
    if (type.isValid()) {
        names << type.iconName() << type.genericIconName();
    }
    names << QStringLiteral("text-x-generic");
    names.removeDuplicates();
    if (cache.size() > 4096)
        cache.clear();
    cache.insert(key, names);
    lastKey = key;
    lastNames = names;
    return names;
}

QString DriveRoot(QChar letter)
{
    return QString(letter) + QStringLiteral(":\\");
}

// Drive types by letter and folder; asking the volume each time a row is drawn costs
// a directory scan of the device labels.
std::uint32_t CachedDriveType(QChar letter)
{
    static QHash<QString, std::uint32_t> cache;
    QString root;
    for (const kernel::TDrive &drive : kernel::DriveMap())
        if (drive.Letter == letter)
            root = drive.LinuxRoot;
    const QString key = QString(letter) + root;
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const std::uint32_t type = kernel::GetDriveTypeW(DriveRoot(letter));
    cache.insert(key, type);
    return type;
}

TItemLook LookOfList(PCIDLIST_ABSOLUTE pidl, bool open, int depth);

// The drive path a shortcut points to, empty when it names no file or folder on a
// drive (virtual items, network paths: those are not checked, a dead server would
// stall the drawing).
QString DriveTargetOf(IShellLinkW *link, PCIDLIST_ABSOLUTE target)
{
    QString path;
    if (target) {
        const TLocation where = Locate(target);
        if (where.Kind == TLocation::Folder || where.Kind == TLocation::File)
            path = where.Path;
    } else if (link->GetPath(path, nullptr, 0) != S_OK) {
        path.clear();
    }
    const bool onDrive = path.size() >= 3 && path[0].isLetter() && path[1] == ':' && path[2] == '\\';
    return onDrive ? path : QString();
}

// A shortcut shows its target; the target is read once per version of the file, whether
// it still exists is asked each time (one look-up through the drive map).
TItemLook LookOfShortcut(const QString &path, int depth)
{
    struct TCached {
        std::uint64_t Modified, Size;
        TItemLook Look;
        QString Target;  // drive path of the target, empty when it is not checked
    };
    static QHash<QString, TCached> cache;
    TItemLook fallback;
    fallback.Names = FileIconNames(path.section('\\', -1));
    fallback.IsLink = true;
    fallback.TypeName = FileTypeName(path, false);
    kernel::WIN32_FIND_DATAW data;
    if (depth > 0 || !kernel::GetFileData(path, data))
        return fallback;
    auto withState = [](const TCached &cached) {
        TItemLook look = cached.Look;
        look.IsBroken = !cached.Target.isEmpty()
                        && kernel::GetFileAttributesW(cached.Target) == kernel::INVALID_FILE_ATTRIBUTES;
        return look;
    };
    const auto found = cache.constFind(path);
    if (found != cache.constEnd() && found->Modified == data.ftLastWriteTime && found->Size == data.nFileSize)
        return withState(*found);
    TCached entry{data.ftLastWriteTime, data.nFileSize, fallback, QString()};
    const bool ownInit = SUCCEEDED(CoInitialize());
    {
        ComPtr<IPersistFile> file;
        ComPtr<IShellLinkW> link;
        if (SUCCEEDED(
                CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, file.PutVoid()))
            && SUCCEEDED(file->Load(path, STGM_READ)) && (link = file.As<IShellLinkW>())) {
            TIDListPtr target;
            const HRESULT hr = link->GetIDList(IDListOut(target));
            if (hr != S_OK)
                target.reset();
            if (target)
                entry.Look = LookOfList(target.get(), false, depth + 1);
            entry.Target = DriveTargetOf(link.Get(), target.get());
        }
    }
    if (ownInit)
        CoUninitialize();
    entry.Look.IsLink = true;
    entry.Look.IsShare = false;
    entry.Look.IsBroken = false;
    entry.Look.TypeName = FileTypeName(path, false);
    entry.Look.TypeFromName = false;
    if (cache.size() > 4096)
        cache.clear();
    cache.insert(path, entry);
    return withState(entry);
}

TItemLook LookOfFile(const QString &path, const QString &name, bool folder, bool open, bool mayTouchDisk, int depth)
{
    if (folder) {
        TItemLook look = open ? Look({"folder-open", "folder"}, QStyle::SP_DirOpenIcon, "Dateiordner")
                              : Look({"folder"}, QStyle::SP_DirIcon, "Dateiordner");
        look.IsLink = mayTouchDisk && !path.isEmpty() && IsFolderShortcut(path);
        return look;
    }
    if (mayTouchDisk && !path.isEmpty() && name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        return LookOfShortcut(path, depth);
    TItemLook look;
    look.Names = FileIconNames(name);
    look.TypeName = name;
    look.TypeFromName = true;
    look.IsLink = name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
    return look;
}

TItemLook LookOfDrive(QChar letter)
{
    TItemLook look;
    switch (CachedDriveType(letter)) {
    case kernel::DRIVE_REMOVABLE:
        look = Look({"drive-removable-media"}, QStyle::SP_DriveFDIcon, "");
        break;
    case kernel::DRIVE_CDROM:
        look = Look({"drive-optical", "media-optical"}, QStyle::SP_DriveCDIcon, "");
        break;
    case kernel::DRIVE_REMOTE:
        look = Look({"folder-remote", "network-server"}, QStyle::SP_DriveNetIcon, "");
        break;
    default:
        look = Look({"drive-harddisk"}, QStyle::SP_DriveHDIcon, "");
        break;
    }
    look.TypeName = DriveTypeName(CachedDriveType(letter));
    return look;
}

TItemLook LookOfVirtual(const CLSID &clsid)
{
    if (clsid == CLSID_MyComputer)
        return Look({"computer"}, QStyle::SP_ComputerIcon, "Systemordner");
    if (clsid == CLSID_NetworkPlaces)
        return Look({"network-workgroup", "network-server"}, QStyle::SP_DriveNetIcon, "Systemordner");
    if (clsid == CLSID_RecycleBin) {
        const bool full = !TrashIsEmpty();
        return full ? Look({"user-trash-full", "user-trash"}, QStyle::SP_TrashIcon, "Systemordner")
                    : Look({"user-trash"}, QStyle::SP_TrashIcon, "Systemordner");
    }
    if (clsid == CLSID_ControlPanel || clsid == CLSID_ControlPanelCategories)
        return Look({"preferences-system", "preferences-desktop", "applications-system"}, QStyle::SP_ComputerIcon,
                    "Systemordner");
    if (clsid == CLSID_Printers)
        return Look({"printer"}, QStyle::SP_ComputerIcon, "Systemordner");
    if (clsid == CLSID_Internet)
        return Look({"applications-internet", "web-browser", "network-workgroup"}, QStyle::SP_DriveNetIcon,
                    "Systemordner");
    return Look({"folder"}, QStyle::SP_DirIcon, "Systemordner");
}

// An entry of the Recycle Bin looks like what was deleted.
std::optional<TItemLook> LookOfTrashItem(PCIDLIST_ABSOLUTE pidl)
{
    const std::optional<TShellItem> root = ReadFirstItem(pidl);
    if (!root || root->Kind != TItemKind::Root || root->Clsid != CLSID_RecycleBin || ILGetCount(pidl) != 2)
        return std::nullopt;
    const std::optional<TShellItem> item = ReadFirstItem(ILGetNext(pidl));
    if (!item || item->Kind != TItemKind::FileSystem)
        return std::nullopt;
    const std::optional<TTrashEntry> entry = ReadTrashEntry(item->Name);
    const QString name = entry && !entry->OriginalPath.isEmpty() ? entry->OriginalPath.section('/', -1) : item->Name;
    return LookOfFile(QString(), name, item->IsFolder, false, false, 1);
}

// The look of a list whose place is `where` (Locate of pidl) and whose last item is
// `last` (none for the empty list). Whether a folder is a folder shortcut shows only
// in the link overlay: without `linkMatters` its "target.lnk" is not looked for.
TItemLook LookOfLocated(const TLocation &where, PCIDLIST_ABSOLUTE pidl, const std::optional<TShellItem> &last,
                        bool open, int depth, bool linkMatters = true)
{
    switch (where.Kind) {
    case TLocation::Desktop:
        return Look({"user-desktop", "desktop"}, QStyle::SP_DesktopIcon, "Systemordner");
    case TLocation::Virtual:
        return LookOfVirtual(where.Root);
    case TLocation::Server:
        return Look({"network-server"}, QStyle::SP_DriveNetIcon, "Server");
    case TLocation::Drive:
        return LookOfDrive(where.Path[0]);
    case TLocation::Folder:
        if (last && last->Kind == TItemKind::Network) {
            TItemLook look = Look({"folder-remote", "folder"}, QStyle::SP_DriveNetIcon, "Freigabe");
            look.IsShare = true;
            return look;
        }
        if (last && last->Kind == TItemKind::Root && last->Clsid == CLSID_UsersFiles)
            return Look({"user-home", "folder"}, QStyle::SP_DirHomeIcon, "Systemordner");
        if (last && last->Kind == TItemKind::Root)  // Documents
            return Look({"folder-documents", "folder"}, QStyle::SP_DirIcon, "Systemordner");
        return LookOfFile(where.Path, LastComponent(where.Path), true, open, linkMatters, depth);
    case TLocation::File:
        return LookOfFile(where.Path, LastComponent(where.Path), false, open, true, depth);
    default:
        if (std::optional<TItemLook> trash = LookOfTrashItem(pidl))
            return *trash;
        return Look({"text-x-generic"}, QStyle::SP_FileIcon, "");
    }
}

TItemLook LookOfList(PCIDLIST_ABSOLUTE pidl, bool open, int depth)
{
    return LookOfLocated(Locate(pidl), pidl, ILIsEmpty(pidl) ? std::nullopt : ReadFirstItem(ILFindLastID(pidl)), open,
                         depth);
}

// Search paths and theme for platforms that name none (offscreen, minimal desktops).
void EnsureTheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return;
    QStringList paths = QIcon::themeSearchPaths();
    auto add = [&paths](const QString &path) {
        if (!path.isEmpty() && !paths.contains(path))
            paths << path;
    };
    const QString home = qEnvironmentVariable("HOME", QDir::homePath());
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    add(dataHome + QStringLiteral("/icons"));
    add(home + QStringLiteral("/.icons"));
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &dir : dataDirs.split(':', Qt::SkipEmptyParts))
        add(dir + QStringLiteral("/icons"));
    add(QStringLiteral("/usr/share/icons"));
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

QIcon ThemeIcon(const QStringList &names, QStyle::StandardPixmap fallback)
{
    EnsureTheme();
    // Looked up once per theme: a name the theme lacks costs a search of every one of
    // its folders, and windows ask for the same buttons' icons again and again.
    static QHash<QString, QIcon> cache;
    const QString key = QIcon::themeName() + '#' + names.join('|') + '#' + QString::number(int(fallback));
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QIcon icon;
    for (const QString &name : names) {
        icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            break;
    }
    if (icon.isNull()) {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        if (!app)
            return QIcon();  // no style yet: nothing to keep
        icon = app->style()->standardIcon(fallback);
    }
    cache.insert(key, icon);
    return icon;
}

QPixmap PaintedLinkArrow(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.5, 0.5, size - 1, size - 1));
    const qreal m = size * 0.2, e = size - m;
    QPainterPath arrow;
    arrow.moveTo(m, e);
    arrow.quadTo(m, m + size * 0.15, e - size * 0.1, m + size * 0.1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 160), qMax(1.0, size / 8.0)));
    p.drawPath(arrow);
    QPolygonF head;
    head << QPointF(e, m + size * 0.1) << QPointF(e - size * 0.3, m - size * 0.05)
         << QPointF(e - size * 0.25, m + size * 0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 160));
    p.drawPolygon(head);
    return pixmap;
}

QPixmap PaintedShare(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(40, 110, 200));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    p.setBrush(Qt::white);
    const qreal d = size * 0.3;
    p.drawEllipse(QRectF((size - d) / 2, (size - d) / 2, d, d));
    return pixmap;
}

// A red disc with a white cross: the target is gone.
QPixmap PaintedBroken(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    const qreal m = size * 0.3, e = size - m;
    p.setPen(QPen(Qt::white, qMax(1.0, size / 7.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(m, m), QPointF(e, e));
    p.drawLine(QPointF(m, e), QPointF(e, m));
    return pixmap;
}

bool IsOverlay(int overlayIndex)
{
    return overlayIndex == OVERLAY_LINK || overlayIndex == OVERLAY_SHARE || overlayIndex == OVERLAY_BROKEN;
}

// An overlay of size x size: the theme's emblem, else one drawn here.
QPixmap PaintOverlay(int overlayIndex, int size)
{
    EnsureTheme();
    QStringList names;
    switch (overlayIndex) {
    case OVERLAY_LINK:
        names = {QStringLiteral("emblem-symbolic-link")};
        break;
    case OVERLAY_SHARE:
        names = {QStringLiteral("emblem-shared")};
        break;
    default:
        names = {QStringLiteral("emblem-unreadable"), QStringLiteral("emblem-important")};
        break;
    }
    QIcon icon;
    for (const QString &name : names)
        if (icon.isNull())
            icon = QIcon::fromTheme(name);
    if (icon.isNull()) {
        switch (overlayIndex) {
        case OVERLAY_LINK:
            return PaintedLinkArrow(size);
        case OVERLAY_SHARE:
            return PaintedShare(size);
        default:
            return PaintedBroken(size);
        }
    }
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    icon.paint(&p, QRect(0, 0, size, size));
    return pixmap;
}

// An entry's picture of size x size with the overlay (may be null) in the lower left.
QPixmap PaintEntry(const TImageEntry &entry, int size, const QPixmap &overlay)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QIcon icon = ThemeIcon(entry.Names, entry.Fallback);
    if (!icon.isNull())
        icon.paint(&p, QRect(0, 0, size, size));
    if (!overlay.isNull())
        p.drawPixmap(0, size - overlay.height(), overlay);
    return pixmap;
}

}  // namespace

QIcon ShellThemeIcon(const QStringList &names, QStyle::StandardPixmap fallback)
{
    // Without a style there is no fallback to promise yet.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return ThemeIcon(names, fallback);
    return DeferredIcon([names, fallback] { return ThemeIcon(names, fallback); });
}

// ---------------------------------------------------------------------------

TSystemImageList::TSystemImageList(int size) : FSize(size)
{
    SeedEntries();
}

TSystemImageList *TSystemImageList::Small()
{
    static TSystemImageList *list = new TSystemImageList(16);
    return list;
}

TSystemImageList *TSystemImageList::Large()
{
    static TSystemImageList *list = new TSystemImageList(32);
    return list;
}

int TSystemImageList::Count() const
{
    return int(GEntries.size());
}

QSize TSystemImageList::IconSize() const
{
    return QSize(FSize, FSize);
}

QPixmap TSystemImageList::Overlay(int overlayIndex) const
{
    if (!IsOverlay(overlayIndex) || !qGuiApp)
        return QPixmap();
    const auto found = FOverlays.constFind(overlayIndex);
    if (found != FOverlays.constEnd())
        return *found;
    const QPixmap pixmap = PaintOverlay(overlayIndex, qMax(8, FSize / 2));
    FOverlays.insert(overlayIndex, pixmap);
    return pixmap;
}

bool TSystemImageList::HasPicture(int index) const
{
    const int plain = index & 0xFFFFFF, overlay = (index >> 24) & 0xFF;
    return index >= 0 && plain < Count() && (!overlay || IsOverlay(overlay)) && qGuiApp;
}

QPixmap TSystemImageList::Pixmap(int index) const
{
    if (!HasPicture(index))
        return QPixmap();
    const int plain = index & 0xFFFFFF, overlay = (index >> 24) & 0xFF;
    const auto found = FPixmaps.constFind(index);
    if (found != FPixmaps.constEnd())
        return *found;
    const QPixmap pixmap = PaintEntry(GEntries[plain], FSize, Overlay(overlay ? overlay : GEntries[plain].Overlay));
    FPixmaps.insert(index, pixmap);
    return pixmap;
}

QPixmap ShellImagePixmap(int index, int size, int overlay)
{
    SeedEntries();
    if (index < 0 || index >= int(GEntries.size()) || size <= 0 || !qGuiApp)
        return QPixmap();
    TImageEntry entry = GEntries[index];
    if (overlay)
        entry.Overlay = overlay;
    return PaintEntry(entry, size,
                      IsOverlay(entry.Overlay) ? PaintOverlay(entry.Overlay, qMax(8, size / 2)) : QPixmap());
}

QIcon TSystemImageList::Icon(int index) const
{
    // One icon per entry, shared by every item that shows it.
    const auto found = FIcons.constFind(index);
    if (found != FIcons.constEnd())
        return *found;
    if (!HasPicture(index))
        return QIcon();
    // Every valid index has a picture of the list's size; it is painted when first shown.
    const QIcon icon = DeferredIcon([this, index] { return QIcon(Pixmap(index)); }, IconSize());
    FIcons.insert(index, icon);
    return icon;
}

// ---------------------------------------------------------------------------

namespace {

// The place of the folder that holds pidl's last item (lastID, not the first item). A
// view asks for every item of one folder in turn: the folder's place is kept from the
// call before when its items are the same and their place depends on nothing else
// (below Computer or Network; the user's folders and the desktop's follow the settings).
TLocation FolderPlaceForImage(PCIDLIST_ABSOLUTE pidl, PCUITEMID_CHILD lastID)
{
    const auto *bytes = reinterpret_cast<const char *>(pidl);
    const qsizetype prefix = qsizetype(reinterpret_cast<const char *>(lastID) - bytes);
    struct TKept {
        QByteArray Prefix;
        TLocation Place;
    };
    thread_local TKept kept;
    const QByteArrayView prefixBytes(bytes, prefix);
    if (kept.Prefix.isEmpty() || QByteArrayView(kept.Prefix) != prefixBytes) {
        const TIDListPtr parent(ILClone(pidl));
        ILRemoveLastID(parent.get());
        const TLocation place = Locate(parent.get());
        const std::optional<TShellItem> first = ReadFirstItem(pidl);
        const bool pure = first && first->Kind == TItemKind::Root
                          && (first->Clsid == CLSID_MyComputer || first->Clsid == CLSID_NetworkPlaces);
        if (!pure)
            return place;
        kept = {prefixBytes.toByteArray(), place};
    }
    return kept.Place;
}

// Locate of pidl, and its last item in `last`.
TLocation LocateForImage(PCIDLIST_ABSOLUTE pidl, std::optional<TShellItem> &last)
{
    last.reset();
    if (ILIsEmpty(pidl))
        return Locate(pidl);
    PCUITEMID_CHILD lastID = ILFindLastID(pidl);
    last = ReadFirstItem(lastID);
    if (!last || lastID == pidl)
        return Locate(pidl);
    return LocateChild(FolderPlaceForImage(pidl, lastID), *last);
}

// The look of a file that is no shortcut, in a drive or folder, follows from its name
// alone (LookOfFile): asked for every item listed, the item is then neither parsed
// whole nor its path made. None for every other list.
std::optional<TItemLook> LookOfPlainFile(PCIDLIST_ABSOLUTE pidl)
{
    if (ILIsEmpty(pidl))
        return std::nullopt;
    PCUITEMID_CHILD lastID = ILFindLastID(pidl);
    if (lastID == pidl)
        return std::nullopt;
    const std::span<const std::uint8_t> bytes = FirstItemBytes(lastID);
    const std::optional<QString> name = FileItemName(bytes);
    // A name the path could not end in (empty, or holding a separator) takes the long way.
    if (!name || (bytes[2] & FileIsFolder) || name->isEmpty() || name->contains('\\')
        || name->endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        return std::nullopt;
    const TLocation place = FolderPlaceForImage(pidl, lastID);
    if (place.Kind != TLocation::Drive && place.Kind != TLocation::Folder)
        return std::nullopt;
    TItemLook look;
    look.Names = FileIconNames(*name);
    look.TypeName = *name;
    look.TypeFromName = true;
    return look;
}

HIMAGELIST Fill(const TItemLook &look, PCIDLIST_ABSOLUTE pidl, SHFILEINFOW *psfi, UINT flags)
{
    SeedEntries();
    HIMAGELIST list = (flags & SHGFI_SMALLICON) ? TSystemImageList::Small() : TSystemImageList::Large();
    if (!psfi)
        return list;
    int overlay = 0;
    if (look.IsBroken && (flags & (SHGFI_LINKOVERLAY | SHGFI_ADDOVERLAYS)))
        overlay = OVERLAY_BROKEN;
    else if (look.IsLink && (flags & (SHGFI_LINKOVERLAY | SHGFI_ADDOVERLAYS)))
        overlay = OVERLAY_LINK;
    else if (look.IsShare && (flags & SHGFI_ADDOVERLAYS))
        overlay = OVERLAY_SHARE;
    const int plain = AddEntry(look.Names, look.Fallback, 0);
    int index = plain;
    if (overlay && (flags & SHGFI_OVERLAYINDEX))
        index = plain | (overlay << 24);
    else if (overlay)
        index = AddEntry(look.Names, look.Fallback, overlay);
    if (flags & (SHGFI_SYSICONINDEX | SHGFI_ICON))
        psfi->iIcon = index;
    if (flags & SHGFI_ICON)
        psfi->hIcon = list->Icon(index);
    if (flags & SHGFI_TYPENAME)
        psfi->szTypeName = TypeNameOf(look);
    if (pidl && (flags & (SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES))) {
        ComPtr<IShellFolder> desktop;
        SHGetDesktopFolder(desktop.Put());
        if (flags & SHGFI_DISPLAYNAME) {
            STRRET name;
            psfi->szDisplayName.clear();
            if (SUCCEEDED(desktop->GetDisplayNameOf(pidl, SHGDN_NORMAL, &name)) && name.uType == STRRET_WSTR
                && name.pOleStr) {
                psfi->szDisplayName = QString::fromUtf16(name.pOleStr);
                IMalloc *malloc = nullptr;
                SHGetMalloc(&malloc);
                malloc->Free(name.pOleStr);
            }
        }
        if (flags & SHGFI_ATTRIBUTES) {
            SFGAOF mask = (flags & SHGFI_ATTR_SPECIFIED) ? psfi->dwAttributes : ~SFGAOF(SFGAO_VALIDATE);
            if (ILIsEmpty(pidl))
                desktop->GetAttributesOf(0, nullptr, &mask);
            else
                desktop->GetAttributesOf(1, &pidl, &mask);
            psfi->dwAttributes = mask;
        }
    }
    return list;
}

}  // namespace

HIMAGELIST SHGetFileInfoW(PCIDLIST_ABSOLUTE pidl, DWORD, SHFILEINFOW *psfi, UINT flags)
{
    if (!pidl)
        return nullptr;
    if (const std::optional<TItemLook> look = LookOfPlainFile(pidl))
        return Fill(*look, pidl, psfi, flags);
    std::optional<TShellItem> last;
    const TLocation where = LocateForImage(pidl, last);
    if (!ILIsEmpty(pidl) && where.Kind == TLocation::Invalid && !LookOfTrashItem(pidl))
        return nullptr;
    if (!psfi)  // only the list is asked for: no look to find (a drive's would read the mount table)
        return Fill(TItemLook{}, pidl, psfi, flags);
    const bool linkMatters = (flags & (SHGFI_LINKOVERLAY | SHGFI_ADDOVERLAYS)) != 0;
    return Fill(LookOfLocated(where, pidl, last, (flags & SHGFI_OPENICON) != 0, 0, linkMatters), pidl, psfi, flags);
}

HIMAGELIST SHGetFileInfoW(const QString &path, DWORD fileAttributes, SHFILEINFOW *psfi, UINT flags)
{
    if (flags & SHGFI_PIDL)
        return nullptr;  // a list goes through the other overload
    if (flags & SHGFI_USEFILEATTRIBUTES) {
        // By the name and the given attributes alone; nothing is looked up.
        const std::optional<TSplitPath> split = SplitWindowsPath(path);
        const bool folder = (fileAttributes & kernel::FILE_ATTRIBUTE_DIRECTORY) != 0;
        TItemLook look;
        if (split && split->Parts.isEmpty() && !split->Drive.isNull())
            look = Look({"drive-harddisk"}, QStyle::SP_DriveHDIcon, "Lokaler Datenträger");
        else
            look = LookOfFile(QString(), path.section('\\', -1).section('/', -1), folder, (flags & SHGFI_OPENICON) != 0,
                              false, 0);
        if (psfi && (flags & SHGFI_DISPLAYNAME))
            psfi->szDisplayName = path.section('\\', -1).section('/', -1);
        if (psfi && (flags & SHGFI_ATTRIBUTES))
            psfi->dwAttributes = folder ? SFGAO_FOLDER : SFGAO_STREAM;
        return Fill(look, nullptr, psfi, flags & ~UINT(SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES));
    }
    ComPtr<IShellFolder> desktop;
    SHGetDesktopFolder(desktop.Put());
    TIDListPtr pidl;
    ULONG eaten = 0;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, path, &eaten, IDListOut(pidl), nullptr)))
        return nullptr;
    const HIMAGELIST list = SHGetFileInfoW(pidl.get(), fileAttributes, psfi, flags | SHGFI_PIDL);
    return list;
}
