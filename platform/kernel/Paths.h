#pragma once
// Windows paths over Linux: the drive map, SMB shares as UNC roots, and the
// translation between Windows paths and Linux paths. Nothing above this layer
// sees a Linux path; everything here is safe to call from any thread.

#include <cstdint>
#include <optional>

#include <QList>
#include <QString>

namespace kernel {

// One drive letter and the Linux folder it names.
struct TDrive {
    QChar Letter;       // upper case 'A'..'Z'
    QString LinuxRoot;  // absolute, no trailing slash except for "/"
};

// The drive map in force: from $VELTRANE_DOSDEVICES, else $WINEPREFIX/dosdevices,
// else the built-in map C: -> /. Sorted by letter. Re-read when the environment
// or the dosdevices folder changes.
QList<TDrive> DriveMap();

// A mounted SMB share (CIFS in the mount table, or a GVFS SMB mount).
struct TSmbMount {
    QString Server;
    QString Share;
    QString MountPoint;  // Linux folder
};
// From $VELTRANE_MOUNTS (a file in /proc/self/mounts format), else /proc/self/mounts.
QList<TSmbMount> SmbMounts();

// Translates a Windows path ("C:\a\b", "\\server\share\x", "\\?\C:\a", "\\?\UNC\s\sh\x")
// to the Linux path it names. Components are matched exactly, then by a unique
// case-insensitive match; components that do not exist are kept as written (so a
// path to a file that is to be created translates). U+F000+code stands for a
// character Windows forbids. nullopt for a relative path, an unknown drive or share,
// or ".." that would leave the drive's folder.
std::optional<QString> WindowsToLinux(const QString &windowsPath);

// The Windows path of a Linux path: the drive whose folder holds it (the deepest
// such folder; on a tie the lowest letter), else an SMB mount as UNC; nullopt when
// none covers it. Characters Windows forbids become U+F000+code.
std::optional<QString> LinuxToWindows(const QString &linuxPath);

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
    QString Root;             // "C:\" or "\\server\share\"
    std::uint32_t DriveType;  // DRIVE_*
    std::uint32_t SerialNumber;  // stable per Linux file system
    QString Label;            // volume label, may be empty
    QString NetName;          // "\\server\share" when the volume lies on an SMB share, else empty
    QString DeviceName;       // "X:" for a drive letter mapped to an SMB share, else empty
};
// The volume of a Windows path (drive letter or UNC); nullopt when the path has no volume.
std::optional<TVolumeInfo> VolumeOf(const QString &windowsPath);

// GetDriveType for a root such as "C:\".
std::uint32_t GetDriveTypeW(const QString &root);

} // namespace kernel
