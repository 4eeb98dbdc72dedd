#pragma once
// Decoded values of a shell link (.lnk) file. Everything the file holds is kept,
// including bytes we do not interpret, so that writing a read file gives it back.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/lnk/LnkFormat.h"

namespace byteio {
class ICodePage;
}

namespace lnk {

using byteio::ICodePage;

// A GUID in its on-disk byte order (Data1..Data3 little-endian).
using TGuid = std::array<std::uint8_t, 16>;

// A string stored in a code page or in a fixed-size buffer: the decoded text and the
// bytes as they were read. The writer uses Raw while it still decodes to Text (bytes
// after a terminator in a fixed buffer are kept that way), else encodes Text afresh.
struct TStoredText {
    std::u16string Text;
    std::vector<std::uint8_t> Raw;
    bool operator==(const TStoredText &) const = default;
};

struct TVolumeID {
    std::uint32_t DriveType = 0;
    std::uint32_t DriveSerialNumber = 0;
    TStoredText VolumeLabel;                           // code page; unused with the Unicode label
    std::optional<std::u16string> VolumeLabelUnicode;  // written instead of VolumeLabel when set
    bool operator==(const TVolumeID &) const = default;
};

// CommonNetworkRelativeLink. ValidDevice is set when DeviceName is, ValidNetType when
// NetworkProviderType is.
struct TNetworkLink {
    TStoredText NetName;                    // "\\server\share"
    std::optional<TStoredText> DeviceName;  // "X:"
    std::optional<std::uint32_t> NetworkProviderType;
    std::optional<std::u16string> NetNameUnicode;
    std::optional<std::u16string> DeviceNameUnicode;
    bool operator==(const TNetworkLink &) const = default;
};

struct TLinkInfo {
    std::optional<TVolumeID> Volume;  // VolumeIDAndLocalBasePath: with LocalBasePath
    TStoredText LocalBasePath;
    std::optional<std::u16string> LocalBasePathUnicode;
    std::optional<TNetworkLink> Network;  // CommonNetworkRelativeLinkAndPathSuffix
    TStoredText CommonPathSuffix;
    std::optional<std::u16string> CommonPathSuffixUnicode;
    bool operator==(const TLinkInfo &) const = default;
};

// The five optional strings of StringData, in file order.
struct TStringData {
    std::optional<std::u16string> Name;  // the description (comment)
    std::optional<std::u16string> RelativePath;
    std::optional<std::u16string> WorkingDir;
    std::optional<std::u16string> Arguments;
    std::optional<std::u16string> IconLocation;
    // Code-page bytes as read, per string, when the file is not Unicode.
    std::array<std::vector<std::uint8_t>, 5> CodePageRaw;
    bool operator==(const TStringData &) const = default;
};

struct TConsoleBlock {
    std::uint16_t FillAttributes = 0;
    std::uint16_t PopupFillAttributes = 0;
    std::int16_t ScreenBufferSizeX = 0;
    std::int16_t ScreenBufferSizeY = 0;
    std::int16_t WindowSizeX = 0;
    std::int16_t WindowSizeY = 0;
    std::int16_t WindowOriginX = 0;
    std::int16_t WindowOriginY = 0;
    std::uint32_t Unused1 = 0;
    std::uint32_t Unused2 = 0;
    std::uint32_t FontSize = 0;
    std::uint32_t FontFamily = 0;
    std::uint32_t FontWeight = 0;
    TStoredText FaceName;  // 32 UTF-16 units
    std::uint32_t CursorSize = 0;
    std::uint32_t FullScreen = 0;
    std::uint32_t QuickEdit = 0;
    std::uint32_t InsertMode = 0;
    std::uint32_t AutoPosition = 0;
    std::uint32_t HistoryBufferSize = 0;
    std::uint32_t NumberOfHistoryBuffers = 0;
    std::uint32_t HistoryNoDup = 0;
    std::array<std::uint32_t, 16> ColorTable = {};
    bool operator==(const TConsoleBlock &) const = default;
};

struct TConsoleFEBlock {
    std::uint32_t CodePage = 0;
    bool operator==(const TConsoleFEBlock &) const = default;
};

// The Darwin, EnvironmentVariables and IconEnvironment blocks share this layout:
// a 260-byte code-page buffer and a 520-byte UTF-16 buffer.
struct TTargetBuffers {
    TStoredText Ansi;
    TStoredText Unicode;
    bool operator==(const TTargetBuffers &) const = default;
};
struct TDarwinBlock : TTargetBuffers {};
struct TEnvironmentBlock : TTargetBuffers {};
struct TIconEnvironmentBlock : TTargetBuffers {};

struct TKnownFolderBlock {
    TGuid KnownFolderID = {};
    std::uint32_t Offset = 0;  // into the LinkTargetIDList
    bool operator==(const TKnownFolderBlock &) const = default;
};

struct TPropertyStoreBlock {
    std::vector<std::uint8_t> Data;  // serialized property storages, see ParsePropertyStore
    bool operator==(const TPropertyStoreBlock &) const = default;
};

struct TShimBlock {
    TStoredText LayerName;  // UTF-16; Raw is the whole block payload
    bool operator==(const TShimBlock &) const = default;
};

struct TSpecialFolderBlock {
    std::uint32_t SpecialFolderID = 0;  // CSIDL
    std::uint32_t Offset = 0;           // into the LinkTargetIDList
    bool operator==(const TSpecialFolderBlock &) const = default;
};

struct TTrackerBlock {
    std::uint32_t Length = 0x58;
    std::uint32_t Version = 0;
    TStoredText MachineID;  // code page, 16-byte buffer
    TGuid DroidVolume = {};
    TGuid DroidFile = {};
    TGuid BirthDroidVolume = {};
    TGuid BirthDroidFile = {};
    bool operator==(const TTrackerBlock &) const = default;
};

struct TVistaIDListBlock {
    std::vector<std::uint8_t> IDList;  // items and terminator
    bool operator==(const TVistaIDListBlock &) const = default;
};

// A block of unknown signature, or a known one whose size does not fit its layout.
struct TRawBlock {
    std::uint32_t Signature = 0;
    std::vector<std::uint8_t> Data;  // after BlockSize and BlockSignature
    bool operator==(const TRawBlock &) const = default;
};

using TExtraBlock = std::variant<TConsoleBlock, TConsoleFEBlock, TDarwinBlock, TEnvironmentBlock, TIconEnvironmentBlock,
                                 TKnownFolderBlock, TPropertyStoreBlock, TShimBlock, TSpecialFolderBlock, TTrackerBlock,
                                 TVistaIDListBlock, TRawBlock>;

struct TShellLinkFile {
    // Header. LinkFlags keeps every bit as read; the writer recomputes the bits that
    // say which parts follow (see NormalizedLinkFlags).
    std::uint32_t LinkFlags = 0;
    std::uint32_t FileAttributes = 0;
    std::uint64_t CreationTime = 0;  // FILETIME
    std::uint64_t AccessTime = 0;
    std::uint64_t WriteTime = 0;
    std::uint32_t FileSize = 0;
    std::int32_t IconIndex = 0;
    std::uint32_t ShowCommand = 1;
    std::uint16_t HotKey = 0;
    std::uint16_t Reserved1 = 0;
    std::uint32_t Reserved2 = 0;
    std::uint32_t Reserved3 = 0;

    std::optional<std::vector<std::uint8_t>> IDList;  // LinkTargetIDList: items and terminator
    std::optional<TLinkInfo> LinkInfo;
    TStringData Strings;
    std::vector<TExtraBlock> ExtraBlocks;     // in file order
    std::vector<std::uint8_t> TrailingBytes;  // after the terminal block

    bool IsUnicode() const { return (LinkFlags & lnk::LinkFlags::IsUnicode) != 0; }
    bool operator==(const TShellLinkFile &) const = default;
};

// The flags Write puts into the header for `file`: LinkFlags with the bits for the
// IDList, LinkInfo, the strings and the Darwin, environment, icon-environment and shim
// blocks set exactly when those parts are present, and IsUnicode added when a string
// cannot be stored in the code page.
std::uint32_t NormalizedLinkFlags(const TShellLinkFile &file, const ICodePage *codePage = nullptr);

// Splits an item identifier list (items and terminator) into its items, each with its
// 2-byte size. nullopt when an item runs past the end or the terminator is missing;
// bytes after the terminator are ignored.
std::optional<std::vector<std::span<const std::uint8_t>>> SplitIDList(std::span<const std::uint8_t> idList);

// The local path LocalBasePath + CommonPathSuffix (Unicode variants preferred); empty
// when the LinkInfo has no volume part.
std::u16string LocalPath(const TLinkInfo &info);
// The network path NetName + "\" + CommonPathSuffix (without "\" when the suffix is
// empty); empty when the LinkInfo has no network part.
std::u16string NetworkPath(const TLinkInfo &info);

// A LinkInfo for a local path: VolumeID with the given drive values and LocalBasePath,
// with Unicode variants only when the code page cannot hold the text (as Windows does).
TLinkInfo MakeLocalLinkInfo(std::u16string_view path, std::uint32_t driveType, std::uint32_t driveSerial,
                            std::u16string_view volumeLabel, const ICodePage *codePage = nullptr);
// A LinkInfo for a network path: NetName "\\server\share", provider LANMAN unless
// given, DeviceName ("X:") when not empty, and the rest of the path as CommonPathSuffix.
TLinkInfo MakeNetworkLinkInfo(std::u16string_view netName, std::u16string_view deviceName,
                              std::u16string_view pathSuffix, const ICodePage *codePage = nullptr,
                              std::uint32_t providerType = 0x00020000);

// The block's name as the format calls it without "DataBlock" ("Tracker",
// "PropertyStore", ...); "Unknown" for a raw block whose signature is not known.
std::string ExtraBlockName(const TExtraBlock &block);
// The block's signature (for a raw block, the one it was read with).
std::uint32_t ExtraBlockSignature(const TExtraBlock &block);

// Formats a GUID as "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower case).
std::string GuidToString(const TGuid &guid);

}  // namespace lnk
