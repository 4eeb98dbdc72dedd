/*
 * Converts between item ID lists and places in the namespace, and gives items their names,
 * attributes and order. Locate walks a list through LocateStep, one item at a time; LocateChild
 * takes the same step from a known parent, so both reach the same place. IDListFromPath goes the
 * other way, splitting a Windows path and building one item per level from drive, mount and file
 * data. Sorting has two forms that must agree: CompareNames works on a pair of names, while the
 * order keys spell the same order as plain units or bytes. A change to one of them needs the same
 * change in the other.
 */
#include "FolderShared.h"

#include <cstring>
#include <string_view>

#include "LookScope.h"
#include "platform/kernel/Paths.h"

using namespace shellitem;

namespace shellns {

namespace {

// Sort indexes as the Windows Shell writes them, so the desktop shows the user's
// folder, Computer, Network and the Recycle Bin in its usual order. The user's folder
// is named after the user (UserFilesName).
const std::vector<TRootFolderInfo> GRoots = {
    {CLSID_UsersFiles, 0x44, "", true},
    {CLSID_MyDocuments, 0x48, "Dokumente", false},
    {CLSID_MyComputer, 0x50, "Computer", true},
    {CLSID_NetworkPlaces, 0x58, "Netzwerk", true},
    {CLSID_RecycleBin, 0x60, "Papierkorb", true},
    {CLSID_Internet, 0x68, "Internet", false},
    {CLSID_ControlPanel, 0x70, "Systemsteuerung", true},
    {CLSID_Printers, 0x70, "Drucker", false},
    {CLSID_ControlPanelCategories, 0x80, "Systemsteuerung", false},
};

// A drive root already ends in a backslash: "C:\" and "a" give "C:\a", and "C:\a" and "b" give
// "C:\a\b". An empty folder leaves the name alone, without a leading separator.
QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith('\\') ? folder + name : folder + '\\' + name;
}

QString ClsidText(const CLSID &clsid)
{
    return QString::fromLatin1(clsid.ToString());
}

// Digits of other scripts do not count. CompareNames and MakeNameOrderKey both rely on this test,
// so they cut names into the same digit runs.
bool IsAsciiDigit(QChar c)
{
    return c >= '0' && c <= '9';
}

int Sign(qsizetype v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Stops at the first real subfolder. The entries "." and ".." are directories too and would make
// an empty folder look as if it had one. A folder that cannot be listed counts as having none.
bool HasSubFolder(const QString &folder)
{
    kernel::WIN32_FIND_DATAW data;
    kernel::HANDLE_FIND h = kernel::FindFirstFileW(JoinPath(folder, QStringLiteral("*")), data);
    if (h == kernel::INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        if ((data.dwFileAttributes & kernel::FILE_ATTRIBUTE_DIRECTORY) && data.cFileName != QLatin1String(".")
            && data.cFileName != QLatin1String(".."))
            found = true;
    } while (!found && kernel::FindNextFileW(h, data));
    kernel::FindClose(h);
    return found;
}

}  // namespace

const std::vector<TRootFolderInfo> &RootFolders()
{
    return GRoots;
}

const TRootFolderInfo *FindRootFolder(const CLSID &clsid)
{
    for (const TRootFolderInfo &info : GRoots)
        if (info.Clsid == clsid)
            return &info;
    return nullptr;
}

// A CLSID that is not in the table still gets an item, with sort index 0, which puts it before the
// known roots in CompareItems.
std::vector<std::uint8_t> RootItemFor(const CLSID &clsid)
{
    const TRootFolderInfo *info = FindRootFolder(clsid);
    return MakeRootItem(clsid, info ? info->SortIndex : 0);
}

namespace {

// One step of Locate: where `item` leads from `loc` (the place of the items before
// it; `first` for the list's first item). False for a list that names no place.
bool LocateStep(TLocation &loc, const TShellItem &item, bool first)
{
    // A step that fails may already have changed loc, so both callers drop it and return a fresh
    // TLocation.
    switch (item.Kind) {
    case TItemKind::Root:
        if (!first)
            return false;
        loc.Root = item.Clsid;
        // These two roots stand for real folders, so they become a Folder with a path and file
        // items may follow them. The other roots stay Virtual; below those, only drives under
        // Computer and network items under the network root are accepted.
        if (item.Clsid == CLSID_MyDocuments || item.Clsid == CLSID_UsersFiles) {
            const std::optional<QString> linux = SpecialFolderLinuxPath(
                item.Clsid == CLSID_MyDocuments ? CSIDL_PERSONAL : CSIDL_PROFILE);
            const std::optional<QString> windows = linux ? kernel::LinuxToWindows(*linux) : std::nullopt;
            if (!windows)
                return false;
            loc.Kind = TLocation::Folder;
            loc.Path = *windows;
        } else {
            loc.Kind = TLocation::Virtual;
        }
        return true;
    case TItemKind::Drive:
        if (loc.Kind != TLocation::Virtual || loc.Root != CLSID_MyComputer)
            return false;
        loc.Kind = TLocation::Drive;
        // The root keeps its backslash, as "C:\", because "C:" alone would mean the current
        // directory on that drive.
        loc.Path = QString(item.DriveLetter) + QStringLiteral(":\\");
        return true;
    case TItemKind::Network: {
        // Network items may follow the network root or a server, but not a share: a share is a
        // Folder from then on, and file items continue from it.
        const bool inNetwork = (loc.Kind == TLocation::Virtual && loc.Root == CLSID_NetworkPlaces)
                               || loc.Kind == TLocation::Server;
        if (!inNetwork)
            return false;
        if (item.NetType == std::uint8_t(TNetType::Server)) {
            loc.Kind = TLocation::Server;
            // The location may come with or without its leading backslashes; both "srv" and
            // "\\srv" end as "\\srv".
            loc.Path = item.Location.startsWith(QLatin1String("\\\\")) ? item.Location
                                                                       : QStringLiteral("\\\\") + item.Location;
        } else if (item.NetType == std::uint8_t(TNetType::Share)) {
            // A full location replaces the path reached so far. A bare share name needs the server
            // before it: after "\\srv", the item "data" gives "\\srv\data", and with no server the
            // list names no place.
            if (item.Location.startsWith(QLatin1String("\\\\")))
                loc.Path = item.Location;
            else if (loc.Kind == TLocation::Server)
                loc.Path = JoinPath(loc.Path, item.Location);
            else
                return false;
            loc.Kind = TLocation::Folder;
        }
        // Domains, providers and "entire network" name no place of their own.
        return true;
    }
    case TItemKind::FileSystem:
        // A file item at the start of a list lies on the desktop, so its path begins at the
        // desktop's directory. Later ones need a drive or folder before them; nothing can lie
        // below a file.
        if (first) {
            loc.Path = DesktopDirectory();
            if (loc.Path.isEmpty())
                return false;
        } else if (loc.Kind != TLocation::Drive && loc.Kind != TLocation::Folder) {
            return false;
        }
        if (item.Name.isEmpty())
            return false;
        loc.Path = JoinPath(loc.Path, item.Name);
        loc.Kind = item.IsFolder ? TLocation::Folder : TLocation::File;
        return true;
    default:
        return false;
    }
}

}  // namespace

TLocation Locate(PCIDLIST_ABSOLUTE pidl)
{
    TLocation loc;
    if (!pidl)
        return loc;
    // An empty list is the desktop itself, while a null one gives the default TLocation.
    if (ILIsEmpty(pidl)) {
        loc.Kind = TLocation::Desktop;
        return loc;
    }
    bool first = true;
    for (PCUIDLIST_RELATIVE p = pidl; !ILIsEmpty(p); p = ILGetNext(p), first = false) {
        // One unreadable or misplaced item makes the whole list invalid; the part walked before it
        // is not returned.
        const std::optional<TShellItem> item = ReadFirstItem(p);
        if (!item || !LocateStep(loc, *item, first))
            return {};
    }
    return loc;
}

TLocation LocateChild(const TLocation &parent, const TShellItem &item)
{
    TLocation loc = parent;
    // A child of the desktop is the first item of its full list, so it is stepped as such. This is
    // what allows root items there and places file items in the desktop's directory.
    if (parent.Kind == TLocation::Invalid || !LocateStep(loc, item, parent.Kind == TLocation::Desktop))
        return {};
    return loc;
}

QString TSplitPath::RootPath() const
{
    // The three forms are "C:\", "\\srv" for a server alone, and "\\srv\share\". Only the lone
    // server has no closing backslash.
    if (!Drive.isNull())
        return QString(Drive) + QStringLiteral(":\\");
    if (Share.isEmpty())
        return QStringLiteral("\\\\") + Server;
    return QStringLiteral("\\\\") + Server + '\\' + Share + '\\';
}

// Gives the path of the first count parts: for C:\a\b, Join(0) is "C:\", Join(1) is "C:\a", and a
// count beyond the parts gives the whole path.
QString TSplitPath::Join(qsizetype count) const
{
    QString path = RootPath();
    for (qsizetype i = 0; i < count && i < Parts.size(); ++i)
        path = JoinPath(path, Parts[i]);
    return path;
}

std::optional<TSplitPath> SplitWindowsPath(const QString &input)
{
    // The namespace lists servers by themselves, and its parsing keeps ".." at the root.
    const std::optional<kernel::TWindowsPath> parsed = kernel::ParseWindowsPath(
        input, {.ServerAlone = true, .DotDotStopsAtRoot = true});
    if (!parsed)
        return std::nullopt;
    return TSplitPath{*parsed};
}

TFileItemData FileItemDataOf(const kernel::WIN32_FIND_DATAW &data)
{
    TFileItemData item;
    item.Name = data.cFileName;
    item.IsFolder = (data.dwFileAttributes & kernel::FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.Size = data.nFileSize;
    item.Attributes = data.dwFileAttributes;
    item.Modified = data.ftLastWriteTime;
    item.Created = data.ftCreationTime;
    item.Accessed = data.ftLastAccessTime;
    return item;
}

HRESULT IDListFromPath(const QString &path, bool mustExist, PIDLIST_ABSOLUTE *pidl, TFileItemData *last)
{
    // With mustExist, each level must be found, and a miss fails with ERROR_FILE_NOT_FOUND.
    // Without it, data found on disk is still used and only the gaps are filled from the path's
    // text. The output is null after a failure.
    if (!pidl)
        return E_POINTER;
    *pidl = nullptr;
    const std::optional<TSplitPath> split = SplitWindowsPath(path);
    if (!split)
        return E_INVALIDARG;
    const HRESULT notFound = HResultFromWin32(ERROR_FILE_NOT_FOUND);
    std::vector<std::vector<std::uint8_t>> items;
    if (!split->Drive.isNull()) {
        if (mustExist) {
            bool mapped = false;
            for (const kernel::TDrive &drive : kernel::DriveMap())
                mapped = mapped || drive.Letter == split->Drive;
            // A mapped letter is not enough: the root directory behind it must be there too.
            if (!mapped || !kernel::DirectoryExists(split->RootPath()))
                return notFound;
        }
        items.push_back(RootItemFor(CLSID_MyComputer));
        items.push_back(MakeDriveItem(split->Drive));
    } else {
        if (mustExist) {
            // Only mounted shares count as existing; the network is not searched. A server alone
            // is known as soon as one of its shares is mounted. Names are compared without regard
            // to case.
            bool known = false;
            for (const kernel::TSmbMount &mount : kernel::SmbMounts())
                known = known
                        || (mount.Server.compare(split->Server, Qt::CaseInsensitive) == 0
                            && (split->Share.isEmpty() || mount.Share.compare(split->Share, Qt::CaseInsensitive) == 0));
            if (!known)
                return notFound;
        }
        items.push_back(RootItemFor(CLSID_NetworkPlaces));
        // Server and share items carry their full locations, "\\srv" and "\\srv\share", the form
        // LocateStep takes as it stands.
        items.push_back(MakeNetworkItem(TNetType::Server, QStringLiteral("\\\\") + split->Server));
        if (!split->Share.isEmpty())
            items.push_back(
                MakeNetworkItem(TNetType::Share, QStringLiteral("\\\\") + split->Server + '\\' + split->Share));
    }
    const qsizetype count = split->Parts.size();
    // One walk down the folders: a lookup per level would resolve the whole prefix again.
    std::vector<std::optional<kernel::WIN32_FIND_DATAW>> along;
    if (count > 0)
        along = kernel::GetFileDataAlongPath(split->Join(count));
    for (qsizetype i = 0; i < count; ++i) {
        const bool isLast = i == count - 1;
        TFileItemData data;
        // An entry is used only if the walk returned one slot per part; otherwise the slots could
        // not be matched to the parts by index.
        if (qsizetype(along.size()) == count && along[std::size_t(i)]) {
            data = FileItemDataOf(*along[std::size_t(i)]);
            // A file in the middle of the path cannot contain the parts after it.
            if (mustExist && !isLast && !data.IsFolder)
                return notFound;
        } else if (mustExist) {
            return notFound;
        } else {
            data.Name = split->Parts[i];
            // A part with no data is a folder when something follows it. The last one is a folder
            // only if the path ends in a separator: in "C:\a\b" b becomes a file, in "C:\a\b\" a
            // folder.
            data.IsFolder = !isLast || split->TrailingSeparator;
            data.Attributes = data.IsFolder ? kernel::FILE_ATTRIBUTE_DIRECTORY : kernel::FILE_ATTRIBUTE_ARCHIVE;
        }
        // A path that is only a root has no parts, so last is left untouched and the caller must
        // set it beforehand.
        if (isLast && last)
            *last = data;
        items.push_back(MakeFileItem(data));
    }
    *pidl = MakeList(items);
    return *pidl ? S_OK : E_OUTOFMEMORY;
}

// Digit runs compare by their value, other characters by their folded code, so "a2" comes before
// "a10". Zero is returned only for identical names.
int CompareNames(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsAsciiDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsAsciiDigit(b[ej]))
                ++ej;
            qsizetype si = i, sj = j;
            // Leading zeros are skipped, but the last digit stays, so "000" compares as "0" and
            // not as an empty run.
            while (si < ei - 1 && a[si] == '0')
                ++si;
            while (sj < ej - 1 && b[sj] == '0')
                ++sj;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare digit by digit. Nothing is converted to an integer, so long runs cannot
            // overflow one.
            if (ei - si != ej - sj)
                return Sign((ei - si) - (ej - sj));
            const int digits = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (digits != 0)
                return Sign(digits);
            i = ei;
            j = ej;
            continue;
        }
        const char32_t x = a[i].toCaseFolded().unicode(), y = b[j].toCaseFolded().unicode();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is the beginning of the other, as far as this comparison goes; the one with
    // something left comes later.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Names equal up to case or leading zeros still need a fixed order: "a02" and "a2" tie above,
    // and here '0' against '2' puts "a02" first.
    return Sign(a.compare(b));
}

// The key spells a name so that comparing keys unit by unit orders them as
// CompareNames does: letters case-folded, and each run of digits as '0', the length
// of the run without its leading zeros, then those digits. A digit meets a non-digit
// only by its code, and every digit lies between the same two non-digits, so '0'
// stands for the whole run there.
namespace {

// The units of a name's order key, one call of put per unit: the case-folded name
// where each digit run becomes '0', its length without leading zeros, and the digits.
// A digit run of n units gives at most n + 2 units. The name is `length` units, unit
// i being at(i): a QString's or UTF-16LE bytes in an item, alike.
template<typename TAt, typename TPut>
void MakeNameOrderKey(qsizetype length, TAt at, TPut put)
{
    // The name "A010" becomes 'a', '0', 2, '1', '0'. Against "a9", which gives 'a', '0', 1, '9',
    // the length unit decides, and 9 comes before 10 as it should.
    for (qsizetype i = 0; i < length;) {
        const char16_t c = at(i);
        if (!IsAsciiDigit(c)) {
            // ASCII folds to lower case; the table is asked only beyond it.
            put(c < 0x80 ? (c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c) : QChar(c).toCaseFolded().unicode());
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < length && IsAsciiDigit(at(end)))
            ++end;
        qsizetype start = i;
        // This keeps the last digit of a run of zeros, as CompareNames does; the two must skip the
        // same zeros or their orders drift apart.
        while (start < end - 1 && at(start) == u'0')
            ++start;
        put(u'0');
        put(char16_t(end - start));
        for (qsizetype d = start; d < end; ++d)
            put(at(d));
        i = end;
    }
}

// Appends the key of a name of `length` units as big-endian bytes: room for the
// longest key first (three units per unit, two bytes each), written through a
// pointer, then cut to what was written.
template<typename TAt>
std::size_t AppendKeyBytes(qsizetype length, TAt at, std::vector<std::uint8_t> &out)
{
    // What out already holds is kept, so a caller can put other bytes before the key. The return
    // value counts only the bytes added here.
    const std::size_t start = out.size();
    // The worst case is a lone digit: "7" becomes '0', 1, '7', which is three units or six bytes.
    // The writer below does not check bounds and relies on this room.
    out.resize(start + 6 * std::size_t(length));
    std::uint8_t *p = out.data() + start;
    // The high byte goes first so that a plain byte comparison orders the units correctly: 0x00FF
    // comes before 0x0100, which low byte first would reverse.
    MakeNameOrderKey(length, at, [&p](char16_t unit) {
        *p++ = std::uint8_t(unit >> 8);
        *p++ = std::uint8_t(unit);
    });
    const std::size_t written = std::size_t(p - (out.data() + start));
    out.resize(start + written);
    return written;
}

}  // namespace

TNameOrderKey::TNameOrderKey(const QString &name) : Name(name)
{
    // Written in place (one key per item of a folder being sorted): three units per
    // unit of the name always suffice.
    Key.resize(3 * name.size());
    QChar *out = Key.data();
    MakeNameOrderKey(
        name.size(), [&name](qsizetype i) { return name[i].unicode(); },
        [&out](char16_t unit) { *out++ = QChar(unit); });
    // The distance the pointer has moved is the number of units written; the unused rest of the
    // room would otherwise take part in comparisons.
    Key.truncate(out - Key.constData());
}

// The key has no tie-breaker: names that differ only in case or leading zeros, such as "A1" and
// "a01", give the same bytes. A caller that needs CompareNames' full order must compare the names
// afterwards.
std::size_t AppendNameOrderKeyBytes(const QString &name, std::vector<std::uint8_t> &out)
{
    return AppendKeyBytes(
        name.size(), [&name](qsizetype i) { return name[i].unicode(); }, out);
}

std::size_t AppendNameOrderKeyBytesLE(std::span<const std::uint8_t> utf16le, std::vector<std::uint8_t> &out)
{
    // Units are put together from single bytes, so the span may start at any address. The result
    // matches what the QString form gives for the same name; a last odd byte is ignored.
    const std::uint8_t *b = utf16le.data();
    return AppendKeyBytes(
        qsizetype(utf16le.size() / 2), [b](qsizetype i) { return char16_t(b[2 * i] | (b[2 * i + 1] << 8)); }, out);
}

int CompareNameKeys(const TNameOrderKey &a, const TNameOrderKey &b)
{
    // Unit by unit, as CompareNames compares folded characters.
    const std::u16string_view x(reinterpret_cast<const char16_t *>(a.Key.utf16()), std::size_t(a.Key.size()));
    const std::u16string_view y(reinterpret_cast<const char16_t *>(b.Key.utf16()), std::size_t(b.Key.size()));
    const int order = Sign(x.compare(y));
    // Equal keys fall back to the original names, the same last step as in CompareNames.
    return order != 0 ? order : Sign(a.Name.compare(b.Name));
}

HRESULT OrderResult(int order)
{
    // The order travels in the low 16 bits: -1 becomes 0x0000FFFF, 0 and 1 stay as they are. The
    // value is thus never negative and counts as success; the caller reads the sign by taking the
    // low word as a signed 16-bit number.
    return static_cast<HRESULT>(static_cast<std::uint16_t>(static_cast<std::int16_t>(order)));
}

QString ItemName(const QString &folderPath, const TShellItem &item, SHGDNF flags)
{
    const bool parsing = (flags & SHGDN_FORPARSING) != 0;
    // For "a.txt" in C:\d, SHGDN_FORPARSING gives "C:\d\a.txt", but together with SHGDN_INFOLDER
    // just "a.txt". SHGDN_FORADDRESSBAR asks for the full path as well.
    const bool fullPath = (flags & (SHGDN_FORPARSING | SHGDN_FORADDRESSBAR)) && !(flags & SHGDN_INFOLDER);
    switch (item.Kind) {
    case TItemKind::Root: {
        const TRootFolderInfo *info = FindRootFolder(item.Clsid);
        // The "::" form with the CLSID's text serves for parsing, and also as the shown name of a
        // root missing from the table.
        if (parsing || !info)
            return QStringLiteral("::") + ClsidText(item.Clsid);
        if (item.Clsid == CLSID_UsersFiles)
            return UserFilesName();
        return QString::fromUtf8(info->Name);
    }
    case TItemKind::Drive:
        return parsing ? QString(item.DriveLetter) + QStringLiteral(":\\") : DriveDisplayName(item.DriveLetter);
    case TItemKind::FileSystem:
        return fullPath ? JoinPath(folderPath, item.Name) : item.Name;
    case TItemKind::Network: {
        if (fullPath)
            return item.Location;
        // The shown name is what follows the last backslash: "srv" for "\\srv" and "data" for
        // "\\srv\data". A server asked for parsing keeps its whole location even with
        // SHGDN_INFOLDER. Without a backslash the cut is -1 and the whole location is returned.
        const qsizetype cut = item.Location.lastIndexOf('\\');
        return item.NetType == std::uint8_t(TNetType::Server) && parsing ? item.Location : item.Location.mid(cut + 1);
    }
    default:
        return QString();
    }
}

SFGAOF ItemAttributes(const QString &folderPath, const TShellItem &item, SFGAOF mask)
{
    // Facts that cost a look at the disk or drive are fetched only if mask asks for them. The
    // final masking drops the rest, so a bit missing from the result says nothing unless it was
    // requested.
    SFGAOF attributes = 0;
    switch (item.Kind) {
    case TItemKind::Root:
        attributes = SFGAO_FOLDER | SFGAO_CANLINK;
        if (item.Clsid == CLSID_MyComputer || item.Clsid == CLSID_NetworkPlaces)
            attributes |= SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASPROPSHEET;
        else if (item.Clsid == CLSID_RecycleBin)
            attributes |= SFGAO_DROPTARGET | SFGAO_HASPROPSHEET;
        else if (item.Clsid == CLSID_MyDocuments || item.Clsid == CLSID_UsersFiles)
            attributes |= SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET
                          | SFGAO_HASPROPSHEET;
        break;
    case TItemKind::Drive: {
        // SFGAO_HASSUBFOLDER is set without looking into the drive, so an empty one reports it
        // too.
        attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER | SFGAO_CANLINK
                     | SFGAO_DROPTARGET | SFGAO_HASPROPSHEET;
        if (mask & SFGAO_REMOVABLE) {
            const std::uint32_t type = kernel::GetDriveTypeW(QString(item.DriveLetter) + QStringLiteral(":\\"));
            if (type == kernel::DRIVE_REMOVABLE || type == kernel::DRIVE_CDROM)
                attributes |= SFGAO_REMOVABLE;
        }
        break;
    }
    case TItemKind::Network:
        attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_CANLINK | SFGAO_HASPROPSHEET;
        if (item.NetType == std::uint8_t(TNetType::Share))
            attributes |= SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_DROPTARGET | SFGAO_SHARE;
        break;
    case TItemKind::FileSystem: {
        const QString path = JoinPath(folderPath, item.Name);
        kernel::WIN32_FIND_DATAW data;
        bool isFolder = item.IsFolder;
        std::uint32_t fileAttributes = item.Attributes;
        // The item holds a snapshot from when it was made, so current data from disk takes its
        // place where it can be read. If the lookup fails or no folder path is given, the item's
        // own values serve.
        if (!folderPath.isEmpty() && kernel::GetFileData(path, data)) {
            fileAttributes = data.dwFileAttributes;
            isFolder = (fileAttributes & kernel::FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
        attributes = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK | SFGAO_CANRENAME
                     | SFGAO_CANDELETE | SFGAO_HASPROPSHEET;
        if (isFolder) {
            attributes |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_DROPTARGET | SFGAO_STORAGEANCESTOR;
            if ((mask & SFGAO_HASSUBFOLDER) && HasSubFolder(path))
                attributes |= SFGAO_HASSUBFOLDER;
            // A folder counts as a link when it holds a target.lnk; a file is judged by its
            // extension alone.
            if ((mask & SFGAO_LINK) && !folderPath.isEmpty() && IsFolderShortcut(path))
                attributes |= SFGAO_LINK;
        } else {
            attributes |= SFGAO_STREAM;
            if (item.Name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
                attributes |= SFGAO_LINK;
        }
        if (fileAttributes & kernel::FILE_ATTRIBUTE_READONLY)
            attributes |= SFGAO_READONLY;
        // Hidden entries show dimmed, as Windows shows them.
        if (fileAttributes & kernel::FILE_ATTRIBUTE_HIDDEN)
            attributes |= SFGAO_HIDDEN | SFGAO_GHOSTED;
        break;
    }
    default:
        break;
    }
    return attributes & mask;
}

int CompareItems(const TShellItem &a, const TShellItem &b)
{
    // Kinds are ordered first, so the comparisons further down always see two items of the same
    // kind.
    auto rank = [](TItemKind kind) {
        switch (kind) {
        case TItemKind::Root:
            return 0;
        case TItemKind::Drive:
            return 1;
        case TItemKind::Network:
            return 2;
        case TItemKind::FileSystem:
            return 3;
        default:
            return 4;
        }
    };
    if (rank(a.Kind) != rank(b.Kind))
        return rank(a.Kind) < rank(b.Kind) ? -1 : 1;
    switch (a.Kind) {
    case TItemKind::Root: {
        // Different roots with the same index, such as Systemsteuerung and Drucker at 0x70, are
        // ordered by their CLSID text so they do not count as equal. The same CLSID compares equal
        // even if the two items carry different indexes.
        if (a.SortIndex != b.SortIndex && a.Clsid != b.Clsid)
            return a.SortIndex < b.SortIndex ? -1 : 1;
        return Sign(ClsidText(a.Clsid).compare(ClsidText(b.Clsid)));
    }
    case TItemKind::Drive:
        return Sign(a.DriveLetter.unicode() - b.DriveLetter.unicode());
    case TItemKind::Network:
        return CompareNames(a.Location, b.Location);
    case TItemKind::FileSystem:
        // Only names count here: folders are not put before files.
        return CompareNames(a.Name, b.Name);
    default:
        return 0;
    }
}

HRESULT SetStrRet(STRRET *strret, const QString &text)
{
    if (!strret)
        return E_POINTER;
    // The text goes into memory from the shell's allocator, because the receiver of a STRRET_WSTR
    // frees it through that allocator.
    IMalloc *malloc = nullptr;
    SHGetMalloc(&malloc);
    // One unit more than the text, for the closing null that utf16() supplies: "ab" takes 3 units,
    // 6 bytes.
    const std::size_t bytes = (static_cast<std::size_t>(text.size()) + 1) * sizeof(char16_t);
    auto *buffer = static_cast<char16_t *>(malloc->Alloc(bytes));
    strret->uType = STRRET_WSTR;
    strret->pOleStr = buffer;
    if (!buffer)
        return E_OUTOFMEMORY;
    std::memcpy(buffer, text.utf16(), bytes);
    return S_OK;
}

QString DriveTypeName(std::uint32_t driveType)
{
    switch (driveType) {
    case kernel::DRIVE_FIXED:
        return QStringLiteral("Lokaler Datenträger");
    case kernel::DRIVE_REMOVABLE:
        return QStringLiteral("Wechseldatenträger");
    case kernel::DRIVE_CDROM:
        return QStringLiteral("CD-Laufwerk");
    case kernel::DRIVE_REMOTE:
        return QStringLiteral("Netzlaufwerk");
    case kernel::DRIVE_RAMDISK:
        return QStringLiteral("RAM-Disk");
    default:
        return QStringLiteral("Laufwerk");
    }
}

QString DriveDisplayName(QChar letter)
{
    const QString root = QString(letter) + QStringLiteral(":\\");
    const std::optional<kernel::TVolumeInfo> volume = kernel::VolumeOf(root);
    const QString suffix = QStringLiteral(" (") + letter + QStringLiteral(":)");
    // A label wins over the other names, so a volume labelled "Daten" on D shows as "Daten (D:)".
    if (volume && !volume->Label.isEmpty())
        return volume->Label + suffix;
    // "\\srv\share" shows as "share (\\srv)" and "\\srv\share\sub" as "sub (\\srv\share)",
    // the way Windows names mapped shares.
    if (volume && volume->DriveType == kernel::DRIVE_REMOTE && volume->NetName.startsWith(QLatin1String("\\\\"))) {
        const qsizetype cut = volume->NetName.lastIndexOf('\\');
        // In "\\srv" the last backslash is at index 1, so there is no share to name and the drive
        // type is shown. In "\\srv\share" it is at 5, which gives "share (\\srv) (Z:)" for drive
        // Z.
        if (cut > 2)
            return volume->NetName.mid(cut + 1) + QStringLiteral(" (") + volume->NetName.left(cut) + ')' + suffix;
    }
    return DriveTypeName(volume ? volume->DriveType : kernel::DRIVE_UNKNOWN) + suffix;
}

QString FileTypeName(const QString &name, bool folder)
{
    if (folder)
        return QStringLiteral("Dateiordner");
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at the very start or end makes no extension: ".profile" and "name." are both "Datei".
    // Otherwise the last dot counts, so "a.tar.gz" is a "GZ-Datei".
    if (dot <= 0 || dot == name.size() - 1)
        return QStringLiteral("Datei");
    const QString ext = name.mid(dot + 1);
    if (ext.compare(QLatin1String("lnk"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Verknüpfung");
    return ext.toUpper() + QStringLiteral("-Datei");
}

bool IsFolderShortcut(const QString &folderPath)
{
    return kernel::FileExists(JoinPath(folderPath, QStringLiteral("target.lnk")));
}

namespace {

// The desktop's place, as a TLookScope keeps it: every node and item of one tree
// level or list asks for it.
struct TKeptDesktopDirectory {
    // Unset means not asked yet, while an empty string means the desktop has no Windows path. The
    // second answer is kept as well, so it is not looked up again.
    std::optional<QString> Path;
};
// Only the address matters: it is the key under which TLookScope keeps this value, so it must stay
// a distinct object.
const char GKeptDesktopDirectoryOwner = 0;

}  // namespace

QString DesktopDirectory()
{
    // With no kept slot the path is worked out anew on each call. With one, later calls reuse the
    // first answer, even if the desktop's folder changes meanwhile.
    TKeptDesktopDirectory *kept = TLookScope::Kept<TKeptDesktopDirectory>(&GKeptDesktopDirectoryOwner);
    if (kept && kept->Path)
        return *kept->Path;
    const std::optional<QString> linux = SpecialFolderLinuxPath(CSIDL_DESKTOPDIRECTORY);
    // No desktop folder, or one that no drive covers, gives an empty path; LocateStep takes that
    // as a list that names no place.
    QString path = linux ? kernel::LinuxToWindows(*linux).value_or(QString()) : QString();
    if (kept)
        kept->Path = path;
    return path;
}

}  // namespace shellns
