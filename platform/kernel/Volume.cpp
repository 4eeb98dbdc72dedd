// Volume information of drives and shares, from the Linux file system below them.
#include "Paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "FileRead.h"
#include "Files.h"
#include "PathCodec.h"

namespace kernel {

namespace {

using namespace detail;

// These are the file-system magic numbers that statfs reports in f_type. They are held as long
// because FillFromFileSystem casts that field to long before comparing.
constexpr long KCifsMagic = 0xFF534D42;
constexpr long KSmb2Magic = 0xFE534D42;
constexpr long KSmbMagic = 0x517B;
constexpr long KNfsMagic = 0x6969;
constexpr long KIsoMagic = 0x9660;
constexpr long KUdfMagic = 0x15013346;
constexpr long KTmpfsMagic = 0x01021994;
constexpr long KRamfsMagic = static_cast<long>(0x858458f6);
constexpr long KMsdosMagic = 0x4d44;
constexpr long KExfatMagic = 0x2011BAB0;

// Lets unique_ptr own a DIR, so that LabelOfDevice closes the folder on each way out, including
// the return inside its loop. unique_ptr does not call the deleter for a null pointer, so a failed
// opendir needs no special care.
struct TDirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

// A one-line file of /sys, trimmed; empty when it cannot be read.
QByteArray ReadSmallFile(const QByteArray &path)
{
    QByteArray bytes;
    ReadRegularFile(path, bytes, {64, true});
    return bytes.trimmed();
}

// Whether the block device (a disk or one of its partitions) says it is removable.
bool IsRemovableDevice(dev_t device)
{
    // For device 8:1 the link is /sys/dev/block/8:1, which realpath turns into the device's own
    // folder, such as one ending in block/sda/sda1.
    const QByteArray link = "/sys/dev/block/" + QByteArray::number(major(device)) + ':'
                            + QByteArray::number(minor(device));
    char real[PATH_MAX];
    if (!realpath(link.constData(), real))
        return false;
    QByteArray disk(real);
    struct stat st;
    // A partition's folder holds a file named "partition", but the removable flag sits with the
    // whole disk. The last path component is therefore dropped: block/sda/sda1 becomes block/sda.
    if (stat((disk + "/partition").constData(), &st) == 0)
        disk = disk.left(disk.lastIndexOf('/'));
    // A flag that cannot be read comes back empty, so the device counts as not removable.
    return ReadSmallFile(disk + "/removable") == "1";
}

// udev writes unusual characters of a label as "\xHH".
QByteArray UnescapeUdev(const QByteArray &name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // All four characters of the escape must be there, so i + 3 has to be a valid index.
        // "My\x20Disk" becomes "My Disk": i += 3 and the loop's own ++i step past the escape
        // together. A sequence whose digits do not parse is copied as it stands.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int value = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(name[i]);
    }
    return out;
}

// Searches backwards, from the labels to the device. stat follows each link, so st_rdev is the
// number of the device the link leads to, while st_dev would name the file system that holds the
// device node. The result is empty when the folder is missing or no entry matches.
QString LabelOfDevice(dev_t device)
{
    const QByteArray folder("/dev/disk/by-label");
    std::unique_ptr<DIR, TDirCloser> dir(opendir(folder.constData()));
    if (!dir)
        return {};
    while (const dirent *entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st;
        const QByteArray path = folder + '/' + entry->d_name;
        if (stat(path.constData(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) {
            const QByteArray label = UnescapeUdev(entry->d_name);
            return DecodeName(std::string_view(label.constData(), std::size_t(label.size())), false);
        }
    }
    return {};
}

// XORs the two halves so that the high bits count in the 32-bit result too: 0x0000000100000002
// gives 3.
std::uint32_t Fold(std::uint64_t value)
{
    return std::uint32_t(value) ^ std::uint32_t(value >> 32);
}

// Type, serial number and label from the file system holding `folder`.
void FillFromFileSystem(const QByteArray &folder, TVolumeInfo &info, bool remote)
{
    struct stat st;
    struct statfs fs;
    // On this path the serial number and label stay as the caller left them.
    if (stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || statfs(folder.constData(), &fs) != 0) {
        info.DriveType = DRIVE_NO_ROOT_DIR;
        return;
    }
    std::uint32_t fsid = 0;
    static_assert(sizeof fs.f_fsid == 2 * sizeof(int));
    // The bytes of f_fsid are copied out rather than read through its members, whose names differ
    // between C libraries. The static_assert stops the build if the size is not that of two ints.
    int words[2];
    std::memcpy(words, &fs.f_fsid, sizeof words);
    fsid = std::uint32_t(words[0]) ^ std::uint32_t(words[1]);
    // Two equal words cancel out to 0, just like an id that is zero; the device number then serves
    // as the serial number.
    info.SerialNumber = fsid != 0 ? fsid : Fold(std::uint64_t(st.st_dev));

    const long type = static_cast<long>(fs.f_type);
    // `remote` lets the caller's knowledge of the mount decide even when the magic number is none
    // of these four. Remote volumes return here, before the label lookup, so their Label is left
    // untouched.
    if (remote || type == KCifsMagic || type == KSmb2Magic || type == KSmbMagic || type == KNfsMagic) {
        info.DriveType = DRIVE_REMOTE;
        return;
    }
    if (type == KIsoMagic || type == KUdfMagic)
        info.DriveType = DRIVE_CDROM;
    else if (type == KTmpfsMagic || type == KRamfsMagic)
        info.DriveType = DRIVE_RAMDISK;
    else if ((type == KMsdosMagic || type == KExfatMagic) && IsRemovableDevice(st.st_dev))
        info.DriveType = DRIVE_REMOVABLE;
    else
        info.DriveType = DRIVE_FIXED;
    // Major number 0 marks a file system without a block device of its own, such as tmpfs, so no
    // label link could match it.
    if (major(st.st_dev) != 0)
        info.Label = LabelOfDevice(st.st_dev);
}

// The SMB mount holding `folder`, looked up by the path as written and by its real path.
std::optional<TSmbEntry> SmbHolding(const QList<TSmbEntry> &mounts, QByteArray &folder)
{
    if (std::optional<TSmbEntry> mount = SmbCovering(mounts, folder))
        return mount;
    char real[PATH_MAX];
    if (!realpath(folder.constData(), real))
        return std::nullopt;
    const QByteArray resolved = NormalizeLinuxPath(real);
    std::optional<TSmbEntry> mount = SmbCovering(mounts, resolved);
    // The caller's folder is replaced so that it is spelled like the mount point that matched;
    // VolumeOf passes both to WindowsPartsBelow. A hit on the path as written leaves it alone.
    if (mount)
        folder = resolved;
    return mount;
}

}  // namespace

std::optional<TVolumeInfo> VolumeOf(const QString &windowsPath)
{
    const std::optional<TWindowsPath> parsed = ParseWindowsPath(windowsPath);
    if (!parsed)
        return std::nullopt;
    TVolumeInfo info{};
    const QList<TSmbEntry> mounts = SmbEntries();
    if (parsed->Unc) {
        TWindowsPath share = *parsed;
        // The folders are dropped to ask for the share itself first: \\server\share\a\b is looked
        // up as \\server\share.
        share.Parts.clear();
        std::optional<TResolved> where = Resolve(share);
        if (!where)
            where = Resolve(*parsed);  // only a folder inside the share is mounted
        if (!where)
            return std::nullopt;
        // Server and share are taken from what Resolve found, so Root and NetName do not depend on
        // how the caller spelled them.
        share.Server = where->Server;
        share.Share = where->Share;
        info.Root = FormatWindowsPath(share) + '\\';
        info.NetName = FormatWindowsPath(share);
        FillFromFileSystem(where->Linux.left(where->RootLength), info, true);
        if (info.DriveType != DRIVE_NO_ROOT_DIR)
            info.DriveType = DRIVE_REMOTE;
        return info;
    }

    const QList<TDriveEntry> drives = DriveEntries();
    const auto drive = std::find_if(drives.begin(), drives.end(),
                                    [&](const TDriveEntry &d) { return d.Letter == parsed->Drive; });
    if (drive == drives.end())
        return std::nullopt;
    info.Root = QString(drive->Letter) + QLatin1String(":\\");
    QByteArray folder = drive->Root;
    const std::optional<TSmbEntry> mount = SmbHolding(mounts, folder);
    if (mount) {
        TWindowsPath unc;
        unc.Unc = true;
        unc.Server = mount->Server;
        unc.Share = mount->Share;
        // The drive's root may lie below the mount point, and the mount itself may start inside
        // the share, so both groups of folders go into the network path.
        unc.Parts = mount->SubParts + WindowsPartsBelow(mount->MountPoint, folder);
        info.NetName = FormatWindowsPath(unc);
        info.DeviceName = QString(drive->Letter) + ':';
    }
    FillFromFileSystem(drive->Root, info, mount.has_value());
    return info;
}

std::uint32_t GetDriveTypeW(const QString &root)
{
    // An empty root stands for the volume of the current directory. A path that VolumeOf cannot
    // place gives DRIVE_NO_ROOT_DIR.
    const QString path = root.isEmpty() ? GetCurrentDirectoryW() : root;
    const std::optional<TVolumeInfo> volume = VolumeOf(path);
    return volume ? volume->DriveType : DRIVE_NO_ROOT_DIR;
}

}  // namespace kernel
