#include "PathCodec.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/bytes/Unicode.h"

namespace kernel::detail {

namespace {

constexpr char16_t KEscapeBase = 0xF000;

bool IsForbidden(char16_t c)
{
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

struct TDirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

// Finds the one entry of `dir` whose Windows name equals `name` ignoring case.
// 0 matches: nullopt in `found`, true; several: false (ambiguous).
bool FindIgnoringCase(const QByteArray &dir, const QString &name, std::optional<QByteArray> &found)
{
    found.reset();
    std::unique_ptr<DIR, TDirCloser> handle(opendir(dir.constData()));
    if (!handle)
        return true;
    while (const dirent *entry = readdir(handle.get())) {
        const std::string_view bytes(entry->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        if (DecodeName(bytes, true).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            return false;
        found = QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    return true;
}

QByteArray JoinLinux(const QByteArray &dir, const QByteArray &name)
{
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

}  // namespace

QString DecodeName(std::string_view bytes, bool windowsForm)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    QString out(qsizetype(n), Qt::Uninitialized);  // UTF-16 never needs more units than UTF-8 bytes
    QChar *d = out.data();
    qsizetype o = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            d[o++] = QChar(char16_t(windowsForm && IsForbidden(c) ? KEscapeBase + c : c));
            ++i;
            continue;
        }
        const auto decoded = byteio::DecodeUtf8At(bytes, i);
        if (!decoded) {
            d[o++] = QChar(char16_t(KEscapeBase + c));
            ++i;
            continue;
        }
        const char32_t cp = decoded->Value;
        if (cp >= 0x10000) {
            d[o++] = QChar(QChar::highSurrogate(cp));
            d[o++] = QChar(QChar::lowSurrogate(cp));
        } else {
            d[o++] = QChar(char16_t(cp));
        }
        i += decoded->Length;
    }
    out.truncate(o);
    return out;
}

QByteArray EncodeName(QStringView text, bool windowsForm)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= KEscapeBase + 0x80 && u <= KEscapeBase + 0xFF) {
            out.append(char(u - KEscapeBase));
        } else if (windowsForm && u > KEscapeBase && u < KEscapeBase + 0x80 && IsForbidden(u - KEscapeBase)
                   && u != KEscapeBase + '/') {
            out.append(char(u - KEscapeBase));
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            byteio::AppendUtf8(out, QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else {
            // A lone surrogate is written in the 3-byte form so distinct names stay distinct.
            byteio::AppendUtf8(out, u);
        }
    }
    return out;
}

QByteArray NormalizeLinuxPath(const QByteArray &path)
{
    if (!path.startsWith('/'))
        return {};
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    QByteArray out;
    for (const QByteArray &part : parts)
        out += '/' + part;
    return out.isEmpty() ? QByteArray("/") : out;
}

bool LinuxPathCovers(const QByteArray &root, const QByteArray &path)
{
    if (root == "/")
        return path.startsWith('/');
    return path == root || (path.startsWith(root) && path.at(root.size()) == '/');
}

std::optional<TDriveEntry> DriveCovering(const QList<TDriveEntry> &drives, const QByteArray &linuxPath)
{
    std::optional<TDriveEntry> best;
    for (const TDriveEntry &drive : drives) {
        if (!LinuxPathCovers(drive.Root, linuxPath))
            continue;
        // Sorted by letter: only a strictly deeper folder replaces an earlier letter.
        if (!best || drive.Root.size() > best->Root.size())
            best = drive;
    }
    return best;
}

std::optional<TSmbEntry> SmbCovering(const QList<TSmbEntry> &mounts, const QByteArray &linuxPath)
{
    std::optional<TSmbEntry> best;
    for (const TSmbEntry &mount : mounts) {
        if (LinuxPathCovers(mount.MountPoint, linuxPath)
            && (!best || mount.MountPoint.size() > best->MountPoint.size()))
            best = mount;
    }
    return best;
}

QStringList WindowsPartsBelow(const QByteArray &root, const QByteArray &linuxPath)
{
    QStringList out;
    const QByteArray rest = linuxPath.mid(root == "/" ? 1 : root.size() + 1);
    for (const QByteArray &part : rest.split('/')) {
        if (!part.isEmpty())
            out.append(DecodeName(std::string_view(part.constData(), std::size_t(part.size())), true));
    }
    return out;
}

std::optional<TResolved> Resolve(const TWindowsPath &path)
{
    TResolved out;
    QStringList parts = path.Parts;
    if (path.Unc) {
        // The deepest mount of this share whose folder inside the share leads the path.
        std::optional<TSmbEntry> best;
        for (const TSmbEntry &mount : SmbEntries()) {
            if (mount.Server.compare(path.Server, Qt::CaseInsensitive) != 0
                || mount.Share.compare(path.Share, Qt::CaseInsensitive) != 0 || mount.SubParts.size() > parts.size())
                continue;
            bool leads = true;
            for (qsizetype i = 0; leads && i < mount.SubParts.size(); ++i)
                leads = mount.SubParts[i].compare(parts[i], Qt::CaseInsensitive) == 0;
            if (leads && (!best || mount.SubParts.size() > best->SubParts.size()))
                best = mount;
        }
        if (!best)
            return std::nullopt;
        out.Linux = best->MountPoint;
        out.Server = best->Server;
        out.Share = best->Share;
        parts = parts.mid(best->SubParts.size());
    } else if (path.UnixRoot) {
        out.Linux = "/";
    } else {
        const QList<TDriveEntry> drives = DriveEntries();
        const auto it = std::find_if(drives.begin(), drives.end(),
                                     [&](const TDriveEntry &d) { return d.Letter == path.Drive; });
        if (it == drives.end())
            return std::nullopt;
        out.Linux = it->Root;
    }
    out.RootLength = out.Linux.size();

    bool searching = true;  // false once a component is missing: nothing below it to look up
    for (const QString &part : parts) {
        const QByteArray name = EncodeName(part, true);
        QByteArray next = JoinLinux(out.Linux, name);
        struct stat st;
        if (searching && lstat(next.constData(), &st) != 0) {
            searching = false;
            if (errno == ENOENT) {
                std::optional<QByteArray> found;
                if (!FindIgnoringCase(out.Linux, part, found))
                    return std::nullopt;
                if (found) {
                    next = JoinLinux(out.Linux, *found);
                    searching = true;
                }
            }
        }
        out.Linux = next;
    }
    return out;
}

}  // namespace kernel::detail
