#pragma once
// Internal to platform/kernel: the text forms of Linux names and the resolution of a
// parsed Windows path (Paths.h) to Linux bytes. Paths.h and Files.h build on it.

#include <optional>
#include <string_view>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/kernel/Paths.h"

namespace kernel::detail {

// Linux names are bytes. Their text form is UTF-8 decoded losslessly: a byte that is
// not part of valid UTF-8 (always 0x80..0xFF) becomes U+F000+byte. The Windows form
// also shows each character Windows forbids in names (\ / : * ? " < > |) as
// U+F000+code. Encoding reverses both; U+F02F never becomes '/', so a Windows
// component cannot smuggle in a separator. A Linux name that itself holds one of the
// private-use characters U+F022..U+F0FF does not survive the round trip.
QString DecodeName(std::string_view bytes, bool windowsForm);
// The same into `out`, which has room for bytes.size() units (never more are needed);
// the number of units written.
std::size_t DecodeNameInto(std::string_view bytes, bool windowsForm, char16_t *out);
QByteArray EncodeName(QStringView text, bool windowsForm);

// Lexical normalisation of an absolute Linux path: "//", "." and ".." resolved
// (".." at "/" stays at "/"), no trailing slash except for "/". Empty when relative.
QByteArray NormalizeLinuxPath(const QByteArray &path);
// Whether `path` (normalised) is `root` (normalised) or lies below it.
bool LinuxPathCovers(const QByteArray &root, const QByteArray &path);

struct TDriveEntry {
    QChar Letter;
    QByteArray Root;  // normalised Linux folder
};
struct TSmbEntry {
    QString Server;
    QString Share;
    QStringList SubParts;   // folder inside the share that is mounted; empty for the share
    QByteArray MountPoint;  // normalised Linux folder
};
struct TMountEntry {
    QByteArray Source;      // octal escapes resolved
    QByteArray MountPoint;  // normalised Linux folder
    QByteArray Type;
};
QList<TDriveEntry> DriveEntries();
QList<TSmbEntry> SmbEntries();
// Every mount of a table in /proc/self/mounts form.
QList<TMountEntry> ParseMountEntries(const QByteArray &table);
// The SMB mounts (cifs, smb3, smbfs) of a table in /proc/self/mounts form.
QList<TSmbEntry> ParseMountTable(const QByteArray &table);

// The drive whose folder covers `linuxPath` (normalised), deepest first, lowest letter on a tie.
std::optional<TDriveEntry> DriveCovering(const QList<TDriveEntry> &drives, const QByteArray &linuxPath);
// The SMB mount whose mount point covers `linuxPath` (normalised), deepest first.
std::optional<TSmbEntry> SmbCovering(const QList<TSmbEntry> &mounts, const QByteArray &linuxPath);
// The Windows names of the components of `linuxPath` below `root` (both normalised).
QStringList WindowsPartsBelow(const QByteArray &root, const QByteArray &linuxPath);

// A Windows path resolved to the file system.
struct TResolved {
    QByteArray Linux;          // the whole Linux path
    qsizetype RootLength = 0;  // bytes of Linux that are the drive's or share's folder
    QString Server;            // for UNC paths: the names as the mount table spells them
    QString Share;
    bool AtRoot() const { return Linux.size() == RootLength; }
};
// Resolves a parsed path: the drive or share gives the folder; each component is
// looked up exactly, then by a unique case-insensitive match; components that do not
// exist are kept as written. nullopt for an unknown drive or share, or an ambiguous
// case-insensitive match.
std::optional<TResolved> Resolve(const TWindowsPath &path);

}  // namespace kernel::detail
