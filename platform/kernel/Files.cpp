/*
 * Win32-style file calls on top of POSIX: callers pass Windows paths, and each call turns them
 * into Linux bytes, runs system calls and translates the errno into a Win32 code kept per thread.
 * Relative paths are completed from the current directory, which is shared by the whole process
 * and guarded by one lock. Listings start from a mask and yield a handle that owns the open
 * folder; next calls draw entries from it until the close call frees it. Every entry, listed or
 * asked for singly, gets its attributes, times and size through the same status step, so both ways
 * report alike.
 */
#include "Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Paths.h"
#include "PathCodec.h"

namespace kernel {

using namespace detail;

namespace {

// Written on failure and by SetLastError; successful calls leave the old code in place, so it
// means something only right after a call that reported failure.
thread_local std::uint32_t TLastError = 0;

constexpr std::int64_t KUnixEpochAsFileTime = 11644473600LL;  // seconds from 1601 to 1970

// The view borrows the array's storage, so the array must outlive it and stay unmodified
// meanwhile.
std::string_view View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// "/a/b" gives "/a". Both "/a" and a name without any slash give "/", so the result is never
// empty.
QByteArray ParentOf(const QByteArray &linux)
{
    const qsizetype slash = linux.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : linux.left(slash);
}

QByteArray NameOf(const QByteArray &linux)
{
    return linux.mid(linux.lastIndexOf('/') + 1);
}

// Follows links, so a link to a folder counts as one. A failing stat overwrites errno; a caller
// that still needs the earlier value must save it first.
bool IsDirectory(const QByteArray &linux)
{
    struct stat st;
    return stat(linux.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Win32 code for an errno of an operation on `linux`. A missing entry is
// ERROR_FILE_NOT_FOUND when its folder exists, ERROR_PATH_NOT_FOUND otherwise.
std::uint32_t ErrorFromErrno(int error, const QByteArray &linux)
{
    // ENOENT costs a second stat, on the parent. The error comes in by value, so that stat cannot
    // disturb it. With an empty path, as the listing code passes, the parent is "/".
    switch (error) {
    case ENOENT:
        return IsDirectory(ParentOf(linux)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EBUSY:
        return ERROR_BUSY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Returns false so that a failing function can record its code and leave in one statement.
bool Fail(std::uint32_t code)
{
    TLastError = code;
    return false;
}

bool FailErrno(int error, const QByteArray &linux)
{
    return Fail(ErrorFromErrno(error, linux));
}

// The parsed absolute form of a Windows path, relative ones taken from the current directory.
std::optional<TWindowsPath> Absolute(const QString &path)
{
    if (std::optional<TWindowsPath> parsed = ParseWindowsPath(path))
        return parsed;
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    QString s = path;
    s.replace('/', '\\');
    if (s.startsWith(QLatin1String("\\\\")))
        return std::nullopt;  // a malformed UNC path, not a relative one
    // GetCurrentDirectoryW takes the current directory's lock, which is not recursive: calling
    // Absolute while holding that lock would deadlock.
    const std::optional<TWindowsPath> cwd = ParseWindowsPath(GetCurrentDirectoryW());
    if (!cwd)
        return std::nullopt;
    TWindowsPath base = *cwd;
    if (s.startsWith('\\')) {
        base.Parts.clear();  // rooted: the current drive's (or share's) root
    } else if (s.size() >= 2 && s[1] == ':') {
        const QChar drive = s[0].toUpper();
        // With the current directory C:\work, "C:foo" keeps the base and becomes C:\work\foo,
        // while "D:foo" starts at the root of D:, because no separate current directory is kept
        // for each drive.
        if (cwd->Unc || cwd->Drive != drive) {
            base = TWindowsPath{};
            base.Drive = drive;
        }
        s = s.mid(2);
    }
    // A rooted s still has its leading backslash here, so the joined text can hold doubled
    // separators, which the parser has to accept.
    return ParseWindowsPath(FormatWindowsPath(base) + '\\' + s);
}

// The Linux form of a Windows path; false with ERROR_PATH_NOT_FOUND when there is none.
std::optional<TResolved> ResolvePath(const QString &path)
{
    if (const std::optional<TWindowsPath> parsed = Absolute(path)) {
        if (std::optional<TResolved> resolved = Resolve(*parsed))
            return resolved;
    }
    Fail(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
}

// What FindFirstFile reports about one entry.
struct TEntryStat {
    std::uint32_t Mode = 0;
    std::uint64_t Size = 0;
    std::uint64_t Device = 0;
    FILETIME Creation = 0;
    FILETIME Access = 0;
    FILETIME Write = 0;
};

#ifdef STATX_BTIME
// Set once the kernel answers ENOSYS, after which StatAt goes straight to fstatat. Relaxed order
// is enough: the flag guards no other data, and a thread that sees it late only makes one more
// futile call.
std::atomic<bool> GStatxMissing{false};

FILETIME FromStatx(const statx_timestamp &t)
{
    return FileTimeFromUnix(t.tv_sec, t.tv_nsec);
}
#endif

FILETIME FromTimespec(const timespec &t)
{
    return FileTimeFromUnix(t.tv_sec, t.tv_nsec);
}

// One status call relative to a folder (AT_FDCWD for absolute names).
bool StatAt(int dirFd, const char *name, bool follow, TEntryStat &out)
{
#ifdef STATX_BTIME
    if (!GStatxMissing.load(std::memory_order_relaxed)) {
        struct statx sx;
        const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
        if (statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
            out.Mode = sx.stx_mode;
            out.Size = sx.stx_size;
            out.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
            out.Access = FromStatx(sx.stx_atime);
            out.Write = FromStatx(sx.stx_mtime);
            // Not every file system records a birth time. The returned mask tells whether it was
            // filled in; otherwise the time of the last status change stands in for it.
            out.Creation = (sx.stx_mask & STATX_BTIME) ? FromStatx(sx.stx_btime) : FromStatx(sx.stx_ctime);
            return true;
        }
        // Any other error concerns the entry itself, so fstatat is not tried and errno stays as
        // the reason for the caller.
        if (errno != ENOSYS)
            return false;
        GStatxMissing = true;
    }
#endif
    struct stat st;
    if (fstatat(dirFd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    out.Mode = st.st_mode;
    out.Size = std::uint64_t(st.st_size);
    out.Device = st.st_dev;
    out.Access = FromTimespec(st.st_atim);
    out.Write = FromTimespec(st.st_mtim);
    // struct stat carries no birth time, so this path always uses the status change time.
    out.Creation = FromTimespec(st.st_ctim);
    return true;
}

// For a link that resolves, mode is the target's while link is still true; mode is a link's own
// only when the link dangles. A regular file with mode 0444 gets ARCHIVE and READONLY, a FIFO gets
// ARCHIVE and SYSTEM. READONLY looks at the owner's write bit alone, whoever runs the program.
std::uint32_t AttributesOf(std::uint32_t mode, bool link, bool dotName)
{
    std::uint32_t attributes = 0;
    if (S_ISDIR(mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (!S_ISDIR(mode) && !S_ISREG(mode) && !S_ISLNK(mode))
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (!(mode & S_IWUSR) && !S_ISLNK(mode))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (dotName)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (link)
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes;
}

// "." and ".." are excluded so that these two entries are not reported as hidden.
bool IsDotName(std::string_view name)
{
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// Fills `data` for the entry `name` of the folder `dirFd`; a link shows its target.
bool FillEntry(int dirFd, const char *name, bool dotName, WIN32_FIND_DATAW &data)
{
    // On failure data is untouched and errno holds the reason. On success cFileName is still
    // whatever it was: the caller sets the name, since only some callers need it as a string.
    TEntryStat st;
    if (!StatAt(dirFd, name, false, st))
        return false;
    const bool link = S_ISLNK(st.Mode);
    if (link) {
        TEntryStat target;
        if (StatAt(dirFd, name, true, target))
            st = target;  // else dangling: the link's own data
    }
    data.dwFileAttributes = AttributesOf(st.Mode, link, dotName);
    data.ftCreationTime = st.Creation;
    data.ftLastAccessTime = st.Access;
    data.ftLastWriteTime = st.Write;
    // Linux gives folders a size of their own, which is reported as 0 here.
    data.nFileSize = S_ISDIR(st.Mode) ? 0 : st.Size;
    data.VolumeId = st.Device;
    data.cAlternateFileName.clear();
    return true;
}

bool HasWildcard(QStringView text)
{
    return text.contains('*') || text.contains('?');
}

// Windows-style match ignoring case: '*' any run, '?' one character; "*.*" is "*",
// "name.*" also matches "name", and a trailing '.' matches names without a dot.
class TMask {
public:
    explicit TMask(const QString &pattern)
    {
        // Folding the mask once here leaves only the name to be folded while matching.
        QString p = pattern.toCaseFolded();
        FAll = p == QLatin1String("*") || p == QLatin1String("*.*");
        // "foo.*" sets the optional extension, so "foo" matches as well as "foo.txt". The size
        // test keeps a bare ".*" out, whose stem would be empty.
        if (p.endsWith(QLatin1String(".*")) && p.size() > 2) {
            FOptionalExtension = true;
        } else if (p.endsWith('.') && p != QLatin1String(".") && p != QLatin1String("..")) {
            // "foo." is stored as "foo" and "*." as "*"; the flag then rejects names that contain
            // a dot. "." and ".." are left as they are, since their dot is the name itself.
            FNoExtension = true;
            p.chop(1);
        }
        FPattern = p;
    }

    bool MatchesAll() const { return FAll; }
    bool Matches(QStringView name) const
    {
        if (FAll)
            return true;
        if (FNoExtension)
            return !name.contains('.') && Glob(FPattern, name);
        if (Glob(FPattern, name))
            return true;
        // Dropping the last two characters, ".*", leaves the stem to be matched against a name
        // without a dot.
        return FOptionalExtension && !name.contains('.') && Glob(QStringView(FPattern).chopped(2), name);
    }

private:
    // Matches without recursion by remembering only the latest '*'. On a mismatch that star takes
    // one more unit of the name and matching resumes behind it. For "a*b" and "axbb" the star
    // first takes nothing, then "x"; the first "b" matches but leaves a "b" over, so the star
    // grows to "xb" and the last "b" completes the match. Retrying earlier stars is unnecessary,
    // as the latest one can absorb whatever they would. The pattern must already be case-folded.
    static bool Glob(QStringView p, QStringView n)
    {
        qsizetype pi = 0, ni = 0, starP = -1, starN = 0;
        while (ni < n.size()) {
            if (pi < p.size() && p[pi] == '*') {
                starP = pi++;
                starN = ni;
            } else if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni].toCaseFolded())) {
                ++pi;
                ++ni;
            } else if (starP >= 0) {
                pi = starP + 1;
                ni = ++starN;
            } else {
                return false;
            }
        }
        // The name is used up; stars left over may match nothing, but any other remaining pattern
        // character means no match.
        while (pi < p.size() && p[pi] == '*')
            ++pi;
        return pi == p.size();
    }

    QString FPattern;
    bool FAll = false;
    bool FOptionalExtension = false;
    bool FNoExtension = false;
};

struct TCwdState {
    std::mutex Lock;  // guards the fields and the process's chdir; any thread
    QString Windows;  // as last set, empty when never set
    // Device and inode together identify the folder that Windows named when it was set, so a later
    // chdir made elsewhere in the process is noticed.
    dev_t Dev = 0;
    ino_t Ino = 0;
};

TCwdState &CwdState()
{
    // A local static is built on first use, and the language makes that safe when several threads
    // arrive at once.
    static TCwdState state;
    return state;
}

}  // namespace

bool MatchesFileMask(const QString &name, const QString &mask)
{
    return TMask(mask).Matches(name);
}

// A listing in progress. Owned by the caller of FindFirstFileW until FindClose.
class TFindHandle {
public:
    // Takes ownership of dir. FDotsLeft counts down: 2 means "." comes next, 1 means "..", 0 means
    // neither is left.
    TFindHandle(DIR *dir, QString pattern, bool dots) : FDir(dir), FMask(pattern), FDotsLeft(dots ? 2 : 0) {}
    // The one entry a mask without wildcards finds.
    explicit TFindHandle(WIN32_FIND_DATAW single) : FMask(QString()), FSingleName(single.cFileName), FSingleLeft(true)
    {
        // FSingleName was copied in the initializer list, before this move. The name in the data
        // is cleared because entries carry it separately, as a view.
        FSingle = std::move(single);
        FSingle.cFileName.clear();
    }
    ~TFindHandle()
    {
        // closedir also closes the descriptor the stream was made from.
        if (FDir)
            closedir(FDir);
    }
    TFindHandle(const TFindHandle &) = delete;
    TFindHandle &operator=(const TFindHandle &) = delete;

    bool Next(TFindEntry &entry);
    bool Next(WIN32_FIND_DATAW &data);

private:
    // Where every name matches, entries are read ahead in runs: the folder's reads and
    // status calls go in a row, then the caller's work on those entries, which keeps
    // each side's code and data warm (most listings are of every entry). The runs grow
    // from one entry, so a caller that stops early (at the first subfolder) reads
    // hardly more than it asks for.
    static constexpr std::size_t KReadAhead = 64;
    // Names are kept as offsets, not pointers, because FAheadNames may move its storage as it
    // grows during a run.
    struct TAhead {
        std::size_t NameAt = 0;  // in FAheadNames
        std::size_t NameSize = 0;
        WIN32_FIND_DATAW Data;
    };
    void ReadAhead(int fd);
    bool NextAhead(int fd, TFindEntry &entry);
    QStringView Decoded(std::string_view bytes);

    DIR *FDir = nullptr;
    TMask FMask;
    int FDotsLeft = 0;  // "." and ".." still to report
    WIN32_FIND_DATAW FSingle;
    QString FSingleName;
    bool FSingleLeft = false;
    std::u16string FName;         // the Windows name of the last entry read; its room is used again
    std::vector<TAhead> FAhead;   // room for the longest run read so far
    std::size_t FAheadRun = 1;    // entries the next run reads
    std::size_t FAheadCount = 0;  // entries read ahead
    std::size_t FAheadNext = 0;   // the next of them to hand out
    std::string FAheadNames;      // their Linux names, one after another
    int FAheadEnd = -1;           // once the folder's end was read: 0, or the read's errno
};

// The returned view points into FName, so it holds only until the next decoded name or the end of
// the handle.
QStringView TFindHandle::Decoded(std::string_view bytes)
{
    // The buffer gets one UTF-16 unit for each byte, which relies on decoding never producing more
    // units than there are bytes. It only grows, so long listings soon stop allocating.
    if (FName.size() < bytes.size())
        FName.resize(bytes.size());
    return QStringView(FName.data(), qsizetype(DecodeNameInto(bytes, true, FName.data())));
}

void TFindHandle::ReadAhead(int fd)
{
    FAheadCount = 0;
    FAheadNext = 0;
    FAheadNames.clear();
    const std::size_t run = FAheadRun;
    // Runs go 1, 2, 4 and so on up to 64, then stay there.
    FAheadRun = std::min(2 * FAheadRun, KReadAhead);
    if (FAhead.size() < run)
        FAhead.resize(run);
    while (FAheadCount < run) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent *found = readdir(FDir);
        if (!found) {
            // Entries already read in this run are still handed out first; the end or error is
            // reported after them.
            FAheadEnd = errno;
            return;
        }
        const std::string_view bytes(found->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        // The slot is claimed only when the count rises below, so an entry whose status call fails
        // leaves it to the next one.
        TAhead &ahead = FAhead[FAheadCount];
        if (!FillEntry(fd, found->d_name, IsDotName(bytes), ahead.Data))
            continue;  // removed meanwhile
        ahead.NameAt = FAheadNames.size();
        ahead.NameSize = bytes.size();
        // The name has to be copied, as the next readdir may overwrite the dirent.
        FAheadNames.append(bytes);
        ++FAheadCount;
    }
}

bool TFindHandle::NextAhead(int fd, TFindEntry &entry)
{
    // A run ends only when it is full or the folder's end was read, so if it is still empty after
    // ReadAhead, FAheadEnd is certainly set.
    if (FAheadNext == FAheadCount) {
        if (FAheadEnd < 0)
            ReadAhead(fd);
        if (FAheadNext == FAheadCount) {
            const int error = FAheadEnd;
            FAheadEnd = 0;  // a read error is reported once, as each read reports its own
            return error ? FailErrno(error, QByteArray()) : Fail(ERROR_NO_MORE_FILES);
        }
    }
    const TAhead &ahead = FAhead[FAheadNext++];
    entry.Data = ahead.Data;
    entry.Name = Decoded(std::string_view(FAheadNames).substr(ahead.NameAt, ahead.NameSize));
    return true;
}

// Hands out the single entry, or else the dot entries and then the folder's own. The name in entry
// is a view that the next call on this handle may overwrite.
bool TFindHandle::Next(TFindEntry &entry)
{
    if (FSingleLeft) {
        FSingleLeft = false;
        entry.Data = FSingle;
        entry.Name = FSingleName;
        return true;
    }
    if (!FDir)
        return Fail(ERROR_NO_MORE_FILES);
    const int fd = dirfd(FDir);
    // The dot entries are made here and skipped wherever readdir returns them. That puts them
    // first, in fixed order, and lets a root leave them out. They are subject to the mask too:
    // "*.txt" yields neither.
    while (FDotsLeft > 0) {
        const bool dot = FDotsLeft == 2;
        --FDotsLeft;
        const QStringView name = dot ? QStringView(u".") : QStringView(u"..");
        if (FMask.Matches(name) && FillEntry(fd, dot ? "." : "..", false, entry.Data)) {
            entry.Name = name;
            return true;
        }
    }
    if (FMask.MatchesAll())
        return NextAhead(fd, entry);
    for (;;) {
        errno = 0;
        const dirent *found = readdir(FDir);
        if (!found)
            return errno ? FailErrno(errno, QByteArray()) : Fail(ERROR_NO_MORE_FILES);
        const std::string_view bytes(found->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        const QStringView name = Decoded(bytes);
        // The mask is tested before the status call, so names that do not match cost no system
        // call of their own.
        if (!FMask.Matches(name))
            continue;
        if (!FillEntry(fd, found->d_name, IsDotName(bytes), entry.Data))
            continue;  // removed meanwhile
        entry.Name = name;
        return true;
    }
}

bool TFindHandle::Next(WIN32_FIND_DATAW &data)
{
    TFindEntry entry;
    if (!Next(entry))
        return false;
    data = std::move(entry.Data);
    // The name is copied, so unlike a TFindEntry the result stays valid after further calls and
    // after FindClose.
    data.cFileName = entry.Name.toString();
    return true;
}

// Counts in units of 100 ns from 1601: Unix time 0 becomes 116444736000000000, and 250 ns add 2,
// the rest being cut off. Seconds before 1601 would wrap in the unsigned result, so they give 0.
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds)
{
    const std::int64_t since1601 = seconds + KUnixEpochAsFileTime;
    if (since1601 < 0)
        return 0;
    return FILETIME(since1601) * 10000000u + FILETIME(nanoseconds / 100);
}

std::uint32_t LastError()
{
    return TLastError;
}

void SetLastError(std::uint32_t code)
{
    TLastError = code;
}

// The path is not resolved to Linux, so one whose drive has no Linux folder still gets its full
// name. Failure is an empty string.
QString GetFullPathNameW(const QString &path)
{
    const std::optional<TWindowsPath> parsed = Absolute(path);
    if (!parsed) {
        Fail(ERROR_INVALID_NAME);
        return {};
    }
    return FormatWindowsPath(*parsed);
}

// Follows links, so a dangling one does not exist, while a device or FIFO counts as a file. A
// missing file leaves LastError unchanged; only a path without a Linux form sets it.
bool FileExists(const QString &path)
{
    const std::optional<TResolved> target = ResolvePath(path);
    struct stat st;
    return target && stat(target->Linux.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString &path)
{
    const std::optional<TResolved> target = ResolvePath(path);
    return target && IsDirectory(target->Linux);
}

bool ForceDirectories(const QString &path)
{
    const std::optional<TResolved> target = ResolvePath(path);
    if (!target)
        return false;
    if (IsDirectory(target->Linux))
        return true;
    const QByteArray &linux = target->Linux;
    // The root of a drive or share is never created: if it is absent, the call fails before making
    // anything.
    if (!IsDirectory(linux.left(target->RootLength)))
        return Fail(ERROR_PATH_NOT_FOUND);
    // Creates one level per turn, starting below the root. With the root "/mnt/c" and the path
    // "/mnt/c/a/b", the prefixes are "/mnt/c/a" and then the whole path, where no further slash is
    // found and the loop ends.
    for (qsizetype end = linux.indexOf('/', target->RootLength + 1);; end = linux.indexOf('/', end + 1)) {
        const QByteArray prefix = end < 0 ? linux : linux.left(end);
        // An existing folder is fine, which also covers another process creating it at the same
        // moment. An existing file in the way is reported as ENOTDIR, hence ERROR_PATH_NOT_FOUND.
        // Levels made before a failure stay.
        if (mkdir(prefix.constData(), 0777) != 0 && !(errno == EEXIST && IsDirectory(prefix)))
            return FailErrno(errno == EEXIST ? ENOTDIR : errno, prefix);
        if (end < 0)
            break;
    }
    return IsDirectory(linux) || Fail(ERROR_PATH_NOT_FOUND);
}

bool DeleteFileW(const QString &path)
{
    const std::optional<TResolved> target = ResolvePath(path);
    if (!target)
        return false;
    const QByteArray &linux = target->Linux;
    struct stat st;
    // lstat looks at the link itself, and unlink below removes the link while its target stays.
    if (lstat(linux.constData(), &st) != 0)
        return FailErrno(errno, linux);
    // A link to a folder counts as a folder and is refused here; RemoveDirectoryW is the call that
    // removes it.
    if (S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && IsDirectory(linux)))
        return Fail(ERROR_ACCESS_DENIED);
    // unlink asks for write permission on the folder, not on the file, so a read-only file would
    // vanish without this test.
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        return Fail(ERROR_ACCESS_DENIED);  // read-only, as on Windows
    if (unlink(linux.constData()) != 0)
        return FailErrno(errno, linux);
    return true;
}

bool RemoveDirectoryW(const QString &path)
{
    const std::optional<TResolved> target = ResolvePath(path);
    if (!target)
        return false;
    const QByteArray &linux = target->Linux;
    struct stat st;
    if (lstat(linux.constData(), &st) != 0)
        return FailErrno(errno, linux);
    // rmdir refuses a link, so one that leads to a folder is removed with unlink; the folder and
    // its content stay. A dangling link or one to a file is ERROR_DIRECTORY.
    if (S_ISLNK(st.st_mode)) {
        if (!IsDirectory(linux))
            return Fail(ERROR_DIRECTORY);
        return unlink(linux.constData()) == 0 || FailErrno(errno, linux);
    }
    if (!S_ISDIR(st.st_mode))
        return Fail(ERROR_DIRECTORY);
    if (target->AtRoot() || !(st.st_mode & S_IWUSR))
        return Fail(ERROR_ACCESS_DENIED);
    // POSIX allows either errno for a folder that is not empty. Left alone, EEXIST would come out
    // as ERROR_ALREADY_EXISTS.
    if (rmdir(linux.constData()) != 0)
        return FailErrno(errno == EEXIST ? ENOTEMPTY : errno, linux);
    return true;
}

// Makes a single level. If the parent is missing, mkdir gives ENOENT, which turns into
// ERROR_PATH_NOT_FOUND because the parent is no folder.
bool CreateDirectoryW(const QString &path)
{
    const std::optional<TResolved> target = ResolvePath(path);
    if (!target)
        return false;
    if (target->AtRoot())
        return Fail(ERROR_ALREADY_EXISTS);
    if (mkdir(target->Linux.constData(), 0777) != 0)
        return FailErrno(errno, target->Linux);
    return true;
}

bool GetFileData(const QString &path, WIN32_FIND_DATAW &data)
{
    // Cleared first, so that after a failure the caller finds no data of an earlier entry.
    data = WIN32_FIND_DATAW{};
    const std::optional<TResolved> target = ResolvePath(path);
    if (!target)
        return false;
    const QByteArray &linux = target->Linux;
    // A root has no name within a folder: it is reported with an empty one and is never hidden,
    // even if its Linux folder begins with a dot.
    const QByteArray name = target->AtRoot() ? QByteArray() : NameOf(linux);
    if (!FillEntry(AT_FDCWD, linux.constData(), IsDotName(View(name)), data))
        return FailErrno(errno, linux);
    data.cFileName = DecodeName(View(name), true);
    return true;
}

std::vector<std::optional<WIN32_FIND_DATAW>> GetFileDataAlongPath(const QString &path)
{
    const std::optional<TWindowsPath> parsed = Absolute(path);
    if (!parsed)
        return {};
    // One slot for each part of the Windows path, in order. An empty slot means that nothing could
    // be read for that part.
    std::vector<std::optional<WIN32_FIND_DATAW>> out(std::size_t(parsed->Parts.size()));
    const std::optional<TResolved> resolved = Resolve(*parsed);
    if (!resolved)
        return out;
    // The names below the root fill the slots from the back. With four parts and two names below
    // the root, slots 0 and 1 stay empty and the names go to 2 and 3.
    const QList<QByteArray> names = resolved->Linux.mid(resolved->RootLength).split('/');
    std::vector<QByteArray> below;
    for (const QByteArray &name : names)
        if (!name.isEmpty())
            below.push_back(name);
    // The folders of a share above its mount point come first and cannot be looked at.
    const std::size_t first = out.size() >= below.size() ? out.size() - below.size() : out.size();
    // O_PATH opens a folder only as a starting point for lookups, so a folder that may be passed
    // through but not listed still works.
    int dir = ::open(resolved->Linux.left(resolved->RootLength).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Each name is looked up relative to the folder opened in the turn before, so the path is
    // walked once instead of from the root for every part. dir is the one descriptor held at a
    // time.
    for (std::size_t i = 0; dir >= 0 && first + i < out.size(); ++i) {
        WIN32_FIND_DATAW data;
        if (!FillEntry(dir, below[i].constData(), IsDotName(View(below[i])), data))
            break;
        data.cFileName = DecodeName(View(below[i]), true);
        out[first + i] = data;
        const int next = ::openat(dir, below[i].constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        // When the entry is no folder, openat fails and -1 ends the loop. That is the normal end
        // for a path to a file; if parts remain, their slots stay empty.
        dir = next;
    }
    if (dir >= 0)
        ::close(dir);
    return out;
}

std::uint32_t GetFileAttributesW(const QString &path)
{
    WIN32_FIND_DATAW data;
    return GetFileData(path, data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// Only READONLY has an effect; other attribute bits are ignored and the call still succeeds.
bool SetFileAttributesW(const QString &path, std::uint32_t attributes)
{
    const std::optional<TResolved> target = ResolvePath(path);
    if (!target)
        return false;
    const QByteArray &linux = target->Linux;
    struct stat st;
    if (lstat(linux.constData(), &st) != 0)
        return FailErrno(errno, linux);
    if (S_ISLNK(st.st_mode))
        return true;  // a link has no mode of its own; never touch its target
    // Only the owner's write bit changes: 0664 becomes 0464 and comes back as 0664. chmod is
    // skipped when nothing would change, so asking for the present state succeeds even on a file
    // of another user.
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
    if ((mode & 07777) != (st.st_mode & 07777) && chmod(linux.constData(), mode & 07777) != 0)
        return FailErrno(errno, linux);
    return true;
}

namespace {

// A handle for the mask before its first entry is read; INVALID_HANDLE_VALUE with
// LastError when the mask or its folder is wrong.
HANDLE_FIND StartFind(const QString &mask)
{
    QString text = mask;
    text.replace('/', '\\');
    // "C:\dir\*.lnk" splits into "C:\dir\" and "*.lnk"; the folder part keeps its backslash.
    // Without any separator or drive the folder part is empty and the current directory is meant.
    qsizetype split = text.lastIndexOf('\\');
    if (split < 0 && text.size() >= 2 && text[1] == ':')
        split = 1;  // "C:*.lnk": the name part follows the drive
    const QString namePart = text.mid(split + 1);
    const QString folderPart = text.left(split + 1);
    if (namePart.isEmpty()) {
        Fail(text.isEmpty() ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The '?' in a "\\?\" prefix is no wildcard, so these four characters are left out of the
    // test. Wildcards are allowed in the last part only.
    const bool prefixed = folderPart.startsWith(QLatin1String("\\\\?\\"))
                          || folderPart.startsWith(QLatin1String("\\\\.\\"));
    if (HasWildcard(QStringView(folderPart).mid(prefixed ? 4 : 0))) {
        Fail(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }

    // A plain name needs no folder read: one status lookup supplies the only entry.
    if (!HasWildcard(namePart)) {
        const std::optional<TResolved> target = ResolvePath(text);
        if (!target)
            return INVALID_HANDLE_VALUE;
        if (target->AtRoot()) {
            Fail(ERROR_FILE_NOT_FOUND);  // a root is no entry of any folder
            return INVALID_HANDLE_VALUE;
        }
        WIN32_FIND_DATAW data;
        if (!GetFileData(text, data))
            return INVALID_HANDLE_VALUE;
        return new TFindHandle(std::move(data));
    }

    const std::optional<TResolved> folder = ResolvePath(folderPart.isEmpty() ? QStringLiteral(".") : folderPart);
    if (!folder)
        return INVALID_HANDLE_VALUE;
    const int fd = open(folder->Linux.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        // Saved at once, because close may change errno. The descriptor is closed here only if
        // fdopendir did not take it over; after success it belongs to the stream.
        const int error = errno;
        if (fd >= 0)
            close(fd);
        Fail(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error, folder->Linux));
        return INVALID_HANDLE_VALUE;
    }
    // The root of a drive or share lists no "." and "..".
    return new TFindHandle(dir, namePart, !folder->AtRoot());
}

}  // namespace

HANDLE_FIND FindFirstEntry(const QString &mask, TFindEntry &entry)
{
    entry = TFindEntry{};
    // Failure is tested with !, here and in the other calls taking a handle, so
    // INVALID_HANDLE_VALUE has to be a null pointer.
    const HANDLE_FIND handle = StartFind(mask);
    if (!handle)
        return INVALID_HANDLE_VALUE;
    if (handle->Next(entry))
        return handle;
    const std::uint32_t error = LastError();
    delete handle;
    // A mask that matches nothing is ERROR_FILE_NOT_FOUND on the first call; ERROR_NO_MORE_FILES
    // is left to later calls. Other errors pass unchanged.
    Fail(error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : error);
    // The name may be a view into the handle just deleted, so the entry is emptied before
    // returning.
    entry = TFindEntry{};
    return INVALID_HANDLE_VALUE;
}

bool FindNextEntry(HANDLE_FIND handle, TFindEntry &entry)
{
    if (!handle)
        return Fail(ERROR_INVALID_HANDLE);
    return handle->Next(entry);
}

HANDLE_FIND FindFirstFileW(const QString &mask, WIN32_FIND_DATAW &data)
{
    TFindEntry entry;
    const HANDLE_FIND handle = FindFirstEntry(mask, entry);
    data = std::move(entry.Data);
    // The view is copied while the handle is alive; after a failure data is simply empty.
    if (handle)
        data.cFileName = entry.Name.toString();
    return handle;
}

bool FindNextFileW(HANDLE_FIND handle, WIN32_FIND_DATAW &data)
{
    if (!handle)
        return Fail(ERROR_INVALID_HANDLE);
    return handle->Next(data);
}

// Names taken from this handle as TFindEntry views end with it.
bool FindClose(HANDLE_FIND handle)
{
    if (!handle)
        return Fail(ERROR_INVALID_HANDLE);
    delete handle;
    return true;
}

// Returns the path in the form it was set, as long as the process is still in that folder.
// Otherwise the form is worked out from getcwd. The result is empty if getcwd fails, for instance
// because the folder was removed.
QString GetCurrentDirectoryW()
{
    TCwdState &state = CwdState();
    std::lock_guard lock(state.Lock);
    struct stat st;
    if (!state.Windows.isEmpty() && stat(".", &st) == 0 && st.st_dev == state.Dev && st.st_ino == state.Ino) {
        // The folder's number may have been given to a new folder after the old one
        // was removed: the remembered path must still name this folder.
        struct stat named;
        const std::optional<QString> linux = WindowsToLinux(state.Windows);
        if (linux && stat(LinuxPathToBytes(*linux).constData(), &named) == 0 && named.st_dev == st.st_dev
            && named.st_ino == st.st_ino)
            return state.Windows;
    }
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer))
        return {};
    return LinuxToWindows(LinuxPathFromBytes(QByteArray(buffer))).value_or(QString());
}

bool SetCurrentDirectoryW(const QString &path)
{
    // Done before the lock is taken, since completing a relative path locks the same state.
    const std::optional<TWindowsPath> parsed = Absolute(path);
    const std::optional<TResolved> target = parsed ? Resolve(*parsed) : std::nullopt;
    if (!target)
        return Fail(ERROR_PATH_NOT_FOUND);
    TCwdState &state = CwdState();
    std::lock_guard lock(state.Lock);
    struct stat st;
    if (chdir(target->Linux.constData()) != 0) {
        const int error = errno;
        // ENOTDIR has two causes. If stat succeeds, the last part is itself a file; if it fails, a
        // part further up is, and the general translation gives ERROR_PATH_NOT_FOUND.
        if (error == ENOTDIR && stat(target->Linux.constData(), &st) == 0)
            return Fail(ERROR_DIRECTORY);  // the path names a file
        return FailErrno(error, target->Linux);
    }
    // The identity is read from "." after chdir, so it belongs to the folder actually entered even
    // if the path is renamed in between.
    if (stat(".", &st) != 0)
        return FailErrno(errno, target->Linux);
    state.Windows = FormatWindowsPath(*parsed);
    state.Dev = st.st_dev;
    state.Ino = st.st_ino;
    return true;
}

QString GetModuleFileNameW()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and cuts a long name silently, so a completely filled buffer
    // counts as cut and gives an empty result.
    if (length <= 0 || std::size_t(length) >= sizeof buffer)
        return {};
    const QByteArray linux(buffer, length);
    if (std::optional<QString> windows = LinuxToWindows(LinuxPathFromBytes(linux)))
        return *windows;
    // No drive covers the program: the name Wine gives such a file, so the program
    // still finds its own name and version resource.
    TWindowsPath unix;
    // "/usr/bin/app" splits into an empty piece and three names; the empty one before the first
    // slash is dropped, and UnixRoot marks the path as starting at the Linux root.
    unix.UnixRoot = true;
    for (const QByteArray &part : linux.split('/'))
        if (!part.isEmpty())
            unix.Parts.append(DecodeName(std::string_view(part.constData(), std::size_t(part.size())), true));
    return FormatWindowsPath(unix);
}

}  // namespace kernel
