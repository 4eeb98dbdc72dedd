#include "PathCodec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "FileStamp.h"
#include "platform/bytes/Unicode.h"

namespace kernel::detail {

namespace {

constexpr char16_t KEscapeBase = 0xF000;

// The characters Windows forbids in names, by ASCII code.
constexpr auto KForbidden = [] {
    std::array<bool, 128> table{};
    for (const char c : {'\\', '/', ':', '*', '?', '"', '<', '>', '|'})
        table[std::size_t(c)] = true;
    return table;
}();

bool IsForbidden(char16_t c)
{
    return c < KForbidden.size() && KForbidden[c];
}

struct TDirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

// The Windows names of a folder's entries, as last read, by folder. A folder's listing
// is read again only when the folder changed; lookups that miss (a folder probed for a
// file it does not hold, as every folder of a tree is) cost one stat then.
class TListingCache {
public:
    // Calls match(names) with the entries of dir (raw bytes and Windows names); false
    // when dir cannot be read.
    template<typename F>
    bool With(const QByteArray &dir, F match)
    {
        struct stat st;
        if (stat(dir.constData(), &st) != 0)
            return false;
        const std::lock_guard<std::mutex> lock(FLock);
        auto found = FListings.find(dir);
        if (found == FListings.end() || !found->second.Matches(st)) {
            TListing listing;
            if (!Read(dir, listing))
                return false;
            listing.Stamp = TFileStamp::Of(st);
            listing.Trusted = listing.Stamp.Settled();
            if (found != FListings.end()) {
                FNames -= found->second.Names.size();
                FListings.erase(found);
            }
            if (FNames + listing.Names.size() > MaxNames || FListings.size() >= MaxFolders) {
                FListings.clear();
                FNames = 0;
            }
            FNames += listing.Names.size();
            found = FListings.emplace(dir, std::move(listing)).first;
        }
        match(found->second.Raw, found->second.Names);
        return true;
    }

private:
    static constexpr std::size_t MaxNames = 500000;
    static constexpr std::size_t MaxFolders = 4096;
    struct TListing {
        std::vector<QByteArray> Raw;
        std::vector<QString> Names;
        TFileStamp Stamp;      // of the folder when it was read
        bool Trusted = false;  // the stamp had settled then; else the folder is read again
        bool Matches(const struct stat &st) const { return Trusted && Stamp == TFileStamp::Of(st); }
    };
    static bool Read(const QByteArray &dir, TListing &listing)
    {
        std::unique_ptr<DIR, TDirCloser> handle(opendir(dir.constData()));
        if (!handle)
            return false;
        while (const dirent *entry = readdir(handle.get())) {
            const std::string_view bytes(entry->d_name);
            if (bytes == "." || bytes == "..")
                continue;
            listing.Raw.emplace_back(bytes.data(), qsizetype(bytes.size()));
            listing.Names.push_back(DecodeName(bytes, true));
        }
        return true;
    }

    std::mutex FLock;  // guards everything below; any thread
    std::map<QByteArray, TListing> FListings;
    std::size_t FNames = 0;
};

TListingCache &ListingCache()
{
    static auto *cache = new TListingCache;  // never destroyed: workers may resolve while the process ends
    return *cache;
}

// Finds the one entry of `dir` whose Windows name equals `name` ignoring case.
// 0 matches (or a folder that cannot be read): nullopt in `found`, true; several:
// false (ambiguous).
bool FindIgnoringCase(const QByteArray &dir, const QString &name, std::optional<QByteArray> &found)
{
    found.reset();
    bool unique = true;
    ListingCache().With(dir, [&](const std::vector<QByteArray> &raw, const std::vector<QString> &names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (found) {
                unique = false;
                return;
            }
            found = raw[i];
        }
    });
    if (!unique)
        found.reset();
    return unique;
}

QByteArray JoinLinux(const QByteArray &dir, const QByteArray &name)
{
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

}  // namespace

std::size_t DecodeNameInto(std::string_view bytes, bool windowsForm, char16_t *out)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t o = 0;
    const auto ascii = [windowsForm](unsigned char c) {
        return char16_t(windowsForm && KForbidden[c] ? KEscapeBase + c : c);
    };
    for (std::size_t i = 0; i < n;) {
        // Most names are plain ASCII: eight bytes at a time while none has its high bit
        // set (the forbidden characters are checked by the table on the way).
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, b + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            for (int k = 0; k < 8; ++k, ++i)
                out[o++] = ascii(b[i]);
        }
        if (i >= n)
            break;
        const unsigned char c = b[i];
        if (c < 0x80) {
            out[o++] = ascii(c);
            ++i;
            continue;
        }
        const auto decoded = byteio::DecodeUtf8At(bytes, i);
        if (!decoded) {
            out[o++] = char16_t(KEscapeBase + c);
            ++i;
            continue;
        }
        const char32_t cp = decoded->Value;
        if (cp >= 0x10000) {
            out[o++] = QChar::highSurrogate(cp);
            out[o++] = QChar::lowSurrogate(cp);
        } else {
            out[o++] = char16_t(cp);
        }
        i += decoded->Length;
    }
    return o;
}

QString DecodeName(std::string_view bytes, bool windowsForm)
{
    QString out(qsizetype(bytes.size()), Qt::Uninitialized);  // UTF-16 never needs more units than UTF-8 bytes
    out.truncate(qsizetype(DecodeNameInto(bytes, windowsForm, reinterpret_cast<char16_t *>(out.data()))));
    return out;
}

QByteArray EncodeName(QStringView text, bool windowsForm)
{
    // Written into a buffer of the largest size (3 bytes per unit, and the room the
    // encoder asks for) and cut to length:
    // every file look-up encodes its whole path.
    QByteArray out(text.size() * 3 + 1, Qt::Uninitialized);
    char *d = out.data();
    std::size_t n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            d[n++] = char(u);
        } else if (u >= KEscapeBase + 0x80 && u <= KEscapeBase + 0xFF) {
            d[n++] = char(u - KEscapeBase);
        } else if (windowsForm && u > KEscapeBase && u < KEscapeBase + 0x80 && IsForbidden(u - KEscapeBase)
                   && u != KEscapeBase + '/') {
            d[n++] = char(u - KEscapeBase);
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            n += byteio::EncodeUtf8(QChar::surrogateToUcs4(u, text[i + 1].unicode()), d + n);  // 4 bytes for 2 units
            ++i;
        } else {
            // A lone surrogate is written in the 3-byte form so distinct names stay distinct.
            n += byteio::EncodeUtf8(u, d + n);
        }
    }
    out.truncate(qsizetype(n));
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

    // Spelled as on disk, the whole path takes one lstat; so does a missing last
    // component of a folder that is spelled right (a file probed for, most often).
    QByteArray exact = out.Linux;
    for (const QString &part : parts)
        exact = JoinLinux(exact, EncodeName(part, true));
    struct stat st;
    if (parts.isEmpty() || lstat(exact.constData(), &st) == 0) {
        out.Linux = exact;
        return out;
    }
    const int lastError = errno;
    const QByteArray parent = parts.size() == 1 ? out.Linux : exact.left(exact.lastIndexOf('/'));
    if (parts.size() == 1 || lstat(parent.constData(), &st) == 0) {
        out.Linux = parent;
        if (lastError == ENOENT) {
            std::optional<QByteArray> found;
            if (!FindIgnoringCase(parent, parts.last(), found))
                return std::nullopt;
            if (found) {
                out.Linux = JoinLinux(parent, *found);
                return out;
            }
        }
        out.Linux = exact;
        return out;
    }

    bool searching = true;  // false once a component is missing: nothing below it to look up
    for (const QString &part : parts) {
        const QByteArray name = EncodeName(part, true);
        QByteArray next = JoinLinux(out.Linux, name);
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
