/*
 * Replaces the content of a file so that its name leads to either the old or the new content.
 * ReplaceFileContents resolves links, checks the target and clears out old temporaries, then has
 * ReplaceByNewFile fill a locked temporary in the same folder, sync it and rename it over the
 * target. Where a new file would break hard links or change the owner, WriteInPlace overwrites the
 * existing one instead. Errors travel as errno values, with 0 for success; only the two test
 * settings are shared, and they are atomic.
 */
#include "FileWrite.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kernel {

namespace {

constexpr char TemporaryPrefix[] = ".~veltrane-";
constexpr char TemporarySuffix[] = ".tmp";
constexpr int TemporaryRandomChars = 8;

std::atomic<int> StaleAge{StaleTemporaryAgeSeconds};
std::atomic<TRenameFn> RenameFn{&::rename};

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x". The temporary must be in this
// folder because rename cannot cross file systems.
QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// The file a write to path reaches: symbolic links followed to their end, also to a
// name that does not exist yet.
int FollowLinks(QByteArray path, QByteArray &out)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        // A failing lstat also ends the walk with success; the caller's own lstat then tells a new
        // name from a real error.
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            out = path;
            return 0;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        // readlink cuts a long target silently, so a completely filled buffer counts as too long.
        if (n <= 0 || n == ssize_t(sizeof target))
            return n < 0 ? errno : ENAMETOOLONG;
        const QByteArray next(target, n);
        // A relative target starts from the link's own folder: /a/link pointing to ../b becomes
        // /a/../b.
        path = next.startsWith('/') ? next : FolderOf(path) + '/' + next;
    }
    return ELOOP;
}

// Offsets are explicit, so the descriptor's file position plays no part. A short write continues
// where it stopped, and a write of 0 bytes becomes ENOSPC, which keeps the loop from spinning.
int WriteAllAt(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

// In place: every hard link sees the new content, and owner and mode stay as they are.
int WriteInPlace(const QByteArray &path, const QByteArray &bytes)
{
    // Without O_TRUNC, opening leaves the content alone until the type check below has passed.
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    struct stat info {};
    int error = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EACCES;
    if (!error)
        error = WriteAllAt(fd, bytes);
    // Cuts off what remains of a longer old file: 4 new bytes over 10 old ones leave 6 to remove.
    if (!error && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    return error;
}

// Each random byte picks one of 36 characters, so 37 gives 37 % 36 = 1, a "b". The weaker seed
// used when getrandom fails is enough because both users of the name refuse one that exists and
// try again.
QByteArray RandomTemporaryName()
{
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[TemporaryRandomChars] = {};
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        const auto seed = std::uint64_t(::clock()) ^ std::uint64_t(::time(nullptr)) ^ std::uint64_t(::getpid());
        for (int i = 0; i < TemporaryRandomChars; ++i)
            random[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    QByteArray name(TemporaryPrefix);
    for (unsigned char byte : random)
        name += Alphabet[byte % (sizeof Alphabet - 1)];
    return name + TemporarySuffix;
}

// Removes temporary files of interrupted saves: old enough, and not locked by a save
// that is still running (each save holds a lock on its file until it is renamed).
void RemoveStaleTemporaries(const QByteArray &folder)
{
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    // On success the DIR owns dirFd and closedir closes it; only a failed fdopendir leaves it to
    // be closed here.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!IsTemporarySaveName(name))
            continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || now - info.st_mtime < StaleAge.load())
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // flock belongs to the open file, not the process, so this also fails for a save running
        // in another thread of this process.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A file for the new content in folder, locked; unnamed (tempName empty) where the
// file system allows it. -1 with errno on failure.
int CreateTemporary(const QByteArray &folder, bool unnamed, QByteArray &tempName)
{
    tempName.clear();
    if (unnamed) {
        // An unnamed file vanishes with its last descriptor, so an interrupted save leaves nothing
        // behind. Mode 0666 is narrowed by the umask, which gives a new file its usual
        // permissions.
        const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return fd;
        }
        // These errors can mean that O_TMPFILE is not supported here, so a named file is tried;
        // others, such as EACCES, are final.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = folder + '/' + RandomTemporaryName();
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            tempName = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Gives the unnamed file behind fd a temporary name in folder.
int LinkUnnamed(int fd, const QByteArray &folder, QByteArray &tempName)
{
    // Linking through /proc with AT_SYMLINK_FOLLOW reaches the open file itself. linkat never
    // overwrites an existing name, which is why a temporary name and a rename are needed to
    // replace the target.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = folder + '/' + RandomTemporaryName();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            tempName = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// One attempt at replacing by a new file; `retry` set when an unnamed file could not
// be given a name and a named temporary file should be tried.
int ReplaceByNewFile(const QByteArray &path, const QByteArray &bytes, const struct stat *old, bool unnamed,
                     bool &inPlace, bool &retry)
{
    const QByteArray folder = FolderOf(path);
    QByteArray tempName;
    const int fd = CreateTemporary(folder, unnamed, tempName);
    if (fd < 0)
        return errno;
    // The error is passed by value, so close and unlink cannot disturb it by changing errno.
    const auto discard = [&](int error) {
        ::close(fd);
        if (!tempName.isEmpty())
            ::unlink(tempName.constData());
        return error;
    };
    if (old) {
        struct stat mine {};
        ::fstat(fd, &mine);
        if ((mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
            inPlace = true;  // a new file would change the owner
            return discard(0);
        }
        // The mode comes after fchown, because a change of owner can clear the set-user-ID and
        // set-group-ID bits.
        if (::fchmod(fd, old->st_mode & 07777) != 0)
            return discard(errno);
    }
    if (const int error = WriteAllAt(fd, bytes))
        return discard(error);
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on a file with incomplete content.
    if (::fsync(fd) != 0)
        return discard(errno);
    if (tempName.isEmpty()) {
        if (const int error = LinkUnnamed(fd, folder, tempName)) {
            retry = unnamed;
            return discard(error);
        }
    }
    // rename swaps the name in one step, so a reader opening path gets the whole old file or the
    // whole new one. If it fails, the old file is untouched.
    if (RenameFn.load()(tempName.constData(), path.constData()) != 0)
        return discard(errno);
    tempName.clear();  // it is the file now
    const int closed = ::close(fd) != 0 ? errno : 0;
    // Make the rename itself durable.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return closed;
}

}  // namespace

// The length is 11 + 8 + 4 = 23 bytes. RemoveStaleTemporaries deletes by this test, so it must
// stay in step with RandomTemporaryName.
bool IsTemporarySaveName(const QByteArray &name)
{
    return name.size() == qsizetype(sizeof TemporaryPrefix - 1 + TemporaryRandomChars + sizeof TemporarySuffix - 1)
           && name.startsWith(TemporaryPrefix) && name.endsWith(TemporarySuffix);
}

// A negative value restores the default; with 0 even a file written this second is old enough, and
// only its lock protects it.
void SetStaleTemporaryAgeForTesting(int seconds)
{
    StaleAge = seconds < 0 ? StaleTemporaryAgeSeconds : seconds;
}

// A null function restores the system's rename.
void SetReplaceRenameForTesting(TRenameFn rename)
{
    RenameFn = rename ? rename : &::rename;
}

int ReplaceFileContents(const QByteArray &linuxPath, const QByteArray &bytes)
{
    QByteArray path;
    if (const int error = FollowLinks(linuxPath, path))
        return error;
    struct stat old {};
    const bool exists = ::lstat(path.constData(), &old) == 0;
    // Only ENOENT means that a new file is to be made.
    if (!exists && errno != ENOENT)
        return errno;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return EISDIR;
        if (!S_ISREG(old.st_mode))
            return EACCES;  // a FIFO or device: never opened, never replaced
        // rename needs write permission on the folder, not the file, so a read-only file has to be
        // refused here. The mode bit is tested as well because access succeeds for root regardless
        // of it.
        if (!(old.st_mode & S_IWUSR) || ::access(path.constData(), W_OK) != 0)
            return EACCES;  // read-only
    }
    // Without a slash lastIndexOf gives -1, and "a.txt" still counts 5 - (-1) - 1 = 5 bytes.
    if (path.size() - path.lastIndexOf('/') - 1 > NAME_MAX)
        return ENAMETOOLONG;
    RemoveStaleTemporaries(FolderOf(path));
    // A rename would move only this name to the new file and leave the other links with the old
    // content.
    if (exists && old.st_nlink > 1)
        return WriteInPlace(path, bytes);
    bool inPlace = false, retry = false;
    int error = ReplaceByNewFile(path, bytes, exists ? &old : nullptr, true, inPlace, retry);
    if (retry)
        error = ReplaceByNewFile(path, bytes, exists ? &old : nullptr, false, inPlace, retry);
    // Tested after both attempts, since either can find that the owner cannot be kept; their error
    // is then 0 and nothing has been replaced yet.
    if (inPlace)
        return WriteInPlace(path, bytes);
    return error;
}

}  // namespace kernel
