#pragma once
// Windows paths over Linux: the drive map, SMB shares as UNC roots, and the
// translation between Windows paths and Linux paths. Nothing above this layer
// sees a Linux path; everything here is safe to call from any thread.

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kernel {

// One drive letter and the Linux folder it names.
struct TDrive {
    QChar Letter;       // upper case 'A'..'Z'
    QString LinuxRoot;  // absolute, no trailing slash except for "/"
};

// The drive map in force: from $VELTRANE_DOSDEVICES, else $WINEPREFIX/dosdevices,
// else the built-in map C: -> /. A variable that is set names the folder even when
// the folder is missing (then there are no drives). Links named "x:" or "X:" that
// lead to a folder count; others ("c::", dangling links) are ignored. Sorted by
// letter. Cached; re-read when the environment or the dosdevices folder changes.
QList<TDrive> DriveMap();

// One line of the mount table.
struct TMount {
    QString Source;      // device or remote name, as the table gives it
    QString MountPoint;  // Linux folder, normalised
    QString Type;        // file-system type: "ext4", "cifs", "fuse.sshfs", ...
};
// Every mount of $VELTRANE_MOUNTS (a file in /proc/self/mounts format), else of
// /proc/self/mounts, in table order; empty when the table cannot be read.
QList<TMount> MountTable();

// A mounted SMB share (CIFS in the mount table, or a GVFS SMB mount).
struct TSmbMount {
    QString Server;
    QString Share;
    QString MountPoint;  // Linux folder
    QString Path;        // folder inside the share that is mounted ("a\b"), empty for the whole share
};
// Mounts of type cifs, smb3 or smbfs with a source "//server/share[/path]" from
// $VELTRANE_MOUNTS (a file in /proc/self/mounts format), else /proc/self/mounts,
// followed by GVFS SMB mounts under $XDG_RUNTIME_DIR/gvfs. Empty when none can be read.
QList<TSmbMount> SmbMounts();

// An absolute Windows path taken apart and lexically normalised.
struct TWindowsPath {
    bool Unc = false;
    // "\\?\unix\a\b": the Linux path /a/b, the name Wine gives a file no drive covers.
    bool UnixRoot = false;
    QChar Drive;                     // upper case; for drive paths
    QString Server;                  // for UNC paths
    QString Share;                   // empty only for a server alone (TWindowsPathOptions::ServerAlone)
    QStringList Parts;               // components below the root, "." and ".." resolved
    bool TrailingSeparator = false;  // the text below the root ended in a separator
};

// What a caller accepts beyond a place on a drive or share. The defaults are the
// file system's; the shell's namespace sets both.
struct TWindowsPathOptions {
    // "\\srv" (or "\\srv\"): the server itself, as the network folder lists it.
    bool ServerAlone = false;
    // ".." at the root stays at the root ("C:\.." is "C:\"); otherwise the path is refused.
    bool DotDotStopsAtRoot = false;
};

// Parses "C:\a", "C:", "\\s\sh\a", and the same behind "\\?\" or "\\.\" ("\\?\C:\a",
// "\\.\C:\a", "\\?\UNC\s\sh\a"), and "\\?\unix\a" for the Linux path /a; '/' also
// separates. nullopt for a relative or drive-relative path ("C:a"), a NUL character, a
// UNC path without server or share (but see ServerAlone), or ".." above the root (but
// see DotDotStopsAtRoot).
std::optional<TWindowsPath> ParseWindowsPath(const QString &path, TWindowsPathOptions options = {});
// "C:\" / "C:\a\b" / "\\s\sh" / "\\s\sh\a" / "\\s" (a server alone).
QString FormatWindowsPath(const TWindowsPath &path);

// Translates a Windows path ("C:\a\b", "\\server\share\x", "\\?\C:\a", "\\?\UNC\s\sh\x")
// to the Linux path it names. Components are matched exactly, then by a unique
// case-insensitive match; components that do not exist are kept as written (so a
// path to a file that is to be created translates). '/' separates like '\'; "." and
// ".." are resolved lexically (a symbolic link stays as written). U+F000+code stands
// for a character Windows forbids. nullopt for a relative path, an unknown drive or
// share, ".." that would leave the drive's or share's folder, or a component that
// matches several entries ignoring case and none exactly.
std::optional<QString> WindowsToLinux(const QString &windowsPath);

// The Windows path of an absolute Linux path (lexically normalised first): the drive
// whose folder holds it (the deepest such folder; on a tie the lowest letter), else
// an SMB mount as UNC; nullopt for a relative path or when none covers it. A drive's
// root is "X:\", a share's root "\\server\share". Characters Windows forbids
// become U+F000+code.
std::optional<QString> LinuxToWindows(const QString &linuxPath);

// Linux paths as text: UTF-8, with each byte that is not valid UTF-8 shown as
// U+F000+byte, so that every Linux name has a text form and back. Use these (not
// QFile::encodeName) to turn a path from WindowsToLinux into bytes for a system call.
QByteArray LinuxPathToBytes(const QString &linuxPath);
QString LinuxPathFromBytes(const QByteArray &bytes);

// Drive types as GetDriveType reports them.
enum : std::uint32_t {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// What a shortcut records about the volume of a target.
struct TVolumeInfo {
    QString Root;                // "C:\" or "\\server\share\"
    std::uint32_t DriveType;     // DRIVE_*
    std::uint32_t SerialNumber;  // stable per Linux file system
    QString Label;               // volume label, may be empty
    QString NetName;             // "\\server\share" when the volume lies on an SMB share, else empty
    QString DeviceName;          // "X:" for a drive letter mapped to an SMB share, else empty
};
// The volume of a Windows path (drive letter or UNC): for a drive, that of the drive's
// folder (DRIVE_NO_ROOT_DIR when the folder is missing); for a UNC path, that of the
// share's mount point. A drive whose folder lies on an SMB mount is DRIVE_REMOTE with
// NetName the UNC name of the folder and DeviceName "X:". nullopt for a relative
// path, an unknown drive or a share that is not mounted.
std::optional<TVolumeInfo> VolumeOf(const QString &windowsPath);

// GetDriveType for a root such as "C:\" (any path on the volume is accepted; empty
// means the current directory's); DRIVE_NO_ROOT_DIR when VolumeOf has no volume.
std::uint32_t GetDriveTypeW(const QString &root);

}  // namespace kernel
