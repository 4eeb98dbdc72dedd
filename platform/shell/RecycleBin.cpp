// The Recycle Bin over the freedesktop Trashes of the user: the home Trash and one on
// each mounted file system. A Trash's files/ holds the deleted entries,
// info/<name>.trashinfo where each came from and when.
#include "IShellFolderImpl.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocale>
#include <QSet>
#include <QStringBuilder>
#include <QUrl>

#include "FolderShared.h"
#include "LookScope.h"
#include "platform/kernel/FileRead.h"
#include "platform/kernel/FileStamp.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

using namespace shellitem;

namespace shellns {

namespace {

// A record is a few lines; anything longer is not a record we wrote or trust.
constexpr qint64 MaxInfoSize = 64 * 1024;

// ReadTrashEntry, looked at now whether or not a TLookScope is open.
std::optional<TTrashEntry> ReadTrashEntryNow(const QString &itemName);

QByteArray Bytes(const QString &linuxPath)
{
    return kernel::LinuxPathToBytes(linuxPath);
}

bool IsEntryName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/')
           && !name.contains(QChar(0));
}

// A .trashinfo file; empty when it is missing, no regular file or too large.
QByteArray ReadSmall(const QByteArray &linuxPath)
{
    QByteArray data;
    kernel::ReadRegularFile(linuxPath, data, {MaxInfoSize, false});
    return data;
}

// What the entry's file itself tells, as it was when the entry was read.
TFileItemData FileDataOf(const TTrashEntry &entry)
{
    TFileItemData data;
    const struct stat &st = entry.Status;
    data.IsFolder = S_ISDIR(st.st_mode);
    data.Size = data.IsFolder ? 0 : std::uint64_t(st.st_size);
    data.Modified = kernel::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return data;
}

QString OriginalName(const TTrashEntry &entry)
{
    return entry.OriginalPath.isEmpty() ? entry.TrashName : entry.OriginalPath.section('/', -1);
}

// The folder the entry came from, as a Windows path where a drive covers it.
QString OriginalPlace(const TTrashEntry &entry)
{
    if (entry.OriginalPath.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(entry.OriginalPath + QStringLiteral("/.."));
    return kernel::LinuxToWindows(folder).value_or(folder);
}

QString TrashParsingName(const TTrashEntry &entry)
{
    if (const std::optional<QString> windows = kernel::LinuxToWindows(entry.LinuxFile))
        return *windows;
    return QStringLiteral("::") + QString::fromLatin1(CLSID_RecycleBin.ToString()) + '\\'
           + TrashItemName(entry.Trash, entry.TrashName);
}

// One look at an entry: its record and file, and the texts its order and columns use.
struct TEntryLook {
    TTrashEntry Entry;
    TFileItemData Data;
    QString Name;  // the name it had

    // The folder it was in, worked out when first asked.
    const QString &Place() const
    {
        if (!FPlace)
            FPlace = OriginalPlace(Entry);
        return *FPlace;
    }

    // The name's order key, made when first asked: a sort compares it many times.
    const TNameOrderKey &NameKey() const
    {
        if (!FNameKey)
            FNameKey.emplace(Name);
        return *FNameKey;
    }

private:
    mutable std::optional<QString> FPlace;
    mutable std::optional<TNameOrderKey> FNameKey;
};

TEntryLook LookOf(TTrashEntry entry)
{
    TEntryLook look;
    look.Entry = std::move(entry);
    look.Data = FileDataOf(look.Entry);
    look.Name = OriginalName(look.Entry);
    return look;
}

std::optional<TEntryLook> LookAt(const QString &itemName)
{
    std::optional<TTrashEntry> entry = ReadTrashEntryNow(itemName);
    if (!entry)
        return std::nullopt;
    return LookOf(std::move(*entry));
}

// What a TLookScope keeps of the Recycle Bin: one look at each entry asked for.
struct TKeptLooks {
    using TByName = std::unordered_map<QString, std::optional<TEntryLook>>;  // references stay valid
    TByName ByName;
    // An item's bytes to its entry in ByName (null: no entry item), so that comparing
    // reads each item once.
    QHash<QByteArray, const TByName::value_type *> ByBytes;
};
const char GKeptLooksOwner = 0;

const TKeptLooks::TByName::value_type &KeptLook(TKeptLooks &kept, const QString &itemName)
{
    auto found = kept.ByName.find(itemName);
    if (found == kept.ByName.end())
        found = kept.ByName.emplace(itemName, LookAt(itemName)).first;
    return *found;
}

// The entry an item names (nullopt for none): looked at once within an open
// TLookScope, anew otherwise (into `fresh`). Sorting asks for every entry many times.
const std::optional<TEntryLook> &Look(const TShellItem &item, std::optional<TEntryLook> &fresh)
{
    if (TKeptLooks *kept = TLookScope::Kept<TKeptLooks>(&GKeptLooksOwner))
        return KeptLook(*kept, item.Name).second;
    fresh = LookAt(item.Name);
    return fresh;
}

struct TColumn {
    const char *Caption;
    int Format;
    int Width;
};
const TColumn GColumns[] = {
    {"Name", LVCFMT_LEFT, 25},       {"Ursprünglicher Ort", LVCFMT_LEFT, 30},
    {"Löschdatum", LVCFMT_LEFT, 14}, {"Größe", LVCFMT_RIGHT, 10},
    {"Typ", LVCFMT_LEFT, 10},
};
constexpr UINT GColumnCount = sizeof GColumns / sizeof GColumns[0];

QString ColumnText(const TEntryLook &look, UINT column)
{
    thread_local const QLocale german(QLocale::German, QLocale::Germany);
    const TFileItemData &data = look.Data;
    switch (column) {
    case 0:
        return look.Name;
    case 1:
        return look.Place();
    case 2:
        return look.Entry.Deleted.isValid() ? german.toString(look.Entry.Deleted, QStringLiteral("dd.MM.yyyy HH:mm"))
                                            : QString();
    case 3:
        return data.IsFolder
                   ? QString()
                   : german.toString(static_cast<qulonglong>((data.Size + 1023) / 1024)) + QStringLiteral(" KB");
    case 4:
        return FileTypeName(look.Name, data.IsFolder);
    default:
        return QString();
    }
}

template<typename T>
int Order(const T &x, const T &y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

// The order of two entries (a and b their item names) by a column, then by the name
// they had, then by their item names: never 0 for two entries.
int CompareLooks(LPARAM column, const QString &a, const TEntryLook &x, const QString &b, const TEntryLook &y)
{
    int order = 0;
    switch (column) {
    case 1:
        order = CompareNames(x.Place(), y.Place());
        break;
    case 2:
        order = Order(x.Entry.Deleted, y.Entry.Deleted);
        break;
    case 3:
        order = Order(x.Data.Size, y.Data.Size);
        break;
    case 4:
        order = CompareNames(ColumnText(x, 4), ColumnText(y, 4));
        break;
    default:
        break;
    }
    if (order == 0)
        order = CompareNameKeys(x.NameKey(), y.NameKey());  // as CompareNames(x.Name, y.Name)
    return order != 0 ? order : CompareNames(a, b);
}

// Whether a mount of this type may hold a Trash we look at. Kernel pseudo file
// systems hold none. Network file systems and FUSE daemons could block a look at
// their mount point for as long as their server is gone; "fuseblk" lies on a local
// disk (NTFS and exFAT sticks) and counts.
bool LooksAtMount(const QString &type)
{
    // autofs counts as pseudo: a look at its mount point mounts what it stands for.
    static const QSet<QString> pseudo = {"proc",       "sysfs",    "cgroup",  "cgroup2",     "devpts",   "devtmpfs",
                                         "securityfs", "debugfs",  "tracefs", "pstore",      "bpf",      "mqueue",
                                         "hugetlbfs",  "configfs", "fusectl", "binfmt_misc", "efivarfs", "selinuxfs",
                                         "rpc_pipefs", "nsfs",     "nfsd",    "autofs"};
    static const QSet<QString> network = {"nfs", "nfs4",      "cifs",   "smb3",  "smbfs", "ncpfs", "afs",  "ceph",
                                          "9p",  "glusterfs", "lustre", "davfs", "coda",  "fuse",  "sshfs"};
    return !type.isEmpty() && !pseudo.contains(type) && !network.contains(type)
           && !type.startsWith(QLatin1String("fuse."));
}

QString Uid()
{
    return QString::number(getuid());
}

// A folder of the user's own, not reached through a symbolic link.
bool IsOwnFolder(const QString &linuxPath)
{
    struct stat st;
    return lstat(Bytes(linuxPath).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// $topdir/.Trash serves every user only as a sticky folder that is no link; anything
// else there was not set up by an administrator and is not used.
bool IsSharedTrash(const QString &linuxPath)
{
    struct stat st;
    return lstat(Bytes(linuxPath).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

QString Below(const QString &top, const QString &name)
{
    return (top == QLatin1String("/") ? QString() : top) + '/' + name;
}

// The Trashes of the mount at `top` that exist and may be used.
void AddMountTrashes(const QString &top, std::vector<TTrash> &out)
{
    if (IsSharedTrash(Below(top, QStringLiteral(".Trash")))) {
        const QString folder = Below(top, QStringLiteral(".Trash/") + Uid());
        if (IsOwnFolder(folder))
            out.push_back({folder, top, false});
    }
    const QString folder = Below(top, QStringLiteral(".Trash-") + Uid());
    if (IsOwnFolder(folder))
        out.push_back({folder, top, false});
}

// The mounts whose mount point we may look at, each point once. Where one mount hides
// another at the same point, the later line of the table is the one in sight.
QList<kernel::TMount> MountsToLookAt()
{
    QList<kernel::TMount> mounts;
    QSet<QString> points;
    const QList<kernel::TMount> table = kernel::MountTable();
    for (auto it = table.crbegin(); it != table.crend(); ++it) {
        if (points.contains(it->MountPoint))
            continue;
        points.insert(it->MountPoint);
        if (LooksAtMount(it->Type))
            mounts.prepend(*it);
    }
    return mounts;
}

// Fills in what entry's record says. Sorting and drawing the Recycle Bin ask for every
// entry many times, so a record read before is kept while its file's stamp stays.
void ReadRecord(const TTrash &trash, TTrashEntry &entry, const QByteArray &info)
{
    struct TKept {
        kernel::TFileStamp Stamp;
        QString OriginalPath;
        QDateTime Deleted;
    };
    struct TRecords {
        std::mutex Lock;  // guards Kept; any thread
        QHash<QString, TKept> Kept;
    };
    static auto *records = new TRecords;  // never destroyed: workers may ask while the process ends
    constexpr qsizetype MaxKept = 100000;

    struct stat st;
    const kernel::TFileStamp stamp = lstat(info.constData(), &st) == 0 ? kernel::TFileStamp::Of(st)
                                                                       : kernel::TFileStamp{};
    const QString key = entry.InfoFile % QChar(0) % trash.TopDir;
    {
        const std::lock_guard<std::mutex> lock(records->Lock);
        const auto kept = records->Kept.constFind(key);
        if (kept != records->Kept.cend() && kept->Stamp == stamp) {
            entry.OriginalPath = kept->OriginalPath;
            entry.Deleted = kept->Deleted;
            return;
        }
    }
    ParseTrashInfo(ReadSmall(info), trash.TopDir, entry);
    const std::lock_guard<std::mutex> lock(records->Lock);
    if (!stamp.Exists || !stamp.Settled()) {
        records->Kept.remove(key);
        return;
    }
    if (records->Kept.size() >= MaxKept)
        records->Kept.clear();
    records->Kept.insert(key, {stamp, entry.OriginalPath, entry.Deleted});
}

// The entry `trashName` of files/ in a Trash known to be the user's.
std::optional<TTrashEntry> ReadEntryIn(const TTrash &trash, const QString &trashName)
{
    if (!IsEntryName(trashName))
        return std::nullopt;
    TTrashEntry entry;
    entry.Trash = trash;
    entry.TrashName = trashName;
    entry.LinuxFile = trash.Folder % QLatin1String("/files/") % trashName;
    entry.InfoFile = trash.Folder % QLatin1String("/info/") % trashName % QLatin1String(".trashinfo");
    // Each part encoded once (encoding keeps '/' and works unit by unit).
    const QByteArray folder = Bytes(trash.Folder), name = Bytes(trashName);
    if (lstat(QByteArray(folder % "/files/" % name).constData(), &entry.Status) != 0)
        return std::nullopt;
    ReadRecord(trash, entry, folder % "/info/" % name % ".trashinfo");
    return entry;
}

// Hands the name of each entry of the trash to take until it answers false.
template<class TTake>
void ForEachEntryName(const TTrash &trash, TTake take)
{
    DIR *dir = opendir(Bytes(trash.Folder + QStringLiteral("/files")).constData());
    if (!dir)
        return;
    while (const dirent *d = readdir(dir)) {
        const QString name = kernel::LinuxPathFromBytes(QByteArray(d->d_name));
        if (IsEntryName(name) && !take(name))
            break;
    }
    closedir(dir);
}

// The names in files/ of a Trash, as bytes read: a name that is no UTF-8 is kept.
QStringList EntryNamesIn(const TTrash &trash)
{
    QStringList names;
    ForEachEntryName(trash, [&names](const QString &name) {
        names << name;
        return true;
    });
    return names;
}

}  // namespace

TTrash HomeTrash()
{
    // Every look at an entry of the home Trash asks for it. Its folder follows
    // XDG_DATA_HOME and HOME alone (the local application-data folder), so it is worked
    // out again only when one of them changes.
    struct TKept {
        std::optional<std::string> DataHome, Home;
        std::optional<TTrash> Trash;
    };
    thread_local TKept kept;
    const auto same = [](const std::optional<std::string> &was, const char *now) {
        return now ? was && *was == now : !was;
    };
    const auto copy = [](const char *now) { return now ? std::optional<std::string>(now) : std::nullopt; };
    const char *dataHome = std::getenv("XDG_DATA_HOME"), *home = std::getenv("HOME");
    if (!kept.Trash || !same(kept.DataHome, dataHome) || !same(kept.Home, home)) {
        const QString folder = TrashFolder();  // clean and absolute
        const qsizetype slash = folder.lastIndexOf('/');
        kept = {copy(dataHome), copy(home), TTrash{folder, slash > 0 ? folder.left(slash) : QStringLiteral("/"), true}};
    }
    return *kept.Trash;
}

QString TrashFolder()
{
    return SpecialFolderLinuxPath(CSIDL_LOCAL_APPDATA).value_or(QString()) + QStringLiteral("/Trash");
}

std::vector<TTrash> UserTrashes()
{
    std::vector<TTrash> trashes{HomeTrash()};
    for (const kernel::TMount &mount : MountsToLookAt())
        AddMountTrashes(mount.MountPoint, trashes);
    // A file system mounted twice (a bind mount) shows its Trash once; so does a Trash
    // that is the home Trash itself.
    std::vector<TTrash> unique;
    QSet<QPair<quint64, quint64>> seen;
    for (TTrash &trash : trashes) {
        struct stat st;
        if (lstat(Bytes(trash.Folder).constData(), &st) == 0) {
            const QPair<quint64, quint64> id(quint64(st.st_dev), quint64(st.st_ino));
            if (seen.contains(id))
                continue;
            seen.insert(id);
        }
        unique.push_back(std::move(trash));
    }
    return unique;
}

std::optional<TTrash> TrashOfFolder(const QString &folder)
{
    if (folder.isEmpty() || QDir::cleanPath(folder) != folder || !QDir::isAbsolutePath(folder))
        return std::nullopt;
    if (folder == HomeTrash().Folder)
        return HomeTrash();
    // Only the two places a mount's Trash can have, below a mount point we look at.
    const QString own = QStringLiteral("/.Trash-") + Uid(), shared = QStringLiteral("/.Trash/") + Uid();
    QString top;
    if (folder.endsWith(own))
        top = folder.chopped(own.size());
    else if (folder.endsWith(shared))
        top = folder.chopped(shared.size());
    else
        return std::nullopt;
    if (top.isEmpty())
        top = QStringLiteral("/");
    for (const kernel::TMount &mount : MountsToLookAt()) {
        if (mount.MountPoint != top)
            continue;
        std::vector<TTrash> trashes;
        AddMountTrashes(top, trashes);
        for (TTrash &trash : trashes) {
            if (trash.Folder == folder)
                return trash;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QString TrashItemName(const TTrash &trash, const QString &trashName)
{
    return trash.Home ? trashName : trash.Folder + '/' + trashName;
}

void ParseTrashInfo(const QByteArray &info, const QString &topDir, TTrashEntry &entry)
{
    bool inSection = false;
    for (const QByteArray &raw : info.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inSection = line == "[Trash Info]";
            continue;
        }
        if (!inSection)
            continue;
        if (line.startsWith("Path=")) {
            const QString path = kernel::LinuxPathFromBytes(QByteArray::fromPercentEncoding(line.mid(5)));
            if (path.isEmpty() || path.contains(QChar(0)))
                continue;
            // A relative path names a place below the folder that holds the Trash (the
            // mount's top folder); one that climbs out of it names no place this Trash
            // can have taken from.
            if (!QDir::isAbsolutePath(path) && path.split('/').contains(QStringLiteral("..")))
                continue;
            entry.OriginalPath = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : topDir + '/' + path);
        } else if (line.startsWith("DeletionDate=")) {
            entry.Deleted = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
        }
    }
}

std::optional<TTrashEntry> ReadTrashEntry(const QString &itemName)
{
    if (TKeptLooks *kept = TLookScope::Kept<TKeptLooks>(&GKeptLooksOwner)) {
        const std::optional<TEntryLook> &look = KeptLook(*kept, itemName).second;
        return look ? std::optional<TTrashEntry>(look->Entry) : std::nullopt;
    }
    return ReadTrashEntryNow(itemName);
}

namespace {

std::optional<TTrashEntry> ReadTrashEntryNow(const QString &itemName)
{
    const qsizetype slash = itemName.lastIndexOf('/');
    if (slash < 0)
        return ReadEntryIn(HomeTrash(), itemName);
    const std::optional<TTrash> trash = TrashOfFolder(itemName.left(slash));
    // The home Trash has the short form only: one entry, one item name.
    if (!trash || trash->Home)
        return std::nullopt;
    return ReadEntryIn(*trash, itemName.mid(slash + 1));
}

}  // namespace

QStringList TrashItemNames()
{
    QStringList names;
    for (const TTrash &trash : UserTrashes()) {
        for (const QString &name : EntryNamesIn(trash))
            names << TrashItemName(trash, name);
    }
    return names;
}

bool TrashIsEmpty()
{
    // Asked for the bin's icon and its verbs: the first entry answers, however full it is.
    bool empty = true;
    for (const TTrash &trash : UserTrashes()) {
        ForEachEntryName(trash, [&empty](const QString &) {
            empty = false;
            return false;
        });
        if (!empty)
            break;
    }
    return empty;
}

TRecycleBinFolder::TRecycleBinFolder(PCIDLIST_ABSOLUTE self) : TShellFolderBase(self, QString()) {}

HRESULT TRecycleBinFolder::EnumObjects(HWND, SHCONTF flags, IEnumIDList **enumerator)
{
    if (!enumerator)
        return E_POINTER;
    std::vector<std::vector<std::uint8_t>> items;
    // Within a look scope (a list's fill and sort) what is read here is kept for it.
    TKeptLooks *kept = TLookScope::Kept<TKeptLooks>(&GKeptLooksOwner);
    // Deleted entries are never opened as folders: all of them are non-folders here.
    if (flags & SHCONTF_NONFOLDERS) {
        for (const TTrash &trash : UserTrashes()) {
            for (const QString &name : EntryNamesIn(trash)) {
                std::optional<TTrashEntry> entry = ReadEntryIn(trash, name);
                if (!entry)
                    continue;
                const QString itemName = TrashItemName(trash, name);
                const bool hidden = OriginalName(*entry).startsWith('.');
                TFileItemData data = FileDataOf(*entry);
                if (kept)
                    kept->ByName.insert_or_assign(itemName, LookOf(std::move(*entry)));
                if (hidden && !(flags & SHCONTF_INCLUDEHIDDEN))
                    continue;
                data.Name = itemName;
                data.Attributes = data.IsFolder ? kernel::FILE_ATTRIBUTE_DIRECTORY : kernel::FILE_ATTRIBUTE_ARCHIVE;
                items.push_back(MakeFileItem(data));
            }
        }
    }
    std::vector<std::unique_ptr<TItemSource>> sources;
    sources.push_back(FixedItems(std::move(items)));
    *enumerator = MakeEnumerator(std::move(sources));
    return S_OK;
}

QString TRecycleBinFolder::ChildName(const TShellItem &item, SHGDNF flags)
{
    if (item.Kind != TItemKind::FileSystem)
        return QString();
    std::optional<TEntryLook> fresh;
    const std::optional<TEntryLook> &look = Look(item, fresh);
    if (!look)
        return (flags & SHGDN_FORPARSING) ? item.Name : item.Name.section('/', -1);
    if (flags & SHGDN_FORPARSING)
        return (flags & SHGDN_INFOLDER) ? item.Name : TrashParsingName(look->Entry);
    return look->Name;
}

SFGAOF TRecycleBinFolder::ChildAttributes(const TShellItem &item, SFGAOF mask)
{
    if (item.Kind != TItemKind::FileSystem)
        return 0;
    std::optional<TEntryLook> fresh;
    const std::optional<TEntryLook> &look = Look(item, fresh);
    if (!look)
        return 0;
    SFGAOF attributes = SFGAO_CANMOVE | SFGAO_CANDELETE | SFGAO_HASPROPSHEET;
    if (!look->Data.IsFolder)
        attributes |= SFGAO_STREAM;
    if (look->Name.startsWith('.'))
        attributes |= SFGAO_HIDDEN | SFGAO_GHOSTED;
    return attributes & mask;
}

int TRecycleBinFolder::CompareChildren(LPARAM column, const TShellItem &a, const TShellItem &b)
{
    std::optional<TEntryLook> freshA, freshB;
    const std::optional<TEntryLook> &x = Look(a, freshA), &y = Look(b, freshB);
    if (!x || !y)
        return CompareItems(a, b);
    return CompareLooks(column, a.Name, *x, b.Name, *y);
}

HRESULT TRecycleBinFolder::CompareIDs(LPARAM column, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2)
{
    TKeptLooks *kept = TLookScope::Kept<TKeptLooks>(&GKeptLooksOwner);
    // Only a plain column order of two entries; everything else as every folder does.
    if (!kept || (std::uint32_t(column) & ~std::uint32_t(SHCIDS_COLUMNMASK)) || !pidl1 || !pidl2
        || ILGetCount(pidl1) != 1 || ILGetCount(pidl2) != 1)
        return TShellFolderBase::CompareIDs(column, pidl1, pidl2);
    auto entryOf = [kept](PCUIDLIST_RELATIVE pidl) -> const TKeptLooks::TByName::value_type * {
        const std::span<const std::uint8_t> bytes = FirstItemBytes(pidl);
        const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()),
                                                       qsizetype(bytes.size()));
        if (const auto found = kept->ByBytes.constFind(key); found != kept->ByBytes.cend())
            return *found;
        const TKeptLooks::TByName::value_type *entry = nullptr;
        if (const std::optional<TShellItem> item = ReadFirstItem(pidl); item && item->Kind == TItemKind::FileSystem)
            entry = &KeptLook(*kept, item->Name);
        kept->ByBytes.insert(QByteArray(key.constData(), key.size()), entry);  // a deep copy: the list's bytes may go
        return entry;
    };
    const TKeptLooks::TByName::value_type *x = entryOf(pidl1), *y = entryOf(pidl2);
    if (!x || !y || !x->second || !y->second)
        return TShellFolderBase::CompareIDs(column, pidl1, pidl2);
    return OrderResult(CompareLooks(column, x->first, *x->second, y->first, *y->second));
}

HRESULT TRecycleBinFolder::GetDetailsOf(PCUITEMID_CHILD pidl, UINT column, SHELLDETAILS *details)
{
    if (!details)
        return E_POINTER;
    if (column >= GColumnCount)
        return E_INVALIDARG;
    details->fmt = GColumns[column].Format;
    details->cxChar = GColumns[column].Width;
    if (!pidl)
        return SetStrRet(&details->str, QString::fromUtf8(GColumns[column].Caption));
    const std::optional<TShellItem> item = ReadFirstItem(pidl);
    if (!item || item->Kind != TItemKind::FileSystem || ILGetCount(pidl) != 1)
        return E_INVALIDARG;
    std::optional<TEntryLook> fresh;
    const std::optional<TEntryLook> &look = Look(*item, fresh);
    if (!look)
        return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    return SetStrRet(&details->str, ColumnText(*look, column));
}

}  // namespace shellns
