/*
 * Translates between Windows and Linux paths. Windows text is parsed lexically into a root (drive,
 * UNC share or unix form) and components, then resolved against the drive map or the SMB mounts;
 * the way back looks for a covering drive first and an SMB mount second, then formats the
 * components. The drive map and the mount table sit in process-wide caches, each behind its own
 * mutex and checked for changes on every request, while the GVFS folder is listed each time.
 * Callers get copies, so no lock is held while they use a result.
 */
#include "Paths.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileRead.h"
#include "FileStamp.h"
#include "PathCodec.h"

namespace kernel {

namespace detail {

namespace {

// Lets unique_ptr close the folder on every way out; unique_ptr does not call it for a null
// handle, so a failed opendir needs no extra care.
struct TDirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

std::string_view View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// Unset gives nullopt, set but empty gives an empty array; the users below treat both as not
// given.
std::optional<QByteArray> Env(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

// What the cached map was read from; the map is re-read when any of it differs.
struct TDriveSource {
    std::optional<QByteArray> DosDevices;
    std::optional<QByteArray> WinePrefix;
    // Filled only when a dosdevices folder is in force; the built-in map depends on the two
    // variables alone.
    TFileStamp Folder;

    bool operator==(const TDriveSource &o) const
    {
        return DosDevices == o.DosDevices && WinePrefix == o.WinePrefix && Folder == o.Folder;
    }
};

struct TDriveCache {
    std::mutex Lock;  // guards everything below; any thread
    // False before the first read and after reading a folder whose stamp had not settled; the next
    // request then reads again.
    bool Valid = false;
    TDriveSource Source;
    QList<TDriveEntry> Drives;
};

TDriveCache &DriveCache()
{
    // Never destroyed: a change worker may translate a path while the process exits.
    static auto *cache = new TDriveCache;
    return *cache;
}

// The dosdevices folder in force, or empty for the built-in map.
QByteArray DosDevicesFolder(const TDriveSource &source)
{
    // The first variable names the folder itself, the second its parent: a prefix of /p gives
    // /p/dosdevices.
    if (source.DosDevices && !source.DosDevices->isEmpty())
        return *source.DosDevices;
    if (source.WinePrefix && !source.WinePrefix->isEmpty())
        return *source.WinePrefix + "/dosdevices";
    return {};
}

// Turns each entry named letter plus colon that leads to a folder into a drive. The list is empty
// when the folder is relative or cannot be opened.
QList<TDriveEntry> ReadDriveFolder(const QByteArray &folder)
{
    QList<TDriveEntry> drives;
    const QByteArray base = NormalizeLinuxPath(folder.startsWith('/') ? folder : QByteArray());
    std::unique_ptr<DIR, TDirCloser> dir(opendir(folder.constData()));
    if (!dir || base.isEmpty())
        return drives;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() != 2 || name[1] != ':'
            || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
            continue;
        const QByteArray link = folder + '/' + entry->d_name;
        struct stat st;
        // stat follows the whole chain of links, so the final target decides whether the entry
        // counts.
        if (stat(link.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;  // dangling, or not a folder
        QByteArray root = base + '/' + entry->d_name;
        char target[4096];
        // Only one link level is read. A real folder (readlink fails) or a text that fills the
        // buffer, and so may be cut, keeps the entry's own path as root. A relative target counts
        // from the dosdevices folder: "../drive_c" in /p/dosdevices becomes /p/drive_c once
        // normalised.
        const ssize_t length = readlink(link.constData(), target, sizeof target);
        if (length > 0 && std::size_t(length) < sizeof target) {
            const QByteArray text(target, length);
            root = text.startsWith('/') ? text : base + '/' + text;
        }
        const QChar letter = QChar(char16_t(name[0])).toUpper();
        const bool lower = name[0] >= 'a';
        auto same = std::find_if(drives.begin(), drives.end(),
                                 [&](const TDriveEntry &d) { return d.Letter == letter; });
        if (same != drives.end()) {
            if (!lower)
                continue;  // "c:" (the form Wine writes) wins over "C:"
            // readdir promises no order, so the lower-case form must also replace an upper-case
            // one met earlier.
            drives.erase(same);
        }
        drives.append({letter, NormalizeLinuxPath(root)});
    }
    // DriveCovering relies on this order to give the lowest letter when two drives share a folder.
    std::sort(drives.begin(), drives.end(),
              [](const TDriveEntry &a, const TDriveEntry &b) { return a.Letter < b.Letter; });
    return drives;
}

// Octal escapes of the mount table: "\040" is a space.
QByteArray UnescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 because \377 is 255, the largest byte. For "\134" the sum is
        // 64 + 24 + 4 = 92, a backslash. A backslash without three such digits after it is copied
        // as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.append(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return out;
}

}  // namespace

QList<TMountEntry> ParseMountEntries(const QByteArray &table)
{
    QList<TMountEntry> mounts;
    for (const QByteArray &line : table.split('\n')) {
        // Split before unescaping, so a space written as \040 inside a mount point does not break
        // the field in two. Blank lines fall out by the field count.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        TMountEntry mount{UnescapeMountField(fields[0]), NormalizeLinuxPath(UnescapeMountField(fields[1])), fields[2]};
        // A NUL can only come from a forged escape: no real path or share holds one.
        if (mount.MountPoint.isEmpty() || mount.Source.contains('\0') || mount.MountPoint.contains('\0'))
            continue;
        mounts.append(mount);
    }
    return mounts;
}

namespace {

// Accepts either slash in the source: "//nas/pub/a" gives server "nas", share "pub" and SubParts
// ["a"]. A source without a share, such as "//nas", is skipped.
QList<TSmbEntry> SmbEntriesOf(const QList<TMountEntry> &entries)
{
    QList<TSmbEntry> mounts;
    for (const TMountEntry &entry : entries) {
        if (entry.Type != "cifs" && entry.Type != "smb3" && entry.Type != "smbfs")
            continue;
        QByteArray source = entry.Source;
        source.replace('\\', '/');
        const QByteArray &mountPoint = entry.MountPoint;
        if (!source.startsWith("//"))
            continue;
        const QList<QByteArray> parts = source.mid(2).split('/');
        if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
            continue;
        TSmbEntry mount;
        mount.Server = DecodeName(View(parts[0]), false);
        mount.Share = DecodeName(View(parts[1]), false);
        for (qsizetype i = 2; i < parts.size(); ++i) {
            // Doubled or trailing slashes leave empty pieces, which are no folders.
            if (!parts[i].isEmpty())
                mount.SubParts.append(DecodeName(View(parts[i]), false));
        }
        mount.MountPoint = mountPoint;
        mounts.append(mount);
    }
    return mounts;
}

}  // namespace

QList<TSmbEntry> ParseMountTable(const QByteArray &table)
{
    return SmbEntriesOf(ParseMountEntries(table));
}

namespace {

// The mount table, read again only when it changed: every Windows name of a path that
// no drive covers looks for the SMB share holding it. The kernel's table tells of a
// change through poll (POLLPRI) on an open handle, which shows the mount namespace of
// its opening: a process that moved to another namespace opens the table again.
class TMountTableCache {
public:
    struct TTable {
        QList<TMountEntry> Entries;
        QList<TSmbEntry> Smb;
    };

    // Returns a copy made under the lock, since another thread may replace FTable right after.
    TTable Get()
    {
        const std::optional<QByteArray> override = Env("VELTRANE_MOUNTS");
        const QByteArray path = override && !override->isEmpty() ? *override : QByteArray("/proc/self/mounts");
        const bool kernelTable = path == "/proc/self/mounts";
        const std::lock_guard<std::mutex> lock(FLock);
        bool fresh = FValid && path == FPath;
        TFileStamp stamp;
        if (kernelTable) {
            // The inode of the namespace link identifies the mount namespace; a different one
            // means the open handle watches the wrong table.
            const TFileStamp ns = TFileStamp::OfPath("/proc/self/ns/mnt");
            fresh = fresh && FWatch >= 0 && ns.Ino == FNamespace && !Changed();
            if (!fresh) {
                Close();
                // Opened before the text is read below: a mount made between the two steps is then
                // reported by a later poll and not lost.
                FWatch = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                FNamespace = ns.Ino;
                Changed();  // what happened before this opening is in the text read next
            }
        } else {
            // Taken before the read, so a change during the read leaves an older stamp that will
            // not match next time.
            stamp = TFileStamp::OfPath(path.constData());
            fresh = fresh && stamp == FStamp;
        }
        if (fresh)
            return FTable;
        QByteArray text;
        ReadRegularFile(path, text);
        FTable.Entries = ParseMountEntries(text);
        FTable.Smb = SmbEntriesOf(FTable.Entries);
        FPath = path;
        FStamp = stamp;
        // Without a watch handle no change could be noticed, and an unsettled stamp could hide
        // one, so in both cases the next call reads again.
        FValid = kernelTable ? FWatch >= 0 : stamp.Exists && stamp.Settled();
        return FTable;
    }

private:
    // Asks without waiting (timeout 0). An invalid handle counts as changed and leads to a new
    // opening; poll ignores a negative one, which is why Get tests FWatch first.
    bool Changed() const
    {
        pollfd p{FWatch, POLLPRI, 0};
        return poll(&p, 1, 0) != 0 && (p.revents & (POLLPRI | POLLERR | POLLNVAL));
    }
    void Close()
    {
        if (FWatch >= 0)
            close(FWatch);
        // Forgets the number, which the process may reuse for another file, so it is not closed
        // twice.
        FWatch = -1;
    }

    std::mutex FLock;  // guards everything below; any thread
    bool FValid = false;
    QByteArray FPath;
    TFileStamp FStamp;  // of a table given by $VELTRANE_MOUNTS
    int FWatch = -1;    // open handle of the kernel's table, polled for changes
    // Inode of /proc/self/ns/mnt when FWatch was opened.
    ino_t FNamespace = 0;
    TTable FTable;
};

TMountTableCache::TTable MountTableNow()
{
    static auto *cache = new TMountTableCache;  // never destroyed: workers may ask while the process ends
    return cache->Get();
}

void AppendMountTable(QList<TSmbEntry> &mounts)
{
    mounts += MountTableNow().Smb;
}

// GVFS names its SMB mounts "smb-share:server=S,share=SH[,user=U,...]", values %-escaped.
void AppendGvfsMounts(QList<TSmbEntry> &mounts)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return;
    const QByteArray folder = NormalizeLinuxPath(runtime + "/gvfs");
    std::unique_ptr<DIR, TDirCloser> dir(opendir(folder.constData()));
    if (!dir || folder.isEmpty())
        return;
    while (const dirent *entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith("smb-share:"))
            continue;
        TSmbEntry mount;
        // The prefix is 10 characters long. Splitting comes before unescaping, so an escaped comma
        // (%2C) stays inside its value: "server=nas,share=my%20docs" gives "nas" and "my docs".
        // Keys other than these two are ignored.
        for (const QByteArray &pair : name.mid(10).split(',')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = pair.left(eq);
            const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
            if (key == "server")
                mount.Server = DecodeName(View(value), false);
            else if (key == "share")
                mount.Share = DecodeName(View(value), false);
        }
        if (mount.Server.isEmpty() || mount.Share.isEmpty())
            continue;
        // Uses the name as listed, still escaped, because that is the folder's real name. SubParts
        // stays empty: the folder stands for the whole share.
        mount.MountPoint = folder + '/' + name;
        mounts.append(mount);
    }
}

}  // namespace

QList<TDriveEntry> DriveEntries()
{
    TDriveSource source;
    source.DosDevices = Env("VELTRANE_DOSDEVICES");
    source.WinePrefix = Env("WINEPREFIX");
    const QByteArray folder = DosDevicesFolder(source);
    // Stamped before the folder is read, so a change in between makes the next comparison fail.
    if (!folder.isEmpty())
        source.Folder = TFileStamp::OfPath(folder.constData());

    TDriveCache &cache = DriveCache();
    // Held during the read as well, so threads arriving together wait for one listing.
    std::lock_guard lock(cache.Lock);
    if (cache.Valid && cache.Source == source)
        return cache.Drives;

    if (folder.isEmpty())
        cache.Drives = {TDriveEntry{QChar('C'), QByteArray("/")}};
    else
        cache.Drives = ReadDriveFolder(folder);
    cache.Source = source;
    // The built-in map needs no stamp, as only the variables can replace it. A missing or freshly
    // changed folder is read again on the next call.
    cache.Valid = folder.isEmpty() || (source.Folder.Exists && source.Folder.Settled());
    return cache.Drives;
}

// Table mounts come first, and both SmbCovering and Resolve replace a match only by a strictly
// deeper one, so on a tie the table wins over GVFS.
QList<TSmbEntry> SmbEntries()
{
    QList<TSmbEntry> mounts;
    AppendMountTable(mounts);
    AppendGvfsMounts(mounts);
    return mounts;
}

}  // namespace detail

using namespace detail;

QList<TDrive> DriveMap()
{
    QList<TDrive> out;
    for (const TDriveEntry &drive : DriveEntries())
        out.append({drive.Letter, LinuxPathFromBytes(drive.Root)});
    return out;
}

QList<TMount> MountTable()
{
    QList<TMount> out;
    for (const TMountEntry &entry : MountTableNow().Entries)
        out.append(
            {LinuxPathFromBytes(entry.Source), LinuxPathFromBytes(entry.MountPoint), QString::fromLatin1(entry.Type)});
    return out;
}

QList<TSmbMount> SmbMounts()
{
    QList<TSmbMount> out;
    for (const TSmbEntry &mount : SmbEntries())
        out.append({mount.Server, mount.Share, LinuxPathFromBytes(mount.MountPoint), mount.SubParts.join('\\')});
    return out;
}

// Works on the text alone and never looks at the disk: "C:/a/./b/../c" gives drive C and the parts
// "a" and "c".
std::optional<TWindowsPath> ParseWindowsPath(const QString &input, TWindowsPathOptions options)
{
    // The resolved path goes to C calls, which would stop at the NUL and see a shorter path.
    if (input.contains(QChar(0)))
        return std::nullopt;
    QString s = input;
    s.replace('/', '\\');
    TWindowsPath out;
    QString rest;  // the text below the root
    if (s.startsWith(QLatin1String("\\\\?\\")) || s.startsWith(QLatin1String("\\\\.\\"))) {
        // What remains after the prefix may be an ordinary drive path: "\\?\C:\x" becomes "C:\x"
        // and takes the drive branch below.
        s = s.mid(4);
        if (s.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive)) {
            out.Unc = true;
            rest = s.mid(4);
        } else if (s.compare(QLatin1String("unix"), Qt::CaseInsensitive) == 0
                   || s.startsWith(QLatin1String("unix\\"), Qt::CaseInsensitive)) {
            out.UnixRoot = true;
            rest = s.mid(5);
        }
    } else if (s.startsWith(QLatin1String("\\\\"))) {
        out.Unc = true;
        rest = s.mid(2);
    }
    if (out.Unc) {
        const QStringList parts = rest.split('\\');
        if (parts[0].isEmpty())
            return std::nullopt;
        out.Server = parts[0];
        // True for "\\nas" (nothing after the server) and "\\nas\"; "\\nas\\pub" has text after an
        // empty share and is refused below.
        const bool serverAlone = std::all_of(parts.begin() + 1, parts.end(),
                                             [](const QString &p) { return p.isEmpty(); });
        if (serverAlone)
            return options.ServerAlone ? std::optional(out) : std::nullopt;
        if (parts[1].isEmpty())
            return std::nullopt;
        // The share is kept out of Parts, so ".." cannot climb above it.
        out.Share = parts[1];
        rest = parts.mid(2).join('\\');
    } else if (!out.UnixRoot) {
        if (s.size() < 2 || s[1] != ':' || s[0].unicode() > 0x7F || !s[0].isLetter())
            return std::nullopt;
        if (s.size() > 2 && s[2] != '\\')
            return std::nullopt;  // "C:name" is relative to the drive's current folder
        out.Drive = s[0].toUpper();
        // For a bare "C:" this is past the end and gives an empty rest, so it means the drive's
        // root.
        rest = s.mid(3);
    }
    // Must be noted before the split, which drops empty pieces. "C:\a\" sets it; "C:\" does not,
    // as its rest is empty.
    out.TrailingSeparator = rest.endsWith('\\');
    for (const QString &part : rest.split('\\', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!out.Parts.isEmpty())
                out.Parts.removeLast();
            else if (!options.DotDotStopsAtRoot)
                return std::nullopt;
            continue;
        }
        out.Parts.append(part);
    }
    return out;
}

// A drive's root keeps its backslash ("C:\") while a share's root has none ("\\nas\pub").
// TrailingSeparator is not written back.
QString FormatWindowsPath(const TWindowsPath &path)
{
    if (path.Unc) {
        QString out = QLatin1String("\\\\") + path.Server;
        if (!path.Share.isEmpty())
            out += '\\' + path.Share;
        for (const QString &part : path.Parts)
            out += '\\' + part;
        return out;
    }
    if (path.UnixRoot)
        return QLatin1String("\\\\?\\unix\\") + path.Parts.join('\\');
    return QString(path.Drive) + QLatin1String(":\\") + path.Parts.join('\\');
}

// The path need not exist, as Resolve keeps missing components as written; an unknown drive or
// share, or an ambiguous name, gives nullopt.
std::optional<QString> WindowsToLinux(const QString &windowsPath)
{
    const std::optional<TWindowsPath> parsed = ParseWindowsPath(windowsPath);
    if (!parsed)
        return std::nullopt;
    const std::optional<TResolved> resolved = Resolve(*parsed);
    if (!resolved)
        return std::nullopt;
    return LinuxPathFromBytes(resolved->Linux);
}

std::optional<QString> LinuxToWindows(const QString &linuxPath)
{
    const QByteArray path = NormalizeLinuxPath(LinuxPathToBytes(linuxPath));
    if (path.isEmpty())
        return std::nullopt;
    // A drive at "/", as in the built-in map, covers every absolute path, so the SMB mounts are
    // then not consulted.
    if (const std::optional<TDriveEntry> drive = DriveCovering(DriveEntries(), path)) {
        TWindowsPath out;
        out.Drive = drive->Letter;
        out.Parts = WindowsPartsBelow(drive->Root, path);
        return FormatWindowsPath(out);
    }
    if (const std::optional<TSmbEntry> mount = SmbCovering(SmbEntries(), path)) {
        TWindowsPath out;
        out.Unc = true;
        out.Server = mount->Server;
        out.Share = mount->Share;
        // The folder mounted from inside the share goes in front: with //nas/pub/a on /mnt/x,
        // /mnt/x/b becomes "\\nas\pub\a\b".
        out.Parts = mount->SubParts + WindowsPartsBelow(mount->MountPoint, path);
        return FormatWindowsPath(out);
    }
    return std::nullopt;
}

QByteArray LinuxPathToBytes(const QString &linuxPath)
{
    return EncodeName(linuxPath, false);
}

QString LinuxPathFromBytes(const QByteArray &bytes)
{
    return DecodeName(View(bytes), false);
}

}  // namespace kernel
