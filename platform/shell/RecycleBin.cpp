// The Recycle Bin over the freedesktop Trash of the user: Trash/files holds the
// deleted entries, Trash/info/<name>.trashinfo where each came from and when.
#include "IShellFolderImpl.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocale>
#include <QUrl>

#include "FolderShared.h"
#include "platform/kernel/FileRead.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

using namespace shellitem;

namespace shellns {

namespace {

// A record is a few lines; anything longer is not a record we wrote or trust.
constexpr qint64 MaxInfoSize = 64 * 1024;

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
QByteArray ReadSmall(const QString &linuxPath)
{
    QByteArray data;
    kernel::ReadRegularFile(Bytes(linuxPath), data, {MaxInfoSize, false});
    return data;
}

struct TTrashDetails {
    TTrashEntry Entry;
    TFileItemData Data;
};

std::optional<TTrashDetails> DetailsOf(const TShellItem &item)
{
    std::optional<TTrashEntry> entry = ReadTrashEntry(item.Name);
    if (!entry)
        return std::nullopt;
    TTrashDetails details{*entry, {}};
    struct stat st;
    if (lstat(Bytes(entry->LinuxFile).constData(), &st) == 0) {
        details.Data.IsFolder = S_ISDIR(st.st_mode);
        details.Data.Size = details.Data.IsFolder ? 0 : std::uint64_t(st.st_size);
        details.Data.Modified = kernel::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    return details;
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
    return QStringLiteral("::") + QString::fromLatin1(CLSID_RecycleBin.ToString()) + '\\' + entry.TrashName;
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

QString ColumnText(const TTrashDetails &d, UINT column)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    switch (column) {
    case 0:
        return OriginalName(d.Entry);
    case 1:
        return OriginalPlace(d.Entry);
    case 2:
        return d.Entry.Deleted.isValid() ? german.toString(d.Entry.Deleted, QStringLiteral("dd.MM.yyyy HH:mm"))
                                         : QString();
    case 3:
        return d.Data.IsFolder
                   ? QString()
                   : german.toString(static_cast<qulonglong>((d.Data.Size + 1023) / 1024)) + QStringLiteral(" KB");
    case 4:
        return FileTypeName(OriginalName(d.Entry), d.Data.IsFolder);
    default:
        return QString();
    }
}

template<typename T>
int Order(const T &x, const T &y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace

QString TrashFolder()
{
    return SpecialFolderLinuxPath(CSIDL_LOCAL_APPDATA).value_or(QString()) + QStringLiteral("/Trash");
}

void ParseTrashInfo(const QByteArray &info, const QString &trashFolder, TTrashEntry &entry)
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
            // A relative path names a place below the folder holding the Trash; one
            // that climbs out of it names no place this Trash can have taken from.
            if (!QDir::isAbsolutePath(path) && path.split('/').contains(QStringLiteral("..")))
                continue;
            // A relative path counts from the folder that holds the Trash.
            entry.OriginalPath = QDir::cleanPath(
                QDir::isAbsolutePath(path) ? path : trashFolder + QStringLiteral("/../") + path);
        } else if (line.startsWith("DeletionDate=")) {
            entry.Deleted = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
        }
    }
}

std::optional<TTrashEntry> ReadTrashEntry(const QString &trashName)
{
    if (!IsEntryName(trashName))
        return std::nullopt;
    TTrashEntry entry;
    entry.TrashName = trashName;
    entry.LinuxFile = TrashFolder() + QStringLiteral("/files/") + trashName;
    struct stat st;
    if (lstat(Bytes(entry.LinuxFile).constData(), &st) != 0)
        return std::nullopt;
    const QByteArray info = ReadSmall(TrashFolder() + QStringLiteral("/info/") + trashName
                                      + QStringLiteral(".trashinfo"));
    ParseTrashInfo(info, TrashFolder(), entry);
    return entry;
}

TRecycleBinFolder::TRecycleBinFolder(PCIDLIST_ABSOLUTE self) : TShellFolderBase(self, QString()) {}

HRESULT TRecycleBinFolder::EnumObjects(HWND, SHCONTF flags, IEnumIDList **enumerator)
{
    if (!enumerator)
        return E_POINTER;
    std::vector<std::vector<std::uint8_t>> items;
    // Deleted entries are never opened as folders: all of them are non-folders here.
    if (flags & SHCONTF_NONFOLDERS) {
        const QString files = TrashFolder() + QStringLiteral("/files");
        if (DIR *dir = opendir(Bytes(files).constData())) {
            while (const dirent *d = readdir(dir)) {
                const QString name = kernel::LinuxPathFromBytes(QByteArray(d->d_name));
                const std::optional<TTrashEntry> entry = ReadTrashEntry(name);
                if (!entry)
                    continue;
                if (OriginalName(*entry).startsWith('.') && !(flags & SHCONTF_INCLUDEHIDDEN))
                    continue;
                TFileItemData data;
                data.Name = name;
                struct stat st;
                if (lstat(Bytes(entry->LinuxFile).constData(), &st) == 0) {
                    data.IsFolder = S_ISDIR(st.st_mode);
                    data.Size = data.IsFolder ? 0 : std::uint64_t(st.st_size);
                    data.Modified = kernel::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
                }
                data.Attributes = data.IsFolder ? kernel::FILE_ATTRIBUTE_DIRECTORY : kernel::FILE_ATTRIBUTE_ARCHIVE;
                items.push_back(MakeFileItem(data));
            }
            closedir(dir);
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
    const std::optional<TTrashEntry> entry = ReadTrashEntry(item.Name);
    if (!entry)
        return item.Name;
    if (flags & SHGDN_FORPARSING)
        return (flags & SHGDN_INFOLDER) ? entry->TrashName : TrashParsingName(*entry);
    return OriginalName(*entry);
}

SFGAOF TRecycleBinFolder::ChildAttributes(const TShellItem &item, SFGAOF mask)
{
    if (item.Kind != TItemKind::FileSystem)
        return 0;
    const std::optional<TTrashDetails> d = DetailsOf(item);
    if (!d)
        return 0;
    SFGAOF attributes = SFGAO_CANMOVE | SFGAO_CANDELETE | SFGAO_HASPROPSHEET;
    if (!d->Data.IsFolder)
        attributes |= SFGAO_STREAM;
    if (OriginalName(d->Entry).startsWith('.'))
        attributes |= SFGAO_HIDDEN | SFGAO_GHOSTED;
    return attributes & mask;
}

int TRecycleBinFolder::CompareChildren(LPARAM column, const TShellItem &a, const TShellItem &b)
{
    const std::optional<TTrashDetails> x = DetailsOf(a), y = DetailsOf(b);
    if (!x || !y)
        return CompareItems(a, b);
    int order = 0;
    switch (column) {
    case 1:
        order = CompareNames(OriginalPlace(x->Entry), OriginalPlace(y->Entry));
        break;
    case 2:
        order = Order(x->Entry.Deleted, y->Entry.Deleted);
        break;
    case 3:
        order = Order(x->Data.Size, y->Data.Size);
        break;
    case 4:
        order = CompareNames(ColumnText(*x, 4), ColumnText(*y, 4));
        break;
    default:
        break;
    }
    if (order == 0)
        order = CompareNames(OriginalName(x->Entry), OriginalName(y->Entry));
    return order != 0 ? order : CompareNames(a.Name, b.Name);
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
    const std::optional<TTrashDetails> d = DetailsOf(*item);
    if (!d)
        return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    return SetStrRet(&details->str, ColumnText(*d, column));
}

}  // namespace shellns
