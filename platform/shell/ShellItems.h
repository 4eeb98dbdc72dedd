#pragma once
// The byte layouts of the items the namespace hands out and reads back: root items
// of virtual folders, drive items, file-system items and network items. The same
// layouts as the Windows Shell uses, so lists from Windows .lnk files resolve here
// and lists written here resolve there.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QString>

#include "ShlObj.h"

namespace shellitem {

// Class bytes and fixed sizes.
constexpr std::uint8_t ClassRoot = 0x1F;
constexpr std::uint8_t ClassDrive = 0x2F;
constexpr std::uint8_t ClassFolder = 0x31;
constexpr std::uint8_t ClassFile = 0x32;
constexpr std::uint8_t ClassNetServer = 0x42;
constexpr std::uint8_t ClassNetShare = 0xC3;
constexpr std::uint8_t ClassGroupMask = 0x70;
constexpr std::uint8_t GroupDrive = 0x20;
constexpr std::uint8_t GroupFileSystem = 0x30;
constexpr std::uint8_t GroupNetwork = 0x40;
constexpr std::uint8_t DriveHasName = 0x01;
constexpr std::uint8_t FileIsFolder = 0x01;
constexpr std::uint8_t FileUnicodeName = 0x04;
constexpr std::uint8_t NetTypeMask = 0x0F;
constexpr std::uint8_t NetHasDescription = 0x80;
constexpr std::uint8_t NetHasComment = 0x40;
constexpr std::uint8_t NetHasUnicode = 0x10;

constexpr std::size_t RootItemSize = 20;   // cb, class, sort index, CLSID
constexpr std::size_t DriveItemSize = 25;  // cb, class, "C:\" and zeros
constexpr std::size_t DriveNameSize = 20;

// File-system item: offsets from the start of the item (cb included).
constexpr std::size_t FileSizeOffset = 4;
constexpr std::size_t FileModifiedOffset = 8;
constexpr std::size_t FileAttributesOffset = 12;
constexpr std::size_t FileNameOffset = 14;

// Extension block 0xBEEF0004 of a file-system item: offsets from the block's start.
constexpr std::uint32_t FileExtSignature = 0xBEEF0004;
constexpr std::size_t ExtVersionOffset = 2;
constexpr std::size_t ExtSignatureOffset = 4;
constexpr std::size_t ExtCreatedOffset = 8;
constexpr std::size_t ExtAccessedOffset = 12;
constexpr std::size_t ExtNameOffsetField = 16;
constexpr std::size_t ExtMinimumSize = 18;
// Where the long name starts, by block version.
constexpr std::size_t ExtLongNameV3 = 20;
constexpr std::size_t ExtLongNameV7 = 38;
constexpr std::size_t ExtLongNameV8 = 42;
constexpr std::size_t ExtLongNameV9 = 46;
constexpr std::uint16_t ExtWrittenVersion = 9;

// Network items carry the provider type's high word at their end (LanMan).
constexpr std::uint16_t NetProviderLanMan = 0x0002;

// A date and time as FAT stores it (UTC); 0 when not set.
struct TDosDateTime {
    std::uint16_t Date = 0;
    std::uint16_t Time = 0;
    bool IsSet() const { return Date != 0 || Time != 0; }
    friend bool operator==(const TDosDateTime &, const TDosDateTime &) = default;
};
// FILETIME (100 ns since 1601, UTC) to DOS form and back; 0 <-> unset. Times before
// 1980 or after 2107 give the unset value.
TDosDateTime DosDateTimeFromFileTime(std::uint64_t fileTime);
std::uint64_t FileTimeFromDosDateTime(TDosDateTime value);

enum class TItemKind { Unknown, Root, Drive, FileSystem, Network };
enum class TNetType : std::uint8_t {
    Domain = 0x01,
    Server = 0x02,
    Share = 0x03,
    Provider = 0x06,
    EntireNetwork = 0x07,
};

// What one item says.
struct TShellItem {
    TItemKind Kind = TItemKind::Unknown;
    std::uint8_t Class = 0;
    // Root
    CLSID Clsid;
    std::uint8_t SortIndex = 0;
    // Drive: upper-case letter
    QChar DriveLetter;
    // File system
    bool IsFolder = false;
    QString Name;       // long name (from the extension block when there is one)
    QString ShortName;  // primary name of the item
    std::uint32_t Size = 0;
    std::uint16_t Attributes = 0;
    TDosDateTime Modified, Created, Accessed;
    std::uint16_t ExtVersion = 0;  // 0: no extension block
    // Network
    std::uint8_t NetType = 0;  // TNetType or another provider value
    QString Location;          // "\\server" or "\\server\share"
    QString Description;
};

// Reads one item (its cb included). Never reads outside the span; nullopt when the
// cb does not fit the span. Items of unknown layouts come back as Unknown.
std::optional<TShellItem> ParseItem(std::span<const std::uint8_t> item);
// Reads the first item of a list; nullopt for none or the empty list.
std::optional<TShellItem> ReadFirstItem(PCUIDLIST_RELATIVE pidl);

// The bytes of the first item of a list (cb included); empty for none.
std::span<const std::uint8_t> FirstItemBytes(PCUIDLIST_RELATIVE pidl);
// The name of a file-system item (TShellItem::Name) read without the rest of the item:
// for names asked of every item listed. nullopt for bytes that ParseItem would not
// read as a file-system item.
std::optional<QString> FileItemName(std::span<const std::uint8_t> item);
// Where that name lies in the item: UTF-16LE units (Wide) or ANSI bytes, without a
// terminator; for copying it without making a QString.
struct TFileItemNameBytes {
    std::span<const std::uint8_t> Bytes;
    bool Wide = false;
};
std::optional<TFileItemNameBytes> FindFileItemName(std::span<const std::uint8_t> item);

// What a file-system item is made from.
struct TFileItemData {
    QString Name;
    bool IsFolder = false;
    std::uint64_t Size = 0;        // stored clamped to 32 bits
    std::uint32_t Attributes = 0;  // FILE_ATTRIBUTE_*; low 16 bits are stored
    std::uint64_t Modified = 0;    // FILETIME, 0 for unknown
    std::uint64_t Created = 0;
    std::uint64_t Accessed = 0;
};

// Item bytes, cb included (no terminator).
std::vector<std::uint8_t> MakeRootItem(const CLSID &clsid, std::uint8_t sortIndex);
std::vector<std::uint8_t> MakeDriveItem(QChar letter);
// As Windows 8.1 and later write it: 8.3 name in ANSI, extension block version 9.
std::vector<std::uint8_t> MakeFileItem(const TFileItemData &data);
// The same into `out` (its room is used again: enumerations make one item per entry).
void MakeFileItem(const TFileItemData &data, std::vector<std::uint8_t> &out);
// The same with the name held elsewhere (data.Name is not read): no string per entry listed.
void MakeFileItem(QStringView name, const TFileItemData &data, std::vector<std::uint8_t> &out);
std::vector<std::uint8_t> MakeNetworkItem(TNetType type, const QString &location);

// A new one-item list holding the item (the caller frees it); none when out of memory.
PITEMID_CHILD MakeChildList(std::span<const std::uint8_t> item);
// A new list of several items in order.
PIDLIST_RELATIVE MakeList(const std::vector<std::vector<std::uint8_t>> &items);

// The 8.3 name Windows would show for a long name: the name itself when it fits.
QString ShortNameFor(const QString &longName);

// ANSI (code page 1252) text, as items store it.
QString FromAnsi(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> ToAnsi(const QString &text);

}  // namespace shellitem
