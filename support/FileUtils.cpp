/*
 * Builds and splits Windows paths, asks the shell for special folders, and walks folder trees to
 * count or delete files. ScanDirectory and DeleteTree look up the start folder first and pass its
 * volume id down; the recursive Scan and Delete compare each subfolder with it, so a walk stays on
 * one file system. Both list through ForEachEntry, in separate passes for folders and files, and
 * carry base unchanged while dir grows by one name per level. Results are added to counters passed
 * by reference, which CountFiles and DeleteDirectory start at zero.
 */
#include "FileUtils.h"

#include "platform/kernel/Files.h"
#include "platform/shell/ShlObj.h"

namespace {

using kernel::WIN32_FIND_DATAW;

enum class TEntryKind { Folders, Files };

bool IsFolder(const WIN32_FIND_DATAW &entry)
{
    return entry.dwFileAttributes & kernel::FILE_ATTRIBUTE_DIRECTORY;
}

bool IsLink(const WIN32_FIND_DATAW &entry)
{
    return entry.dwFileAttributes & kernel::FILE_ATTRIBUTE_REPARSE_POINT;
}

// Calls visit for every entry of folder of that kind, "." and ".." left out. Hidden
// and system entries are included; a folder that cannot be listed has none.
template<typename F>
void ForEachEntry(const QString &folder, TEntryKind kind, F &&visit)
{
    WIN32_FIND_DATAW entry;
    kernel::HANDLE_FIND handle = kernel::FindFirstFileW(
        AddLongPathPrefix(AddPathDelimiter(folder) + QStringLiteral("*.*")), entry);
    if (handle == kernel::INVALID_HANDLE_VALUE)
        return;
    // FindFirstFileW has already filled entry, so the visit comes before the first FindNextFileW.
    // The handle stays open while visit runs: a recursive walk holds one open search per level.
    do {
        if (IsRegularEntry(entry.cFileName) && IsFolder(entry) == (kind == TEntryKind::Folders))
            visit(entry);
    } while (kernel::FindNextFileW(handle, entry));
    kernel::FindClose(handle);
}

// The folder itself (a link's target data, with the reparse bit); false when it is
// no existing folder.
bool FolderData(const QString &folder, WIN32_FIND_DATAW &data)
{
    return kernel::GetFileData(AddLongPathPrefix(folder), data) && IsFolder(data);
}

void Scan(const QString &base, const QString &dir, bool recursive, std::uint64_t volume, std::int64_t &size, int &count)
{
    const QString folder = AddPathDelimiter(AddPathDelimiter(base) + dir);
    if (recursive) {
        ForEachEntry(folder, TEntryKind::Folders, [&](const WIN32_FIND_DATAW &entry) {
            if (!IsLink(entry) && entry.VolumeId == volume)
                Scan(base, AddPathDelimiter(dir) + entry.cFileName, recursive, volume, size, count);
        });
    }
    ForEachEntry(folder, TEntryKind::Files, [&](const WIN32_FIND_DATAW &entry) {
        ++count;
        size += std::int64_t(entry.nFileSize);
    });
}

// Removes a link to a folder; what it points to stays.
void RemoveLink(const QString &link, int &dirCount, int &errCount)
{
    if (kernel::RemoveDirectoryW(link))
        ++dirCount;
    else
        ++errCount;
}

// Subfolders go first because Windows removes only empty folders. allDeleted covers this level's
// own files, so after a failure further down the removal is still tried and fails as well: one
// undeletable file in base\a gives errCount 2, one for the file, none for a, one for base.
void Delete(const QString &base, const QString &dir, std::uint64_t volume, int &dirCount, int &fileCount, int &errCount)
{
    const QString folder = dir.isEmpty() ? base : AddPathDelimiter(base) + dir;
    ForEachEntry(folder, TEntryKind::Folders, [&](const WIN32_FIND_DATAW &entry) {
        const QString sub = AddPathDelimiter(dir) + entry.cFileName;
        if (IsLink(entry))
            RemoveLink(AddPathDelimiter(base) + sub, dirCount, errCount);
        else if (entry.VolumeId != volume)
            ++errCount;  // a mount point: the other file system is not ours to empty
        else
            Delete(base, sub, volume, dirCount, fileCount, errCount);
    });
    bool allDeleted = true;
    ForEachEntry(folder, TEntryKind::Files, [&](const WIN32_FIND_DATAW &entry) {
        const QString file = AddPathDelimiter(folder) + entry.cFileName;
        // DeleteFileW refuses read-only files. This replaces the whole attribute set, so a file
        // that still cannot be deleted stays behind with the archive attribute alone.
        kernel::SetFileAttributesW(file, kernel::FILE_ATTRIBUTE_ARCHIVE);
        if (kernel::DeleteFileW(file)) {
            ++fileCount;
        } else {
            ++errCount;
            allDeleted = false;
        }
    });
    if (!allDeleted)
        return;
    kernel::SetFileAttributesW(folder, 0);
    if (kernel::RemoveDirectoryW(folder))
        ++dirCount;
    else
        ++errCount;
}

}  // namespace

QString GetSpecialFolderPath(int csidl)
{
    // The item list is allocated by the shell and goes back through this allocator, which is
    // therefore fetched before there is anything to free.
    ComPtr<IMalloc> malloc;
    if (FAILED(SHGetMalloc(malloc.Put())))
        return {};
    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list)
        return {};
    QString path;
    if (!SHGetPathFromIDListW(list, path))
        path.clear();
    malloc->Free(list);
    return path;
}

QString StripExtension(const QString &name)
{
    // A leading dot counts too: ".cfg" gives an empty name.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (name[i] == '.')
            return name.left(i);
        if (name[i] == '\\')
            break;
    }
    return name;
}

QString ComposeFileName(const QString &path, const QString &name, const QString &ext)
{
    // "txt" and ".txt" are both accepted: path "C:\t" and name "a" give "C:\t\a.txt" either way.
    const QString bareExt = ext.startsWith('.') ? ext.mid(1) : ext;
    QString file = name;
    if (!name.contains('.') && !bareExt.isEmpty())
        file += '.' + bareExt;
    const bool absolute = name.contains(':') || name.startsWith('\\');
    if (absolute || path.isEmpty())
        return file;
    return path.endsWith('\\') ? path + file : path + '\\' + file;
}

QString AddPathDelimiter(const QString &path)
{
    if (path.isEmpty() || path.endsWith('\\'))
        return path;
    return path + '\\';
}

QString AddLongPathPrefix(const QString &path)
{
    // This test must come first: a prefixed path also starts with two backslashes and would
    // otherwise be taken for a UNC path. For "\\srv\x", mid(2) drops those two, giving
    // "\\?\UNC\srv\x".
    if (path.startsWith(QLatin1String("\\\\?\\")))
        return path;
    if (path.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("\\\\?\\UNC\\") + path.mid(2);
    if (path.isEmpty() || (path.size() > 1 && path[1] == ':'))
        return QStringLiteral("\\\\?\\") + path;
    return path;
}

bool IsRegularEntry(const QString &name, const QString &chars)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // The empty test guards name[0]; with the default empty chars, nothing more is excluded.
    return name.isEmpty() || !chars.contains(name[0]);
}

void ScanDirectory(const QString &base, const QString &dir, bool recursive, std::int64_t &size, int &count)
{
    WIN32_FIND_DATAW self;
    // A start folder that is itself a link is walked, unlike linked subfolders; the volume id is
    // then that of its target.
    if (FolderData(AddPathDelimiter(base) + dir, self))
        Scan(base, dir, recursive, self.VolumeId, size, count);
}

int CountFiles(const QString &dir, bool recursive)
{
    std::int64_t size = 0;
    int count = 0;
    ScanDirectory(dir, QString(), recursive, size, count);
    return count;
}

void DeleteTree(const QString &base, const QString &dir, int &dirCount, int &fileCount, int &errCount)
{
    const QString folder = dir.isEmpty() ? base : AddPathDelimiter(base) + dir;
    WIN32_FIND_DATAW self;
    if (!FolderData(folder, self))
        return;
    // Tested before any listing, since Delete would list through the link and empty its target.
    if (IsLink(self))
        RemoveLink(folder, dirCount, errCount);
    else
        Delete(base, dir, self.VolumeId, dirCount, fileCount, errCount);
}

bool DeleteDirectory(const QString &dir)
{
    int dirCount = 0;
    int fileCount = 0;
    int errCount = 0;
    DeleteTree(dir, QString(), dirCount, fileCount, errCount);
    return errCount == 0;
}
