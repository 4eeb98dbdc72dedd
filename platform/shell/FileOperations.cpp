// Copying, moving, linking and trashing items. The Linux side works on paths as
// bytes and never follows a symbolic link it meets: a link is copied, moved or
// deleted as the link itself.
#include "FileOperations.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "FolderShared.h"
#include "Gio.h"
#include "IShellFolderImpl.h"
#include "ShellLink.h"
#include "platform/kernel/Paths.h"

namespace shellns {

namespace {

// The array is a temporary at most call sites, so a pointer from constData() holds only until the
// end of that full expression.
QByteArray Bytes(const QString &linuxPath)
{
    return kernel::LinuxPathToBytes(linuxPath);
}

// The reason of a system error in the words a German desktop uses.
QString Reason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Auf dem Datenträger ist nicht genügend Speicherplatz verfügbar.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOENT:
        return QStringLiteral("Das System kann die angegebene Datei nicht finden.");
    case EEXIST:
        return QStringLiteral("Ein Element mit diesem Namen ist bereits vorhanden.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang.");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Builds a result with an empty Created; callers that already made something must carry their list
// over.
TFileResult Failure(HRESULT code, const QString &message)
{
    TFileResult result;
    result.Code = code;
    result.Message = message;
    return result;
}

// Meant for a real errno value: 0 would come out as E_FAIL as well. Errors without a code of their
// own, such as a full disk, are told apart by the message from Reason.
HRESULT CodeOf(int error)
{
    switch (error) {
    case ENOENT:
        return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS:
        return E_ACCESSDENIED;
    default:
        return E_FAIL;
    }
}

// The Windows form of a Linux path for messages (the Linux path when no drive covers it).
QString Shown(const QString &linuxPath)
{
    return kernel::LinuxToWindows(linuxPath).value_or(linuxPath);
}

// "C:\a\" gives "a". The length test keeps the backslash of "C:\", which then gives an empty name,
// and callers take that as a sign of a drive root.
QString LastComponent(const QString &windowsPath)
{
    QString path = windowsPath;
    while (path.endsWith('\\') && path.size() > 3)
        path.chop(1);
    return path.section('\\', -1);
}

QString ParentOf(const QString &windowsPath)
{
    const qsizetype slash = windowsPath.lastIndexOf('\\');
    if (slash < 0)
        return QString();
    // "C:\a" has the parent "C:\"; "C:\a\b" has "C:\a".
    return slash == 2 && windowsPath.size() > 1 && windowsPath[1] == ':' ? windowsPath.left(3)
                                                                         : windowsPath.left(slash);
}

// A drive root already ends in a backslash: "C:\" and "a" give "C:\a", while "C:\a" and "b" give
// "C:\a\b".
QString JoinWindows(const QString &folder, const QString &name)
{
    return folder.endsWith('\\') ? folder + name : folder + '\\' + name;
}

// Looks at the entry itself, so a symbolic link whose target is missing still exists and its name
// counts as taken.
bool Exists(const QString &linuxPath)
{
    struct stat st;
    return lstat(Bytes(linuxPath).constData(), &st) == 0;
}

// A Windows name that is free in the folder (checked the way Windows would: ignoring case).
bool NameIsFree(const QString &folderPath, const QString &name)
{
    // A name that has no Linux path is reported as not free.
    const std::optional<QString> linux = kernel::WindowsToLinux(JoinWindows(folderPath, name));
    return linux && !Exists(*linux);
}

// renameat2 with RENAME_NOREPLACE, so a name taken meanwhile is never overwritten;
// plain rename where the file system cannot do that (the name was checked just before).
int RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    // The test and the rename are one step in the kernel, so nothing can take the name in between.
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call.
    // Other errors go back to the caller, above all EXDEV, on which MoveEntry switches to copying.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (Exists(kernel::LinuxPathFromBytes(to)))
        return EEXIST;
    return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Deletes a file, a link or a whole folder without following links. 0 or the first error.
int RemoveTree(const QByteArray &path)
{
    struct stat st;
    if (lstat(path.constData(), &st) != 0)
        return errno;
    // lstat reports a link to a folder as a link, so the link is unlinked and the folder behind it
    // keeps its contents.
    if (!S_ISDIR(st.st_mode))
        return unlink(path.constData()) == 0 ? 0 : errno;
    DIR *dir = opendir(path.constData());
    if (!dir)
        return errno;
    int error = 0;
    while (const dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // Depth first, since rmdir accepts only an empty folder. The first error stops the walk,
        // and what was deleted by then stays deleted.
        error = RemoveTree(path + '/' + entry->d_name);
        if (error)
            break;
    }
    closedir(dir);
    if (error)
        return error;
    return rmdir(path.constData()) == 0 ? 0 : errno;
}

// Copies one entry (and, for a folder, what it holds) to `to`, which must not exist.
class TTreeCopier {
public:
    // Empty on success; else the failing Linux path and its error.
    bool Copy(const QByteArray &from, const QByteArray &to)
    {
        // lstat rather than stat, so a link is seen as one and goes to CopyLink instead of being
        // followed.
        struct stat st;
        if (lstat(from.constData(), &st) != 0)
            return Fail(from, errno);
        if (S_ISLNK(st.st_mode))
            return CopyLink(from, to);
        if (S_ISDIR(st.st_mode))
            return CopyFolder(from, to, st);
        if (S_ISREG(st.st_mode))
            return CopyFile(from, to, st);
        // Devices, sockets and pipes hold nothing a copy could carry.
        return Fail(from, ENOTSUP);
    }

    // Meaningful only after Copy returned false; names the innermost entry that failed, on the
    // source or the target side.
    QByteArray FailedPath;
    int Error = 0;

private:
    // Always returns false, so a failing step can record its error and leave in one statement.
    bool Fail(const QByteArray &path, int error)
    {
        FailedPath = path;
        Error = error;
        return false;
    }

    bool CopyLink(const QByteArray &from, const QByteArray &to)
    {
        QByteArray target(PATH_MAX, '\0');
        // readlink writes no terminator and returns the length, so the buffer is cut to it before
        // use as a string.
        const ssize_t size = readlink(from.constData(), target.data(), target.size());
        if (size < 0)
            return Fail(from, errno);
        target.truncate(size);
        // The target text is taken over unchanged, so a relative link is resolved from its new
        // folder. symlink fails if the name exists and overwrites nothing.
        if (symlink(target.constData(), to.constData()) != 0)
            return Fail(to, errno);
        return true;
    }

    bool CopyFolder(const QByteArray &from, const QByteArray &to, const struct stat &st)
    {
        // Opened before the target is made, so an unreadable source folder leaves no empty copy
        // behind.
        DIR *dir = opendir(from.constData());
        if (!dir)
            return Fail(from, errno);
        // Writable for us while it fills; its own mode comes at the end.
        if (mkdir(to.constData(), 0700) != 0) {
            // Saved at once, because closedir may change errno.
            const int error = errno;
            closedir(dir);
            return Fail(to, error);
        }
        bool ok = true;
        while (const dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // The nested call has already recorded path and error, so only the loop needs to end.
            // Entries copied so far remain.
            if (!Copy(from + '/' + entry->d_name, to + '/' + entry->d_name)) {
                ok = false;
                break;
            }
        }
        closedir(dir);
        // The owner's rights are always added, so the copy can still be opened and deleted: 0555
        // becomes 0755.
        chmod(to.constData(), (st.st_mode & 07777) | S_IRWXU);
        // Set after the contents, because each entry created in the folder would renew its
        // modification time.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
        return ok;
    }

    bool CopyFile(const QByteArray &from, const QByteArray &to, const struct stat &st)
    {
        // O_NOFOLLOW makes the open fail if the file was replaced by a link since lstat looked at
        // it.
        const int in = open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0)
            return Fail(from, errno);
        // O_EXCL refuses an existing name instead of overwriting it. Until the contents are
        // complete, only the owner can read the file.
        const int out = open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            const int error = errno;
            close(in);
            return Fail(to, error);
        }
        char buffer[64 * 1024];
        int error = 0;
        // Errors are blamed on the target unless reading fails, which switches this to the source.
        QByteArray failed = to;
        for (;;) {
            const ssize_t got = read(in, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                failed = from;
                break;
            }
            if (got == 0)
                break;
            // write may take less than it was given. If 40960 of 65536 bytes are written, the next
            // round starts at 40960 with the remaining 24576.
            for (ssize_t done = 0; done < got && !error;) {
                const ssize_t put = write(out, buffer + done, size_t(got - done));
                // An interrupted write changes neither error nor done, so the loop repeats it.
                if (put < 0 && errno != EINTR)
                    error = errno;
                else if (put > 0)
                    done += put;
            }
            if (error)
                break;
        }
        if (!error) {
            // Mode and times come after the last write, which would otherwise renew the
            // modification time.
            fchmod(out, st.st_mode & 07777);
            const timespec times[2] = {st.st_atim, st.st_mtim};
            futimens(out, times);
        }
        // Some file systems report a write error only on closing, so this can still turn the copy
        // into a failure. An earlier error is kept, being nearer the cause.
        if (close(out) != 0 && !error)
            error = errno;
        close(in);
        if (error) {
            // A file copied in part is no copy: it goes, what was copied before stays.
            unlink(to.constData());
            return Fail(failed, error);
        }
        return true;
    }
};

// Tells whether candidate is folder itself or lies inside it. Both go through realpath first, so
// links and differing spellings do not hide the relation; if either cannot be resolved, the answer
// is no.
bool IsSameOrBelow(const QByteArray &folder, const QByteArray &candidate)
{
    char *a = realpath(folder.constData(), nullptr);
    char *b = realpath(candidate.constData(), nullptr);
    bool below = false;
    if (a && b) {
        const QByteArray top(a), inner(b);
        // The slash keeps a mere common prefix from matching: "/a/bc" is not below "/a/b". The
        // root already ends in one.
        below = inner == top || inner.startsWith(top.endsWith('/') ? top : top + '/');
    }
    std::free(a);
    std::free(b);
    return below;
}

// Device and inode together identify an entry, so two paths to the same folder compare equal even
// through a link.
bool SameEntry(const QByteArray &a, const QByteArray &b)
{
    struct stat x, y;
    return stat(a.constData(), &x) == 0 && stat(b.constData(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Works on the text alone: "/a/b" gives "/a" and "/a" gives "/". A link in the last component is
// not resolved.
QString LinuxParent(const QString &linuxPath)
{
    return QDir::cleanPath(linuxPath + QStringLiteral("/.."));
}

// Moves an entry to `to` (free): a rename, or across file systems a whole copy
// followed by deleting the source.
TFileResult MoveEntry(const QString &from, const QString &to, const QString &shownName)
{
    const int error = RenameNoReplace(Bytes(from), Bytes(to));
    if (error == 0)
        return {};
    // Only a move across file systems is worth copying for; other errors are reported as they are.
    if (error != EXDEV)
        return Failure(CodeOf(error),
                       QStringLiteral("„%1“ konnte nicht verschoben werden: %2").arg(shownName, Reason(error)));
    TTreeCopier copier;
    if (!copier.Copy(Bytes(from), Bytes(to))) {
        return Failure(CodeOf(copier.Error),
                       QStringLiteral("„%1“ konnte nicht verschoben werden: %2 (%3). Die Quelle ist unverändert.")
                           .arg(shownName, Reason(copier.Error), Shown(kernel::LinuxPathFromBytes(copier.FailedPath))));
    }
    // Reached only once the copy is complete, so the source is not deleted while anything is still
    // missing at the target.
    if (const int removeError = RemoveTree(Bytes(from))) {
        return Failure(CodeOf(removeError),
                       QStringLiteral("„%1“ wurde kopiert, konnte am alten Ort aber nicht gelöscht werden: %2")
                           .arg(shownName, Reason(removeError)));
    }
    return {};
}

}  // namespace

// Returns the name itself if it is free, else the first free numbered variant. The folder must
// have a Linux path, otherwise no candidate counts as free and the search does not end; CopyItems
// checks that first.
QString CopyNameIn(const QString &folderPath, const QString &name, bool isFolder)
{
    if (NameIsFree(folderPath, name))
        return name;
    QString stem = name, extension;
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at the start marks a hidden file, not an extension, and a folder's dots belong to its
    // name. "a.tar.gz" splits into "a.tar" and ".gz".
    if (!isFolder && dot > 0) {
        stem = name.left(dot);
        extension = name.mid(dot);
    }
    for (int n = 1;; ++n) {
        // For a taken "a.txt" the candidates are "a - Kopie.txt", then "a - Kopie (2).txt", "a -
        // Kopie (3).txt" and so on.
        const QString candidate = n == 1 ? QStringLiteral("%1 - Kopie%2").arg(stem, extension)
                                         : QStringLiteral("%1 - Kopie (%2)%3").arg(stem).arg(n).arg(extension);
        if (NameIsFree(folderPath, candidate))
            return candidate;
    }
}

// Handles the sources in order and stops at the first failure. Created then still lists what
// earlier sources produced, which stays in place.
TFileResult CopyItems(const QStringList &sources, const QString &folderPath, bool move)
{
    TFileResult result;
    const std::optional<QString> folder = kernel::WindowsToLinux(folderPath);
    struct stat st;
    // stat follows links, so a link to a folder is a valid target.
    if (!folder || stat(Bytes(*folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Failure(HResultFromWin32(ERROR_FILE_NOT_FOUND),
                       QStringLiteral("Der Zielordner „%1“ ist nicht vorhanden.").arg(folderPath));
    for (const QString &source : sources) {
        const QString name = LastComponent(source);
        const std::optional<QString> from = kernel::WindowsToLinux(source);
        struct stat sourceStat;
        // lstat lets a link without a target be copied as a link. The empty name rejects a drive
        // root as a source.
        if (!from || name.isEmpty() || lstat(Bytes(*from).constData(), &sourceStat) != 0) {
            result.Code = HResultFromWin32(ERROR_FILE_NOT_FOUND);
            result.Message = QStringLiteral("„%1“ ist nicht vorhanden.").arg(source);
            return result;
        }
        const bool isFolder = S_ISDIR(sourceStat.st_mode);
        // Copying a folder into itself would keep finding the entries it has just made. A link to
        // a folder is no folder here, so it passes.
        if (isFolder && IsSameOrBelow(Bytes(*from), Bytes(*folder))) {
            result.Code = E_INVALIDARG;
            result.Message = QStringLiteral("„%1“ kann nicht kopiert werden: Der Zielordner ist ein Unterordner "
                                            "des Quellordners.")
                                 .arg(name);
            return result;
        }
        // Moving an item into the folder it is in changes nothing; without this it would find its
        // own name taken and be renamed to a copy. It does not enter Created.
        if (move && SameEntry(Bytes(LinuxParent(*from)), Bytes(*folder)))
            continue;  // already there
        // Looked up on disk for each source, so of two sources named "a.txt" the second finds the
        // first already there and becomes "a - Kopie.txt".
        const QString targetName = CopyNameIn(folderPath, name, isFolder);
        const QString targetWindows = JoinWindows(folderPath, targetName);
        const std::optional<QString> to = kernel::WindowsToLinux(targetWindows);
        if (!to) {
            result.Code = E_INVALIDARG;
            result.Message = QStringLiteral("„%1“ kann nicht nach „%2“ kopiert werden.").arg(name, folderPath);
            return result;
        }
        if (move) {
            TFileResult moved = MoveEntry(*from, *to, name);
            if (!moved.Ok()) {
                // MoveEntry returns a fresh result, so the items moved before are added to it.
                moved.Created = result.Created;
                return moved;
            }
        } else {
            TTreeCopier copier;
            if (!copier.Copy(Bytes(*from), Bytes(*to))) {
                result.Code = CodeOf(copier.Error);
                result.Message = QStringLiteral("„%1“ konnte nicht vollständig kopiert werden: %2 (%3). Was schon "
                                                "kopiert war, bleibt in „%4“; die Quelle ist unverändert.")
                                     .arg(name, Reason(copier.Error),
                                          Shown(kernel::LinuxPathFromBytes(copier.FailedPath)), folderPath);
                // A folder copied in part stays and is listed, so the caller learns of it; a
                // single file copied in part has been removed.
                if (Exists(*to))
                    result.Created << targetWindows;
                return result;
            }
        }
        result.Created << targetWindows;
    }
    return result;
}

TFileResult CreateLinkBeside(const QString &itemPath)
{
    const QString folder = ParentOf(itemPath);
    const QString name = LastComponent(itemPath);
    // Refuses drives, which have no folder beside them: "C:\" yields an empty name and "C:" an
    // empty folder.
    if (folder.isEmpty() || name.isEmpty() || name.endsWith(':'))
        return Failure(E_INVALIDARG,
                       QStringLiteral("Für „%1“ kann hier keine Verknüpfung erstellt werden.").arg(itemPath));
    const QString base = name + QStringLiteral(" - Verknüpfung");
    QString linkName = base + QStringLiteral(".lnk");
    // Starts at 2 because the name without a number counts as the first.
    for (int n = 2; !NameIsFree(folder, linkName); ++n)
        linkName = QStringLiteral("%1 (%2).lnk").arg(base).arg(n);
    const QString linkPath = JoinWindows(folder, linkName);

    // Attach takes over the reference that creation returned, without adding another.
    ComPtr<IUnknown> object = ComPtr<IUnknown>::Attach(CreateShellLinkObject());
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    // From here on each step runs only if the previous ones succeeded, so hr holds the first
    // failure.
    HRESULT hr = object->QueryInterface(IID_IShellLinkW, link.PutVoid());
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(IID_IPersistFile, file.PutVoid());
    if (SUCCEEDED(hr))
        hr = link->SetPath(itemPath);
    // A shortcut to a file starts its program in the file's folder, as Explorer's do.
    const std::optional<QString> linux = kernel::WindowsToLinux(itemPath);
    struct stat st;
    // stat follows links, so a link to a folder gets no working directory either.
    if (SUCCEEDED(hr) && linux && stat(Bytes(*linux).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        hr = link->SetWorkingDirectory(folder);
    // FALSE saves a copy without making linkPath the object's current file.
    if (SUCCEEDED(hr))
        hr = file->Save(linkPath, FALSE);
    if (FAILED(hr))
        return Failure(hr, QStringLiteral("Die Verknüpfung „%1“ konnte nicht erstellt werden.").arg(linkPath));
    TFileResult result;
    result.Created << linkPath;
    return result;
}

TFileResult MoveToTrash(const QString &itemPath)
{
    const std::optional<QString> linux = kernel::WindowsToLinux(itemPath);
    if (!linux || !Exists(*linux))
        return Failure(HResultFromWin32(ERROR_FILE_NOT_FOUND),
                       QStringLiteral("„%1“ ist nicht vorhanden.").arg(itemPath));
    // GIO is reached through a table of functions, which is null when the library is not
    // available.
    const TGioFunctions *gio = Gio();
    if (!gio)
        return Failure(E_UNEXPECTED, QStringLiteral("„%1“ kann nicht in den Papierkorb verschoben werden: Der "
                                                    "Papierkorb ist nicht erreichbar. %2")
                                         .arg(itemPath, GioLibrary().Error()));
    // GLib takes the data folder once per process; a Trash elsewhere than the one our
    // Recycle Bin shows would hide the item from the user.
    const QString dataHome = QDir::cleanPath(QString::fromUtf8(g_get_user_data_dir()));
    // Both sides are cleaned first, so a trailing slash makes no difference: with the Trash at
    // "/d/Trash", "/d" and "/d/" both match.
    if (dataHome != QDir::cleanPath(LinuxParent(TrashFolder())))
        return Failure(E_UNEXPECTED, QStringLiteral("„%1“ kann nicht in den Papierkorb verschoben werden: Der "
                                                    "Papierkorb ist nicht erreichbar.")
                                         .arg(itemPath));
    TGObjectPtr<GFile> file(gio->g_file_new_for_path(Bytes(*linux).constData()));
    GError *raw = nullptr;
    if (!gio->g_file_trash(file.get(), nullptr, &raw)) {
        // On failure GLib hands over an error that the caller must free; the pointer takes care of
        // it on every way out.
        const TGErrorPtr error(raw);
        // GLib error codes are unique only within a domain, so the domain is compared before the
        // code.
        const HRESULT code = error->domain == gio->g_io_error_quark() && error->code == G_IO_ERROR_PERMISSION_DENIED
                                 ? E_ACCESSDENIED
                                 : E_FAIL;
        return Failure(code, QStringLiteral("„%1“ kann nicht in den Papierkorb verschoben werden: %2")
                                 .arg(itemPath, QString::fromUtf8(error->message)));
    }
    return {};
}

namespace {

// Why the Recycle Bin's item `itemName` has no entry: its Trash is gone (the file
// system was unmounted) or the entry is.
TFileResult NotInTrash(const QString &itemName)
{
    // An item is named either by its plain name or as "trash folder/name". Without a slash, mid(0)
    // keeps the whole name and only the second message is possible.
    const qsizetype slash = itemName.lastIndexOf('/');
    const QString name = itemName.mid(slash + 1);
    if (slash >= 0 && !TrashOfFolder(itemName.left(slash)))
        return Failure(HResultFromWin32(ERROR_PATH_NOT_FOUND),
                       QStringLiteral("„%1“ ist nicht erreichbar: Der Papierkorb „%2“ ist nicht mehr vorhanden. "
                                      "Ist der Datenträger noch eingebunden?")
                           .arg(name, Shown(itemName.left(slash))));
    return Failure(HResultFromWin32(ERROR_FILE_NOT_FOUND), QStringLiteral("„%1“ ist nicht im Papierkorb.").arg(name));
}

}  // namespace

TFileResult RestoreFromTrash(const QString &itemName)
{
    const std::optional<TTrashEntry> entry = ReadTrashEntry(itemName);
    if (!entry)
        return NotInTrash(itemName);
    const QString name = entry->OriginalPath.isEmpty() ? entry->TrashName : entry->OriginalPath.section('/', -1);
    // A relative path would be resolved against the process's working directory, so it is treated
    // as unknown.
    if (entry->OriginalPath.isEmpty() || !QDir::isAbsolutePath(entry->OriginalPath))
        return Failure(E_FAIL, QStringLiteral("„%1“ kann nicht wiederhergestellt werden: Der ursprüngliche Ort ist "
                                              "nicht bekannt.")
                                   .arg(name));
    // A taken place is an error here; unlike CopyItems, restoring does not choose another name.
    if (Exists(entry->OriginalPath))
        return Failure(HResultFromWin32(ERROR_ALREADY_EXISTS),
                       QStringLiteral("„%1“ kann nicht wiederhergestellt werden: In „%2“ ist bereits ein Element "
                                      "mit diesem Namen vorhanden.")
                           .arg(name, Shown(LinuxParent(entry->OriginalPath))));
    const QString parent = LinuxParent(entry->OriginalPath);
    // The original folder may have been deleted since. mkpath makes all missing levels and also
    // succeeds if they exist.
    if (!QDir().mkpath(parent))
        return Failure(E_ACCESSDENIED, QStringLiteral("„%1“ kann nicht wiederhergestellt werden: Der Ordner „%2“ "
                                                      "kann nicht erstellt werden.")
                                           .arg(name, Shown(parent)));
    TFileResult moved = MoveEntry(entry->LinuxFile, entry->OriginalPath, name);
    if (!moved.Ok())
        return moved;
    // Removed only after the move, so an item that could not be restored keeps the record of where
    // it came from.
    unlink(Bytes(entry->InfoFile).constData());
    // A place that no drive covers has no Windows path; the item is restored all the same, but
    // Created stays empty.
    if (const std::optional<QString> windows = kernel::LinuxToWindows(entry->OriginalPath))
        moved.Created << *windows;
    return moved;
}

TFileResult DeleteFromTrash(const QString &itemName)
{
    const std::optional<TTrashEntry> entry = ReadTrashEntry(itemName);
    if (!entry)
        return NotInTrash(itemName);
    // The item goes before its info file, so a failed deletion leaves the record of what remains
    // in the Trash.
    if (const int error = RemoveTree(Bytes(entry->LinuxFile)))
        return Failure(CodeOf(error),
                       QStringLiteral("„%1“ konnte nicht gelöscht werden: %2").arg(entry->TrashName, Reason(error)));
    unlink(Bytes(entry->InfoFile).constData());
    return {};
}

}  // namespace shellns
