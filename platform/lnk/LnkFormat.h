#pragma once
// On-disk layout of shell link (.lnk) files: sizes, offsets, signatures and flag
// values. Only constants live here; the decoded values are in LnkFile.h.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lnk {

// ShellLinkHeader: fixed 0x4C bytes at the start of the file.
namespace Header {
constexpr std::uint32_t Size = 0x4C;
constexpr std::size_t OffHeaderSize = 0x00;
constexpr std::size_t OffClsid = 0x04;
constexpr std::size_t OffLinkFlags = 0x14;
constexpr std::size_t OffFileAttributes = 0x18;
constexpr std::size_t OffCreationTime = 0x1C;
constexpr std::size_t OffAccessTime = 0x24;
constexpr std::size_t OffWriteTime = 0x2C;
constexpr std::size_t OffFileSize = 0x34;
constexpr std::size_t OffIconIndex = 0x38;
constexpr std::size_t OffShowCommand = 0x3C;
constexpr std::size_t OffHotKey = 0x40;
constexpr std::size_t OffReserved1 = 0x42;
constexpr std::size_t OffReserved2 = 0x44;
constexpr std::size_t OffReserved3 = 0x48;
// 00021401-0000-0000-C000-000000000046 in its on-disk byte order.
constexpr std::array<std::uint8_t, 16> LinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
}  // namespace Header

namespace LinkFlags {
constexpr std::uint32_t HasLinkTargetIDList = 0x00000001;
constexpr std::uint32_t HasLinkInfo = 0x00000002;
constexpr std::uint32_t HasName = 0x00000004;
constexpr std::uint32_t HasRelativePath = 0x00000008;
constexpr std::uint32_t HasWorkingDir = 0x00000010;
constexpr std::uint32_t HasArguments = 0x00000020;
constexpr std::uint32_t HasIconLocation = 0x00000040;
constexpr std::uint32_t IsUnicode = 0x00000080;
constexpr std::uint32_t ForceNoLinkInfo = 0x00000100;
constexpr std::uint32_t HasExpString = 0x00000200;
constexpr std::uint32_t RunInSeparateProcess = 0x00000400;
constexpr std::uint32_t Unused1 = 0x00000800;
constexpr std::uint32_t HasDarwinID = 0x00001000;
constexpr std::uint32_t RunAsUser = 0x00002000;
constexpr std::uint32_t HasExpIcon = 0x00004000;
constexpr std::uint32_t NoPidlAlias = 0x00008000;
constexpr std::uint32_t Unused2 = 0x00010000;
constexpr std::uint32_t RunWithShimLayer = 0x00020000;
constexpr std::uint32_t ForceNoLinkTrack = 0x00040000;
constexpr std::uint32_t EnableTargetMetadata = 0x00080000;
constexpr std::uint32_t DisableLinkPathTracking = 0x00100000;
constexpr std::uint32_t DisableKnownFolderTracking = 0x00200000;
constexpr std::uint32_t DisableKnownFolderAlias = 0x00400000;
constexpr std::uint32_t AllowLinkToLink = 0x00800000;
constexpr std::uint32_t UnaliasOnSave = 0x01000000;
constexpr std::uint32_t PreferEnvironmentPath = 0x02000000;
constexpr std::uint32_t KeepLocalIDListForUNCTarget = 0x04000000;
// The StringData flags in the order the strings follow each other in the file.
constexpr std::array<std::uint32_t, 5> StringOrder = {HasName, HasRelativePath, HasWorkingDir, HasArguments,
                                                      HasIconLocation};
}  // namespace LinkFlags

namespace StringData {
// Windows reads the first three strings (name, relative path, working folder) into
// buffers of MAX_PATH characters: it takes at most this many, whatever the count.
constexpr std::size_t WindowsFieldLimit = 260;
constexpr std::size_t WindowsLimitedFields = 3;
}  // namespace StringData

namespace FileAttributes {
constexpr std::uint32_t ReadOnly = 0x00000001;
constexpr std::uint32_t Hidden = 0x00000002;
constexpr std::uint32_t System = 0x00000004;
constexpr std::uint32_t Directory = 0x00000010;
constexpr std::uint32_t Archive = 0x00000020;
constexpr std::uint32_t Normal = 0x00000080;
constexpr std::uint32_t Temporary = 0x00000100;
constexpr std::uint32_t SparseFile = 0x00000200;
constexpr std::uint32_t ReparsePoint = 0x00000400;
constexpr std::uint32_t Compressed = 0x00000800;
constexpr std::uint32_t Offline = 0x00001000;
constexpr std::uint32_t NotContentIndexed = 0x00002000;
constexpr std::uint32_t Encrypted = 0x00004000;
}  // namespace FileAttributes

namespace ShowCommand {
constexpr std::uint32_t ShowNormal = 1;
constexpr std::uint32_t ShowMaximized = 3;
constexpr std::uint32_t ShowMinNoActive = 7;
}  // namespace ShowCommand

// HotKey: low byte the virtual key, high byte these modifiers.
namespace HotKeyModifier {
constexpr std::uint8_t Shift = 0x01;
constexpr std::uint8_t Control = 0x02;
constexpr std::uint8_t Alt = 0x04;
}  // namespace HotKeyModifier

namespace IDList {
constexpr std::size_t SizeFieldSize = 2;  // IDListSize, and each ItemIDSize
constexpr std::size_t TerminalSize = 2;
}  // namespace IDList

namespace LinkInfo {
constexpr std::uint32_t HeaderSizeBasic = 0x1C;
constexpr std::uint32_t HeaderSizeWithUnicode = 0x24;  // adds the two Unicode offsets
constexpr std::size_t OffLinkInfoSize = 0x00;
constexpr std::size_t OffHeaderSize = 0x04;
constexpr std::size_t OffFlags = 0x08;
constexpr std::size_t OffVolumeIDOffset = 0x0C;
constexpr std::size_t OffLocalBasePathOffset = 0x10;
constexpr std::size_t OffNetworkLinkOffset = 0x14;
constexpr std::size_t OffCommonPathSuffixOffset = 0x18;
constexpr std::size_t OffLocalBasePathOffsetUnicode = 0x1C;
constexpr std::size_t OffCommonPathSuffixOffsetUnicode = 0x20;
// LinkInfoFlags
constexpr std::uint32_t VolumeIDAndLocalBasePath = 0x1;
constexpr std::uint32_t CommonNetworkRelativeLinkAndPathSuffix = 0x2;
}  // namespace LinkInfo

namespace VolumeID {
constexpr std::uint32_t MinSize = 0x10;
constexpr std::size_t OffSize = 0x00;
constexpr std::size_t OffDriveType = 0x04;
constexpr std::size_t OffDriveSerialNumber = 0x08;
constexpr std::size_t OffVolumeLabelOffset = 0x0C;
constexpr std::size_t OffVolumeLabelOffsetUnicode = 0x10;
// A VolumeLabelOffset of this value means: the label is the Unicode one.
constexpr std::uint32_t UnicodeLabelMarker = 0x14;
}  // namespace VolumeID

namespace DriveType {
constexpr std::uint32_t Unknown = 0;
constexpr std::uint32_t NoRootDir = 1;
constexpr std::uint32_t Removable = 2;
constexpr std::uint32_t Fixed = 3;
constexpr std::uint32_t Remote = 4;
constexpr std::uint32_t CdRom = 5;
constexpr std::uint32_t RamDisk = 6;
}  // namespace DriveType

namespace NetworkLink {
constexpr std::uint32_t MinSize = 0x14;
constexpr std::uint32_t SizeWithUnicode = 0x1C;
constexpr std::size_t OffSize = 0x00;
constexpr std::size_t OffFlags = 0x04;
constexpr std::size_t OffNetNameOffset = 0x08;
constexpr std::size_t OffDeviceNameOffset = 0x0C;
constexpr std::size_t OffNetworkProviderType = 0x10;
constexpr std::size_t OffNetNameOffsetUnicode = 0x14;
constexpr std::size_t OffDeviceNameOffsetUnicode = 0x18;
// CommonNetworkRelativeLinkFlags
constexpr std::uint32_t ValidDevice = 0x1;
constexpr std::uint32_t ValidNetType = 0x2;
}  // namespace NetworkLink

// NetworkProviderType values.
namespace NetworkProvider {
constexpr std::uint32_t Lanman = 0x00020000;  // WNNC_NET_LANMAN (SMB)
constexpr std::uint32_t Avid = 0x001A0000;
constexpr std::uint32_t Docuspace = 0x001B0000;
constexpr std::uint32_t Mangosoft = 0x001C0000;
constexpr std::uint32_t Sernet = 0x001D0000;
constexpr std::uint32_t Riverfront1 = 0x001E0000;
constexpr std::uint32_t Riverfront2 = 0x001F0000;
constexpr std::uint32_t Decorb = 0x00200000;
constexpr std::uint32_t Protstor = 0x00210000;
constexpr std::uint32_t FjRedir = 0x00220000;
constexpr std::uint32_t Distinct = 0x00230000;
constexpr std::uint32_t Twins = 0x00240000;
constexpr std::uint32_t Rdr2Sample = 0x00250000;
constexpr std::uint32_t Csc = 0x00260000;
constexpr std::uint32_t ThreeIn1 = 0x00270000;
constexpr std::uint32_t ExtendNet = 0x00290000;
constexpr std::uint32_t Stac = 0x002A0000;
constexpr std::uint32_t Foxbat = 0x002B0000;
constexpr std::uint32_t Yahoo = 0x002C0000;
constexpr std::uint32_t Exifs = 0x002D0000;
constexpr std::uint32_t Dav = 0x002E0000;
constexpr std::uint32_t Knoware = 0x002F0000;
constexpr std::uint32_t ObjectDire = 0x00300000;
constexpr std::uint32_t Masfax = 0x00310000;
constexpr std::uint32_t HobNfs = 0x00320000;
constexpr std::uint32_t Shiva = 0x00330000;
constexpr std::uint32_t Ibmal = 0x00340000;
constexpr std::uint32_t Lock = 0x00350000;
constexpr std::uint32_t Termsrv = 0x00360000;
constexpr std::uint32_t Srt = 0x00370000;
constexpr std::uint32_t Quincy = 0x00380000;
constexpr std::uint32_t OpenAfs = 0x00390000;
constexpr std::uint32_t Avid1 = 0x003A0000;
constexpr std::uint32_t Dfs = 0x003B0000;
constexpr std::uint32_t Kwnp = 0x003C0000;
constexpr std::uint32_t Zenworks = 0x003D0000;
constexpr std::uint32_t DriveOnWeb = 0x003E0000;
constexpr std::uint32_t Vmware = 0x003F0000;
constexpr std::uint32_t Rsfx = 0x00400000;
constexpr std::uint32_t MFiles = 0x00410000;
constexpr std::uint32_t MsNfs = 0x00420000;
constexpr std::uint32_t Google = 0x00430000;
}  // namespace NetworkProvider

namespace ExtraData {
constexpr std::uint32_t BlockHeaderSize = 8;  // BlockSize + BlockSignature
constexpr std::uint32_t TerminalBelow = 4;    // a BlockSize under 4 ends the list
constexpr std::uint32_t TerminalSize = 4;

constexpr std::uint32_t SigEnvironmentVariables = 0xA0000001;
constexpr std::uint32_t SigConsole = 0xA0000002;
constexpr std::uint32_t SigTracker = 0xA0000003;
constexpr std::uint32_t SigConsoleFE = 0xA0000004;
constexpr std::uint32_t SigSpecialFolder = 0xA0000005;
constexpr std::uint32_t SigDarwin = 0xA0000006;
constexpr std::uint32_t SigIconEnvironment = 0xA0000007;
constexpr std::uint32_t SigShim = 0xA0000008;
constexpr std::uint32_t SigPropertyStore = 0xA0000009;
constexpr std::uint32_t SigKnownFolder = 0xA000000B;
constexpr std::uint32_t SigVistaAndAboveIDList = 0xA000000C;

// Whole block sizes, header included; "Min" where the block is variable.
constexpr std::uint32_t SizeEnvironmentVariables = 0x314;
constexpr std::uint32_t SizeConsole = 0xCC;
constexpr std::uint32_t SizeTracker = 0x60;
constexpr std::uint32_t SizeConsoleFE = 0x0C;
constexpr std::uint32_t SizeSpecialFolder = 0x10;
constexpr std::uint32_t SizeDarwin = 0x314;
constexpr std::uint32_t SizeIconEnvironment = 0x314;
constexpr std::uint32_t MinSizeShim = 0x88;
constexpr std::uint32_t MinSizePropertyStore = 0x0C;
constexpr std::uint32_t SizeKnownFolder = 0x1C;
constexpr std::uint32_t MinSizeVistaAndAboveIDList = 0x0A;

// The ANSI / Unicode target buffers of the Environment, IconEnvironment and Darwin blocks.
constexpr std::size_t TargetAnsiSize = 260;
constexpr std::size_t TargetUnicodeSize = 520;
// Console block
constexpr std::size_t ConsoleFaceNameSize = 64;  // 32 UTF-16 units
constexpr std::size_t ConsoleColorCount = 16;
// Tracker block
constexpr std::uint32_t TrackerLength = 0x58;
constexpr std::size_t TrackerMachineIDSize = 16;
}  // namespace ExtraData

// Serialized property storage inside a PropertyStore block.
namespace PropertyStore {
constexpr std::uint32_t Version = 0x53505331;  // "1SPS"
// Storages with this format id name their values by string, all others by integer id.
constexpr std::array<std::uint8_t, 16> StringNamedFormat = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                            0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
}  // namespace PropertyStore

// Variant types of typed property values.
namespace VarType {
constexpr std::uint16_t Empty = 0x0000;
constexpr std::uint16_t Null = 0x0001;
constexpr std::uint16_t I2 = 0x0002;
constexpr std::uint16_t I4 = 0x0003;
constexpr std::uint16_t R4 = 0x0004;
constexpr std::uint16_t R8 = 0x0005;
constexpr std::uint16_t Bstr = 0x0008;
constexpr std::uint16_t Bool = 0x000B;
constexpr std::uint16_t I1 = 0x0010;
constexpr std::uint16_t UI1 = 0x0011;
constexpr std::uint16_t UI2 = 0x0012;
constexpr std::uint16_t UI4 = 0x0013;
constexpr std::uint16_t I8 = 0x0014;
constexpr std::uint16_t UI8 = 0x0015;
constexpr std::uint16_t Int = 0x0016;
constexpr std::uint16_t UInt = 0x0017;
constexpr std::uint16_t LpStr = 0x001E;
constexpr std::uint16_t LpWStr = 0x001F;
constexpr std::uint16_t FileTime = 0x0040;
constexpr std::uint16_t Blob = 0x0041;
constexpr std::uint16_t Clsid = 0x0048;
constexpr std::uint16_t Vector = 0x1000;
}  // namespace VarType

}  // namespace lnk
