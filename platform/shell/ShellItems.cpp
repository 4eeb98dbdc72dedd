#include "ShellItems.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>

#include "platform/kernel/Files.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/CivilDate.h"
#include "platform/bytes/CodePage.h"

namespace shellitem {

namespace {

// Fields of one item. Callers check Has() where a field matters; a read past the
// end gives zero, never bytes outside the item.
class TReader {
public:
    explicit TReader(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}
    std::size_t Size() const { return FBytes.size(); }
    std::span<const std::uint8_t> Bytes() const { return FBytes; }
    bool Has(std::size_t offset, std::size_t count) const
    {
        return offset <= FBytes.size() && count <= FBytes.size() - offset;
    }
    // Checked here, not through the reader's error-reporting reads: several per item
    // of every folder listed.
    std::uint8_t U8(std::size_t offset) const { return Has(offset, 1) ? FBytes[offset] : 0; }
    std::uint16_t U16(std::size_t offset) const { return Has(offset, 2) ? byteio::LoadU16(FBytes.data() + offset) : 0; }
    std::uint32_t U32(std::size_t offset) const
    {
        return Has(offset, 4) ? std::uint32_t(byteio::LoadU16(FBytes.data() + offset))
                                    | std::uint32_t(byteio::LoadU16(FBytes.data() + offset + 2)) << 16
                              : 0;
    }
    // ANSI text up to a zero byte or `end`; `next` gets the offset after the zero.
    QString Ansi(std::size_t offset, std::size_t end, std::size_t *next = nullptr) const
    {
        end = std::min(end, FBytes.size());
        std::size_t stop = offset;
        while (stop < end && FBytes[stop] != 0)
            ++stop;
        if (next)
            *next = stop < end ? stop + 1 : end;
        return offset < stop ? FromAnsi(FBytes.subspan(offset, stop - offset)) : QString();
    }
    // Where UTF-16 text from offset ends: at a zero unit or `end`.
    std::size_t WideEnd(std::size_t offset, std::size_t end) const
    {
        end = std::min(end, FBytes.size());
        std::size_t stop = offset;
        // Four units at a time (every listed item's name is looked for) until a group
        // holds a zero unit; that group unit by unit.
        const std::uint8_t *b = FBytes.data();
        while (stop + 8 <= end) {
            std::uint64_t units;
            std::memcpy(&units, b + stop, sizeof units);
            if (((units - 0x0001000100010001ULL) & ~units & 0x8000800080008000ULL) != 0)
                break;
            stop += 8;
        }
        while (stop + 2 <= end && (b[stop] | b[stop + 1]) != 0)
            stop += 2;
        return stop;
    }
    // UTF-16 text up to a zero unit or `end`.
    QString Wide(std::size_t offset, std::size_t end, std::size_t *next = nullptr) const
    {
        const std::size_t stop = WideEnd(offset, end);
        end = std::min(end, FBytes.size());
        if (next)
            *next = stop + 2 <= end ? stop + 2 : end;
        return WideText(offset, stop);
    }
    // The UTF-16 text of bytes [offset, stop).
    QString WideText(std::size_t offset, std::size_t stop) const
    {
        if (stop <= offset)
            return QString();
        // Filled in place: names are read for every item listed and every comparison.
        QString text(qsizetype((stop - offset) / 2), Qt::Uninitialized);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(text.data(), FBytes.data() + offset, stop - offset);
        } else {
            QChar *out = text.data();
            for (std::size_t p = offset; p < stop; p += 2)
                *out++ = QChar(char16_t(FBytes[p] | (FBytes[p + 1] << 8)));
        }
        return text;
    }

private:
    std::span<const std::uint8_t> FBytes;
};

// Item bytes: the shared little-endian writer plus the item's text forms.
class TWriter : public byteio::TByteWriter {
public:
    void Ansi(const QString &text)
    {
        Append(ToAnsi(text));
        U8(0);
    }
    void Wide(const QString &text)
    {
        Utf16(text.toStdU16String());
        U16(0);
    }
    void Dos(TDosDateTime v)
    {
        U16(v.Date);
        U16(v.Time);
    }
    // Fills in the item's cb and hands the bytes over.
    std::vector<std::uint8_t> Finish()
    {
        PatchU16(0, static_cast<std::uint16_t>(Size()));
        return Take();
    }
};

constexpr std::int64_t UnixEpochInFileTime = 116444736000000000LL;  // 1970 in 1601-based ticks

TDosDateTime Dos(std::uint32_t packed)
{
    return {static_cast<std::uint16_t>(packed), static_cast<std::uint16_t>(packed >> 16)};
}

// Where the extension block 0xBEEF0004 of a file-system item lies, checked against the item.
struct TFileExtension {
    std::size_t At = 0;
    std::size_t Size = 0;
    std::uint16_t Version = 0;
    // The long name's offset within the block; 0 when the version holds none.
    std::size_t NameAt() const
    {
        std::size_t at = 0;
        if (Version >= 9)
            at = ExtLongNameV9;
        else if (Version >= 8)
            at = ExtLongNameV8;
        else if (Version >= 7)
            at = ExtLongNameV7;
        else if (Version >= 3)
            at = ExtLongNameV3;
        return at + 2 <= Size ? at : 0;
    }
};

std::optional<TFileExtension> FindFileExtension(const TReader &r, std::size_t at)
{
    // The block ends before the item's last two bytes (the offset of the block).
    const std::size_t itemEnd = r.Size() >= 2 ? r.Size() - 2 : 0;
    if (!r.Has(at, ExtMinimumSize) || at + ExtMinimumSize > itemEnd)
        return std::nullopt;
    const std::size_t size = r.U16(at);
    if (r.U32(at + ExtSignatureOffset) != FileExtSignature || size < ExtMinimumSize || !r.Has(at, size))
        return std::nullopt;
    return TFileExtension{at, size, r.U16(at + ExtVersionOffset)};
}

// The parts of a file-system item that locate its names.
struct TFileItemFrame {
    std::size_t NameEnd = FileNameOffset;  // end of the primary name (before its zero)
    std::size_t Next = FileNameOffset;     // after the primary name: where a block may start
    std::optional<TFileExtension> Extension;
};

// Needs the item's fixed part (FileNameOffset bytes).
TFileItemFrame FrameFileItem(const TReader &r, bool unicodeName)
{
    TFileItemFrame frame;
    const std::span<const std::uint8_t> b = r.Bytes();
    if (unicodeName) {
        const std::size_t stop = r.WideEnd(FileNameOffset, b.size());
        frame.NameEnd = stop;
        frame.Next = stop + 2 <= r.Size() ? stop + 2 : r.Size();
    } else {
        const void *zero = std::memchr(b.data() + FileNameOffset, 0, b.size() - FileNameOffset);
        const std::size_t stop = zero ? std::size_t(static_cast<const std::uint8_t *>(zero) - b.data()) : b.size();
        frame.NameEnd = stop;
        frame.Next = stop < r.Size() ? stop + 1 : r.Size();
        frame.Next += frame.Next & 1;  // the block starts at an even offset
    }
    frame.Extension = FindFileExtension(r, frame.Next);
    if ((!frame.Extension || frame.Extension->Version == 0) && r.Size() >= 2) {
        // Some writers put more between the name and the block: the item's last two
        // bytes give the block's offset.
        const std::size_t at = r.U16(r.Size() - 2);
        if (at > FileNameOffset)
            if (std::optional<TFileExtension> found = FindFileExtension(r, at))
                frame.Extension = found;
    }
    return frame;
}

// The block's long name; empty when it holds none.
QString ExtensionName(const TReader &r, const TFileExtension &ext)
{
    const std::size_t nameAt = ext.NameAt();
    // The long name ends before the block's trailing offset field.
    return nameAt ? r.Wide(ext.At + nameAt, ext.At + ext.Size - 2) : QString();
}

void ParseFileItem(const TReader &r, TShellItem &item)
{
    item.Kind = TItemKind::FileSystem;
    item.IsFolder = (item.Class & FileIsFolder) != 0;
    if (!r.Has(0, FileNameOffset))
        return;
    item.Size = r.U32(FileSizeOffset);
    item.Modified = Dos(r.U32(FileModifiedOffset));
    item.Attributes = r.U16(FileAttributesOffset);
    const bool unicode = (item.Class & FileUnicodeName) != 0;
    const TFileItemFrame frame = FrameFileItem(r, unicode);
    item.ShortName = unicode ? r.Wide(FileNameOffset, frame.NameEnd) : r.Ansi(FileNameOffset, frame.NameEnd);
    item.Name = item.ShortName;
    if (frame.Extension) {
        const TFileExtension &ext = *frame.Extension;
        item.ExtVersion = ext.Version;
        item.Created = Dos(r.U32(ext.At + ExtCreatedOffset));
        item.Accessed = Dos(r.U32(ext.At + ExtAccessedOffset));
        const QString name = ExtensionName(r, ext);
        if (!name.isEmpty())
            item.Name = name;
    }
    if (item.ExtVersion == 0 && frame.Next < r.Size() && !unicode) {
        // Before extension blocks the primary name was the long one; a short name follows.
        const QString secondary = r.Ansi(frame.Next, r.Size());
        if (!secondary.isEmpty())
            item.ShortName = secondary;
    }
}

void ParseNetworkItem(const TReader &r, TShellItem &item)
{
    item.Kind = TItemKind::Network;
    item.NetType = item.Class & NetTypeMask;
    if (!r.Has(0, 5))
        return;
    const std::uint8_t flags = r.U8(4);
    std::size_t next = 5;
    item.Location = r.Ansi(5, r.Size(), &next);
    if (flags & NetHasDescription)
        item.Description = r.Ansi(next, r.Size(), &next);
    QString comment;
    if (flags & NetHasComment)
        comment = r.Ansi(next, r.Size(), &next);
    if ((flags & NetHasUnicode) && next + 2 < r.Size()) {
        const QString wide = r.Wide(next, r.Size() - 2, &next);
        if (!wide.isEmpty())
            item.Location = wide;
        if (flags & NetHasDescription) {
            const QString desc = r.Wide(next, r.Size() - 2, &next);
            if (!desc.isEmpty())
                item.Description = desc;
        }
    }
}

// Characters an 8.3 name may not hold besides controls and spaces; '.' only as the
// one separator.
bool IsShortNameBreaker(char16_t c)
{
    switch (c) {
    case '+':
    case ',':
    case ';':
    case '=':
    case '[':
    case ']':
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

bool FitsShortName(QStringView name)
{
    if (name.isEmpty() || name.startsWith('.') || name == QLatin1String("..") || name.size() > 12)
        return false;
    const qsizetype dot = name.indexOf('.');
    if (dot >= 0 && name.indexOf('.', dot + 1) >= 0)
        return false;
    const qsizetype baseLength = dot < 0 ? name.size() : dot;
    const qsizetype extLength = dot < 0 ? 0 : name.size() - dot - 1;
    if (baseLength == 0 || baseLength > 8 || extLength > 3 || (dot >= 0 && extLength == 0))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E || IsShortNameBreaker(c.unicode()))
            return false;
    return true;
}

// Up to maxLength characters of an 8.3 name part made from text into out; their count.
std::size_t ShortPart(QStringView text, std::size_t maxLength, char *out)
{
    std::size_t n = 0;
    for (QChar c : text) {
        if (n == maxLength)
            break;
        const char16_t u = c.unicode();
        if (u < 0x21 || u == '.' || IsShortNameBreaker(u))
            continue;
        out[n++] = u > 0x7E ? '_' : (u >= 'a' && u <= 'z' ? char(u - 32) : char(u));
    }
    return n;
}

}  // namespace

namespace {

// Code page 1252 and Latin-1 agree outside 0x80..0x9F.
bool SameInLatin1(char16_t c)
{
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF);
}

}  // namespace

QString FromAnsi(std::span<const std::uint8_t> bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return SameInLatin1(b); }))
        return QString::fromLatin1(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    return QString::fromStdU16String(byteio::Windows1252().Decode(bytes));
}

std::vector<std::uint8_t> ToAnsi(const QString &text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return SameInLatin1(c.unicode()); })) {
        std::vector<std::uint8_t> bytes(std::size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            bytes[std::size_t(i)] = std::uint8_t(text[i].unicode());
        return bytes;
    }
    return byteio::EncodeLossy(byteio::Windows1252(), text.toStdU16String());
}

TDosDateTime DosDateTimeFromFileTime(std::uint64_t fileTime)
{
    if (fileTime == 0)
        return {};
    const std::int64_t ticks = static_cast<std::int64_t>(fileTime) - UnixEpochInFileTime;
    // Whole seconds towards zero, as the conversion to time_t always took them.
    const std::int64_t seconds = ticks / 10000000LL;
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const std::int64_t secondOfDay = seconds - days * 86400;
    const auto [year, month, day] = byteio::CivilFromDays(days);
    if (year < 1980 || year > 2107)
        return {};
    TDosDateTime v;
    v.Date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    const std::int64_t hour = secondOfDay / 3600, minute = secondOfDay / 60 % 60, second = secondOfDay % 60;
    v.Time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    return v;
}

std::uint64_t FileTimeFromDosDateTime(TDosDateTime value)
{
    if (!value.IsSet())
        return 0;
    std::tm tm{};
    tm.tm_year = (value.Date >> 9) + 80;
    tm.tm_mon = ((value.Date >> 5) & 0x0F) - 1;
    tm.tm_mday = value.Date & 0x1F;
    tm.tm_hour = value.Time >> 11;
    tm.tm_min = (value.Time >> 5) & 0x3F;
    tm.tm_sec = (value.Time & 0x1F) * 2;
    return kernel::FileTimeFromUnix(timegm(&tm), 0);
}

std::optional<TShellItem> ParseItem(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    const std::size_t cb = byteio::LoadU16(bytes.data());
    if (cb < 2 || cb > bytes.size())
        return std::nullopt;
    const TReader r(bytes.first(cb));
    TShellItem item;
    if (cb < 3)
        return item;
    item.Class = r.U8(2);
    if (item.Class == ClassRoot) {
        if (r.Has(0, RootItemSize)) {
            item.Kind = TItemKind::Root;
            item.SortIndex = r.U8(3);
            std::uint8_t guid[16];
            for (int i = 0; i < 16; ++i)
                guid[i] = r.U8(4 + i);
            item.Clsid = GUID::FromBytes(guid);
        }
        return item;
    }
    switch (item.Class & ClassGroupMask) {
    case GroupDrive:
        if ((item.Class & DriveHasName) && cb >= 5) {
            const QString name = r.Ansi(3, 3 + DriveNameSize);
            if (name.size() >= 2 && name[1] == ':' && name[0].isLetter()) {
                item.Kind = TItemKind::Drive;
                item.DriveLetter = name[0].toUpper();
            }
        }
        break;
    case GroupFileSystem:
        ParseFileItem(r, item);
        break;
    case GroupNetwork:
        ParseNetworkItem(r, item);
        break;
    default:
        break;
    }
    return item;
}

std::optional<TShellItem> ReadFirstItem(PCUIDLIST_RELATIVE pidl)
{
    if (ILIsEmpty(pidl))
        return std::nullopt;
    const auto *p = reinterpret_cast<const std::uint8_t *>(pidl);
    return ParseItem({p, byteio::LoadU16(p)});
}

std::span<const std::uint8_t> FirstItemBytes(PCUIDLIST_RELATIVE pidl)
{
    const std::span<const std::uint8_t> all = ILBytes(pidl);
    if (all.size() < 2)
        return {};
    const std::size_t cb = byteio::LoadU16(all.data());
    return all.first(std::min(cb, all.size()));
}

std::optional<TFileItemNameBytes> FindFileItemName(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 3)
        return std::nullopt;
    const std::size_t cb = byteio::LoadU16(bytes.data());
    if (cb < 3 || cb > bytes.size())
        return std::nullopt;
    const std::uint8_t type = bytes[2];
    if (type == ClassRoot || (type & ClassGroupMask) != GroupFileSystem)
        return std::nullopt;
    const TReader r(bytes.first(cb));
    if (!r.Has(0, FileNameOffset))
        return TFileItemNameBytes{};
    const bool unicode = (type & FileUnicodeName) != 0;
    const TFileItemFrame frame = FrameFileItem(r, unicode);
    if (frame.Extension) {
        if (const std::size_t nameAt = frame.Extension->NameAt()) {
            // The long name ends before the block's trailing offset field.
            const std::size_t from = frame.Extension->At + nameAt;
            const std::size_t stop = r.WideEnd(from, frame.Extension->At + frame.Extension->Size - 2);
            if (stop > from)
                return TFileItemNameBytes{bytes.subspan(from, stop - from), true};
        }
    }
    return TFileItemNameBytes{bytes.subspan(FileNameOffset, frame.NameEnd - FileNameOffset), unicode};
}

std::optional<QString> FileItemName(std::span<const std::uint8_t> bytes)
{
    const std::optional<TFileItemNameBytes> found = FindFileItemName(bytes);
    if (!found)
        return std::nullopt;
    const TReader r(found->Bytes);
    return found->Wide ? r.WideText(0, found->Bytes.size()) : r.Ansi(0, found->Bytes.size());
}

std::vector<std::uint8_t> MakeRootItem(const CLSID &clsid, std::uint8_t sortIndex)
{
    TWriter w;
    w.U16(0);
    w.U8(ClassRoot);
    w.U8(sortIndex);
    std::uint8_t guid[16];
    clsid.ToBytes(guid);
    for (std::uint8_t b : guid)
        w.U8(b);
    return w.Finish();
}

std::vector<std::uint8_t> MakeDriveItem(QChar letter)
{
    TWriter w;
    w.U16(0);
    w.U8(ClassDrive);
    w.U8(static_cast<std::uint8_t>(letter.toUpper().toLatin1()));
    w.U8(':');
    w.U8('\\');
    w.Zeros(DriveItemSize - w.Size());
    return w.Finish();
}

namespace {

// The 8.3 name of a long name into out (ASCII only, no terminator); its length.
std::size_t ShortNameBytes(QStringView longName, char (&out)[13])
{
    std::size_t n = 0;
    if (FitsShortName(longName)) {
        for (QChar c : longName)
            out[n++] = char(c.unicode());
        return n;
    }
    const qsizetype dot = longName.lastIndexOf('.');
    n = ShortPart(dot > 0 ? longName.left(dot) : longName, 6, out);
    if (n == 0)
        out[n++] = '_';
    out[n++] = '~';
    out[n++] = '1';
    if (dot > 0) {
        char ext[3];
        const std::size_t extLength = ShortPart(longName.mid(dot + 1), 3, ext);
        if (extLength > 0) {
            out[n++] = '.';
            for (std::size_t i = 0; i < extLength; ++i)
                out[n++] = ext[i];
        }
    }
    return n;
}

}  // namespace

std::vector<std::uint8_t> MakeFileItem(const TFileItemData &data)
{
    std::vector<std::uint8_t> out;
    MakeFileItem(data, out);
    return out;
}

void MakeFileItem(const TFileItemData &data, std::vector<std::uint8_t> &out)
{
    MakeFileItem(data.Name, data, out);
}

void MakeFileItem(QStringView name, const TFileItemData &data, std::vector<std::uint8_t> &out)
{
    // Written into a buffer of its final size: one item per entry of every folder listed.
    char shortName[13];
    const std::size_t shortLength = ShortNameBytes(name, shortName);
    std::size_t ext = FileNameOffset + shortLength + 1;
    ext += ext & 1;
    const std::size_t nameAt = ext + ExtLongNameV9;
    const std::size_t total = nameAt + 2 * std::size_t(name.size()) + 2 + 2;
    out.assign(total, 0);
    auto u16 = [&out](std::size_t at, std::uint32_t v) {
        out[at] = std::uint8_t(v);
        out[at + 1] = std::uint8_t(v >> 8);
    };
    auto u32 = [&u16](std::size_t at, std::uint32_t v) {
        u16(at, v & 0xFFFF);
        u16(at + 2, v >> 16);
    };
    auto dos = [&](std::size_t at, TDosDateTime v) {
        u16(at, v.Date);
        u16(at + 2, v.Time);
    };
    u16(0, std::uint32_t(total));
    out[2] = data.IsFolder ? ClassFolder : ClassFile;
    u32(FileSizeOffset, data.Size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.Size));
    // The three times are often one and the same second.
    const TDosDateTime modified = DosDateTimeFromFileTime(data.Modified);
    auto secondOf = [](std::uint64_t fileTime) { return (std::int64_t(fileTime) - UnixEpochInFileTime) / 10000000LL; };
    auto dosOf = [&](std::uint64_t fileTime) {
        const bool sameSecond = fileTime != 0 && data.Modified != 0 && secondOf(fileTime) == secondOf(data.Modified);
        return sameSecond ? modified : DosDateTimeFromFileTime(fileTime);
    };
    dos(FileModifiedOffset, modified);
    u16(FileAttributesOffset, static_cast<std::uint16_t>(data.Attributes));
    std::memcpy(out.data() + FileNameOffset, shortName, shortLength);
    u16(ext, std::uint32_t(total - ext));  // the block runs to the item's end
    u16(ext + ExtVersionOffset, ExtWrittenVersion);
    u32(ext + ExtSignatureOffset, FileExtSignature);
    dos(ext + ExtCreatedOffset, dosOf(data.Created));
    dos(ext + ExtAccessedOffset, dosOf(data.Accessed));
    u16(ext + ExtNameOffsetField, std::uint16_t(ExtLongNameV9));
    // Between: an NTFS file reference (none on Linux), no localized name, unknowns; all zero.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data() + nameAt, name.utf16(), 2 * std::size_t(name.size()));
    } else {
        for (qsizetype i = 0; i < name.size(); ++i)
            u16(nameAt + 2 * std::size_t(i), name[i].unicode());
    }
    u16(total - 2, std::uint32_t(ext));
}

std::vector<std::uint8_t> MakeNetworkItem(TNetType type, const QString &location)
{
    static const QString provider = QStringLiteral("Microsoft Network");
    TWriter w;
    w.U16(0);
    if (type == TNetType::Share) {
        // Shares carry their names in Unicode too, as Windows writes them.
        w.U8(ClassNetShare);
        w.U8(0x01);
        w.U8(NetHasDescription | NetHasComment | NetHasUnicode | 0x01);
        w.Ansi(location);
        w.Ansi(provider);
        w.Ansi(QString());
        w.Wide(location);
        w.Wide(provider);
        w.Wide(QString());
    } else {
        w.U8(static_cast<std::uint8_t>(GroupNetwork | static_cast<std::uint8_t>(type)));
        w.U8(0);
        w.U8(NetHasDescription | NetHasComment | static_cast<std::uint8_t>(type));
        w.Ansi(location);
        w.Ansi(provider);
        w.Ansi(QString());
    }
    w.U16(NetProviderLanMan);
    return w.Finish();
}

PITEMID_CHILD MakeChildList(std::span<const std::uint8_t> item)
{
    // A whole item (as every enumeration hands out) is copied once, straight into the list.
    if (item.size() >= 2 && byteio::LoadU16(item.data()) == item.size())
        return ILCloneFirst(reinterpret_cast<PCUIDLIST_RELATIVE>(item.data()));
    std::vector<std::uint8_t> bytes(item.size() + 2, 0);
    std::copy(item.begin(), item.end(), bytes.begin());
    return ILCreateFromBytes(bytes);
}

PIDLIST_RELATIVE MakeList(const std::vector<std::vector<std::uint8_t>> &items)
{
    std::vector<std::uint8_t> bytes;
    for (const auto &item : items)
        bytes.insert(bytes.end(), item.begin(), item.end());
    bytes.push_back(0);
    bytes.push_back(0);
    return ILCreateFromBytes(bytes);
}

QString ShortNameFor(const QString &longName)
{
    if (FitsShortName(longName))
        return longName;
    char shortName[13];
    const std::size_t length = ShortNameBytes(longName, shortName);
    return QString::fromLatin1(shortName, qsizetype(length));
}

}  // namespace shellitem
