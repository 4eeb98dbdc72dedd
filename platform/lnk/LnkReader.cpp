/*
 * Decodes the bytes of a shell link into a TShellLinkFile. Read goes through the header, IDList,
 * LinkInfo, strings and extra blocks in file order, and each helper hands back the position where
 * the next part starts, because the file stores no such positions. The header comes first since
 * its LinkFlags decide which parts exist and how wide the string characters are. Helpers report
 * fatal damage by throwing EReadError, which Read turns into an error message; tolerable oddities
 * go to the warning list shared through TReadContext.
 */
#include <algorithm>

#include "platform/lnk/LnkCodec.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/CodePage.h"
#include "platform/bytes/Unicode.h"
#include "platform/lnk/LnkFormat.h"

namespace lnk {

using byteio::DecodeUtf16;
using byteio::DecodeUtf16UntilNul;
using byteio::EReadError;
using byteio::FindNulUnit;
using byteio::Hex;
using byteio::LoadU16;
using byteio::LoadU32;
using byteio::TByteReader;
using byteio::Windows1252;

namespace {

// Holds references only. Read builds it on its stack around the options and its own result, so it
// must not be kept beyond that call.
struct TReadContext {
    const ICodePage &CodePage;
    const TReadOptions &Options;
    std::vector<std::string> &Warnings;
};

// Text and Raw cover the same bytes here, unlike in the fixed-buffer helpers below, where Raw can
// run on past the text.
TStoredText CodePageText(std::span<const std::uint8_t> raw, const ICodePage &codePage)
{
    return {codePage.Decode(raw), {raw.begin(), raw.end()}};
}

// A fixed code-page buffer: the text ends at the first NUL, Raw keeps the whole buffer.
TStoredText FixedCodePageText(std::span<const std::uint8_t> buffer, const ICodePage &codePage)
{
    // Without a NUL, end is the end of the buffer and all of it is decoded. A 16-byte buffer
    // holding "pc", a NUL and leftovers gives the text "pc" and 16 raw bytes.
    auto end = std::find(buffer.begin(), buffer.end(), std::uint8_t(0));
    return {codePage.Decode(buffer.first(std::size_t(end - buffer.begin()))), {buffer.begin(), buffer.end()}};
}

// The UTF-16 counterpart: the text stops at the first zero unit, while Raw keeps the bytes after
// it so that they can be written back.
TStoredText FixedUnicodeText(std::span<const std::uint8_t> buffer)
{
    return {DecodeUtf16UntilNul(buffer), {buffer.begin(), buffer.end()}};
}

// Takes the first 16 bytes without a check of its own. Callers must have made sure that they
// exist, as DecodeBlock does with its exact block sizes.
TGuid GuidAt(std::span<const std::uint8_t> bytes)
{
    TGuid guid;
    std::copy_n(bytes.begin(), guid.size(), guid.begin());
    return guid;
}

void ReadHeader(const TByteReader &file, TShellLinkFile &link)
{
    // Tested before any field is read, so that the fixed offsets below are in range: the last
    // field, at 0x48, ends exactly at 0x4C.
    if (file.Size() < Header::Size)
        file.Fail("input of " + Hex(file.Size()) + " bytes is shorter than the header (" + Hex(Header::Size) + ")", 0);
    const std::uint32_t headerSize = file.U32(Header::OffHeaderSize, "HeaderSize");
    if (headerSize != Header::Size)
        file.Fail("HeaderSize " + Hex(headerSize) + " is not " + Hex(Header::Size), Header::OffHeaderSize);
    // Together with HeaderSize this is what identifies the input as a shell link; the later parts
    // carry no such mark.
    auto clsid = file.Bytes(Header::OffClsid, 16, "LinkCLSID");
    if (!std::equal(clsid.begin(), clsid.end(), Header::LinkClsid.begin()))
        file.Fail("LinkCLSID is not 00021401-0000-0000-C000-000000000046", Header::OffClsid);
    link.LinkFlags = file.U32(Header::OffLinkFlags, "LinkFlags");
    link.FileAttributes = file.U32(Header::OffFileAttributes, "FileAttributes");
    link.CreationTime = file.U64(Header::OffCreationTime, "CreationTime");
    link.AccessTime = file.U64(Header::OffAccessTime, "AccessTime");
    link.WriteTime = file.U64(Header::OffWriteTime, "WriteTime");
    link.FileSize = file.U32(Header::OffFileSize, "FileSize");
    // The field is read unsigned and reinterpreted, so a stored 0xFFFFFFFF becomes -1.
    link.IconIndex = std::int32_t(file.U32(Header::OffIconIndex, "IconIndex"));
    link.ShowCommand = file.U32(Header::OffShowCommand, "ShowCommand");
    link.HotKey = file.U16(Header::OffHotKey, "HotKey");
    link.Reserved1 = file.U16(Header::OffReserved1, "Reserved1");
    link.Reserved2 = file.U32(Header::OffReserved2, "Reserved2");
    link.Reserved3 = file.U32(Header::OffReserved3, "Reserved3");
}

// Checks that an identifier list is a chain of items closed by the terminator.
void CheckIDList(const TByteReader &list)
{
    // The bytes 05 00 aa bb cc 00 00 are one item of 5 bytes at 0 and the terminator at 5. The
    // walk stops at the first zero size, so bytes after the terminator are accepted. A list
    // without one is caught by the size read at its end.
    std::size_t pos = 0;
    for (;;) {
        const std::uint16_t cb = list.U16(pos, "ItemIDSize");
        if (cb == 0)
            return;
        // Only a size of 1 gets here, since 0 has already ended the list. Sizes count their own 2
        // bytes, so an item without data has size 2.
        if (cb < IDList::SizeFieldSize)
            list.Fail("ItemIDSize " + Hex(cb) + " is smaller than its own field", pos);
        // Keeps pos within the list, so that this subtraction cannot wrap in the next round.
        if (cb > list.Size() - pos)
            list.Fail("ItemIDSize " + Hex(cb) + " runs past the list (size " + Hex(list.Size()) + ")", pos);
        pos += cb;
    }
}

// Returns the position after the list, which is where LinkInfo or the strings begin. An IDListSize
// of 0 is refused through CheckIDList, because even an empty list needs its 2-byte terminator.
std::size_t ReadIDList(const TByteReader &file, std::size_t pos, TShellLinkFile &link)
{
    // The reader is given its place in the file as base, so that offsets in messages can refer to
    // the file and not to this part.
    TByteReader here(file.Data().subspan(pos), pos, "LinkTargetIDList");
    const std::uint16_t size = here.U16(0, "IDListSize");
    // The read above succeeded, so at least 2 bytes are there and the subtraction cannot wrap.
    if (size > here.Size() - IDList::SizeFieldSize)
        here.Fail("IDListSize " + Hex(size) + " beyond the input (" + Hex(here.Size() - IDList::SizeFieldSize)
                      + " bytes left)",
                  0);
    TByteReader list = here.Sub(IDList::SizeFieldSize, size, "IDList", "LinkTargetIDList");
    CheckIDList(list);
    link.IDList.emplace(list.Data().begin(), list.Data().end());
    return pos + IDList::SizeFieldSize + size;
}

// An offset field of a structure: must point inside it.
std::size_t OffsetField(const TByteReader &r, std::size_t fieldOffset, std::string_view field)
{
    // An offset equal to the size is refused too, as no byte would be left to read there: in a
    // structure of 0x30 bytes 0x2F passes and 0x30 fails.
    const std::uint32_t value = r.U32(fieldOffset, field);
    if (value >= r.Size())
        r.Fail(std::string(field) + " " + Hex(value) + " beyond the structure (size " + Hex(r.Size()) + ")",
               fieldOffset);
    return value;
}

// Works with two readers: head reaches to the end of LinkInfo and serves to read the size, then
// vol is narrowed to that size so that label offsets are judged against the VolumeID alone.
TVolumeID ReadVolumeID(const TByteReader &info, std::size_t at, const TReadContext &ctx)
{
    TByteReader head(info.Data().subspan(at), info.Base() + at, "VolumeID");
    const std::uint32_t size = head.U32(VolumeID::OffSize, "VolumeIDSize");
    // The lower bound covers the four fixed fields up to VolumeLabelOffset; the upper one keeps
    // the structure inside LinkInfo.
    if (size < VolumeID::MinSize || size > head.Size())
        head.Fail("VolumeIDSize " + Hex(size) + " outside " + Hex(VolumeID::MinSize) + ".." + Hex(head.Size()),
                  VolumeID::OffSize);
    TByteReader vol = head.Sub(0, size, "VolumeIDSize", "VolumeID");
    TVolumeID v;
    v.DriveType = vol.U32(VolumeID::OffDriveType, "DriveType");
    v.DriveSerialNumber = vol.U32(VolumeID::OffDriveSerialNumber, "DriveSerialNumber");
    const std::uint32_t labelOffset = vol.U32(VolumeID::OffVolumeLabelOffset, "VolumeLabelOffset");
    // 0x14 is not followed as an offset here. It says that the real one is in the additional field
    // at 0x10, which lies beyond MinSize, so its presence is left to the bounds check of the read
    // itself.
    if (labelOffset == VolumeID::UnicodeLabelMarker) {
        const std::size_t uni = OffsetField(vol, VolumeID::OffVolumeLabelOffsetUnicode, "VolumeLabelOffsetUnicode");
        v.VolumeLabelUnicode = vol.ZeroTerminatedWide(uni, "VolumeLabelUnicode");
    } else {
        const std::size_t label = OffsetField(vol, VolumeID::OffVolumeLabelOffset, "VolumeLabelOffset");
        v.VolumeLabel = CodePageText(vol.ZeroTerminated(label, "VolumeLabel"), ctx.CodePage);
    }
    return v;
}

// Narrows the reader to the structure's own size as ReadVolumeID does, so the name offsets below
// count from the start of this structure and not from LinkInfo.
TNetworkLink ReadNetworkLink(const TByteReader &info, std::size_t at, const TReadContext &ctx)
{
    TByteReader head(info.Data().subspan(at), info.Base() + at, "CommonNetworkRelativeLink");
    const std::uint32_t size = head.U32(NetworkLink::OffSize, "CommonNetworkRelativeLinkSize");
    if (size < NetworkLink::MinSize || size > head.Size())
        head.Fail("CommonNetworkRelativeLinkSize " + Hex(size) + " outside " + Hex(NetworkLink::MinSize) + ".."
                      + Hex(head.Size()),
                  NetworkLink::OffSize);
    TByteReader net = head.Sub(0, size, "CommonNetworkRelativeLinkSize", "CommonNetworkRelativeLink");
    TNetworkLink n;
    const std::uint32_t flags = net.U32(NetworkLink::OffFlags, "CommonNetworkRelativeLinkFlags");
    // The share name is read whatever the flags say; only the device name and the provider type
    // depend on them.
    const std::size_t netName = OffsetField(net, NetworkLink::OffNetNameOffset, "NetNameOffset");
    n.NetName = CodePageText(net.ZeroTerminated(netName, "NetName"), ctx.CodePage);
    if (flags & NetworkLink::ValidDevice) {
        const std::size_t device = OffsetField(net, NetworkLink::OffDeviceNameOffset, "DeviceNameOffset");
        n.DeviceName = CodePageText(net.ZeroTerminated(device, "DeviceName"), ctx.CodePage);
    }
    // The field is part of the fixed header and present in any case, but its value counts only
    // when the flag says so.
    const std::uint32_t provider = net.U32(NetworkLink::OffNetworkProviderType, "NetworkProviderType");
    if (flags & NetworkLink::ValidNetType)
        n.NetworkProviderType = provider;
    // The Unicode offsets exist only when the ANSI names start after them.
    if (net.U32(NetworkLink::OffNetNameOffset, "NetNameOffset") > NetworkLink::MinSize) {
        // With a NetNameOffset of 0x14 the bytes here would already be characters of the name.
        // With 0x1C there is room for the two offsets, and 0 in either means that this name is
        // absent.
        const std::uint32_t netUni = net.U32(NetworkLink::OffNetNameOffsetUnicode, "NetNameOffsetUnicode");
        if (netUni != 0)
            n.NetNameUnicode = net.ZeroTerminatedWide(
                OffsetField(net, NetworkLink::OffNetNameOffsetUnicode, "NetNameOffsetUnicode"), "NetNameUnicode");
        const std::uint32_t devUni = net.U32(NetworkLink::OffDeviceNameOffsetUnicode, "DeviceNameOffsetUnicode");
        // Tied to the flag as well, so that DeviceNameUnicode is never set without DeviceName.
        if (devUni != 0 && (flags & NetworkLink::ValidDevice))
            n.DeviceNameUnicode = net.ZeroTerminatedWide(
                OffsetField(net, NetworkLink::OffDeviceNameOffsetUnicode, "DeviceNameOffsetUnicode"),
                "DeviceNameUnicode");
    }
    return n;
}

// Returns pos plus the stored size and not the end of the last string read, so gaps or unused
// bytes inside LinkInfo do not shift the parts that follow.
std::size_t ReadLinkInfo(const TByteReader &file, std::size_t pos, TShellLinkFile &link, const TReadContext &ctx)
{
    TByteReader here(file.Data().subspan(pos), pos, "LinkInfo");
    const std::uint32_t size = here.U32(LinkInfo::OffLinkInfoSize, "LinkInfoSize");
    if (size > here.Size())
        here.Fail("LinkInfoSize " + Hex(size) + " beyond the input (" + Hex(here.Size()) + " bytes left)", 0);
    if (size < LinkInfo::HeaderSizeBasic)
        here.Fail("LinkInfoSize " + Hex(size) + " smaller than its header (" + Hex(LinkInfo::HeaderSizeBasic) + ")", 0);
    TByteReader info = here.Sub(0, size, "LinkInfoSize", "LinkInfo");
    const std::uint32_t headerSize = info.U32(LinkInfo::OffHeaderSize, "LinkInfoHeaderSize");
    // 0x1C means no Unicode offsets, 0x24 or more means both. A value such as 0x20 is refused
    // because it would hold only one of the two.
    if (headerSize != LinkInfo::HeaderSizeBasic && (headerSize < LinkInfo::HeaderSizeWithUnicode || headerSize > size))
        info.Fail("LinkInfoHeaderSize " + Hex(headerSize) + " is neither 0x1C nor 0x24.." + Hex(size),
                  LinkInfo::OffHeaderSize);
    const std::uint32_t flags = info.U32(LinkInfo::OffFlags, "LinkInfoFlags");
    // Filled in place. If a later read throws, Read discards the whole link, so a half-filled
    // LinkInfo does not get out.
    TLinkInfo &li = link.LinkInfo.emplace();
    const bool unicodeOffsets = headerSize >= LinkInfo::HeaderSizeWithUnicode;
    if (flags & LinkInfo::VolumeIDAndLocalBasePath) {
        li.Volume = ReadVolumeID(info, OffsetField(info, LinkInfo::OffVolumeIDOffset, "VolumeIDOffset"), ctx);
        const std::size_t base = OffsetField(info, LinkInfo::OffLocalBasePathOffset, "LocalBasePathOffset");
        li.LocalBasePath = CodePageText(info.ZeroTerminated(base, "LocalBasePath"), ctx.CodePage);
        // The header size must be tested first: after a 0x1C header the bytes at this offset
        // belong to other data. An offset of 0 means that there is no Unicode path.
        if (unicodeOffsets && info.U32(LinkInfo::OffLocalBasePathOffsetUnicode, "LocalBasePathOffsetUnicode") != 0)
            li.LocalBasePathUnicode = info.ZeroTerminatedWide(
                OffsetField(info, LinkInfo::OffLocalBasePathOffsetUnicode, "LocalBasePathOffsetUnicode"),
                "LocalBasePathUnicode");
    }
    if (flags & LinkInfo::CommonNetworkRelativeLinkAndPathSuffix)
        li.Network = ReadNetworkLink(
            info, OffsetField(info, LinkInfo::OffNetworkLinkOffset, "CommonNetworkRelativeLinkOffset"), ctx);
    // Depends on neither flag. An offset of 0 would point at LinkInfoSize itself, so it is taken
    // as no suffix and the text stays empty.
    if (info.U32(LinkInfo::OffCommonPathSuffixOffset, "CommonPathSuffixOffset") != 0) {
        const std::size_t suffix = OffsetField(info, LinkInfo::OffCommonPathSuffixOffset, "CommonPathSuffixOffset");
        li.CommonPathSuffix = CodePageText(info.ZeroTerminated(suffix, "CommonPathSuffix"), ctx.CodePage);
    }
    if (unicodeOffsets && info.U32(LinkInfo::OffCommonPathSuffixOffsetUnicode, "CommonPathSuffixOffsetUnicode") != 0)
        li.CommonPathSuffixUnicode = info.ZeroTerminatedWide(
            OffsetField(info, LinkInfo::OffCommonPathSuffixOffsetUnicode, "CommonPathSuffixOffsetUnicode"),
            "CommonPathSuffixUnicode");
    return pos + size;
}

// Reads the StringData strings from `at` of `rest`, each count as stored, or cut at
// Windows' limit for the fields it reads into fixed buffers; returns the end.
std::size_t ReadStrings(const TByteReader &rest, TShellLinkFile &link, const TReadContext &ctx, bool windowsLimits)
{
    static constexpr std::array<const char *, 5> Names = {"NAME_STRING", "RELATIVE_PATH", "WORKING_DIR",
                                                          "COMMAND_LINE_ARGUMENTS", "ICON_LOCATION"};
    // The count fields' names, spelled out so that reading a count builds no string.
    static constexpr std::array<std::string_view, 5> CountFields = {
        "NAME_STRING CountCharacters", "RELATIVE_PATH CountCharacters", "WORKING_DIR CountCharacters",
        "COMMAND_LINE_ARGUMENTS CountCharacters", "ICON_LOCATION CountCharacters"};
    // Index i must mean the same string here, in Names, CountFields, CodePageRaw and
    // LinkFlags::StringOrder. A new order in one of them has to be made in all.
    std::array<std::optional<std::u16string> *, 5> targets = {&link.Strings.Name, &link.Strings.RelativePath,
                                                              &link.Strings.WorkingDir, &link.Strings.Arguments,
                                                              &link.Strings.IconLocation};
    const bool unicode = link.IsUnicode();
    std::size_t at = 0;
    for (std::size_t i = 0; i < Names.size(); ++i) {
        // Cleared even for absent strings, because ReadStringData may run this twice on the same
        // link and the first run can have stored some strings before it failed.
        targets[i]->reset();
        link.Strings.CodePageRaw[i].clear();
        if (!(link.LinkFlags & LinkFlags::StringOrder[i]))
            continue;
        const std::uint16_t count = rest.U16(at, CountFields[i]);
        std::size_t characters = count;
        // A count of 0xFFFF in one of the first three fields becomes 260, and the next count is
        // then read right after those characters. Arguments and icon location keep their stored
        // count.
        if (windowsLimits && i < StringData::WindowsLimitedFields)
            characters = std::min<std::size_t>(count, StringData::WindowsFieldLimit);
        const std::size_t bytes = unicode ? 2 * characters : characters;
        // The count was read at this position, so at + 2 is within the input and the subtraction
        // cannot wrap.
        if (bytes > rest.Size() - at - 2)
            rest.Fail(std::string(Names[i]) + " CountCharacters " + Hex(count) + " needs " + Hex(bytes)
                          + " bytes, only " + Hex(rest.Size() - at - 2) + " left",
                      at);
        auto raw = rest.Bytes(at + 2, bytes, Names[i]);
        if (unicode) {
            *targets[i] = DecodeUtf16(raw);
        } else {
            *targets[i] = ctx.CodePage.Decode(raw);
            // Kept for code-page files only; for Unicode strings the entry stays empty.
            link.Strings.CodePageRaw[i].assign(raw.begin(), raw.end());
        }
        // Wine counts the terminating NUL; the text is kept as stored, the readers of
        // the fields stop at the NUL.
        if (const auto nul = FindNulUnit(**targets[i]); nul != std::u16string::npos)
            ctx.Warnings.push_back("StringData: " + std::string(Names[i]) + " CountCharacters " + Hex(count)
                                   + " includes a NUL at character " + std::to_string(nul) + " (offset "
                                   + Hex(rest.Base() + at + 2 + (unicode ? 2 * nul : nul)) + ")");
        at += 2 + bytes;
    }
    // Relative to the start of rest; the caller adds the file position.
    return at;
}

// Tries the counts as stored and falls back to the Windows limits only when that fails, so intact
// files with long strings are not cut. The fallback does not look at Options.Strict and so applies
// in strict mode too.
std::size_t ReadStringData(const TByteReader &file, std::size_t pos, TShellLinkFile &link, const TReadContext &ctx)
{
    TByteReader rest(file.Data().subspan(pos), pos, "StringData");
    // Remembered so that warnings from a failed first pass can be dropped; otherwise the second
    // pass would report the same NUL twice.
    const std::size_t warnings = ctx.Warnings.size();
    try {
        return pos + ReadStrings(rest, link, ctx, false);
    } catch (const EReadError &asStored) {
        // Files that hide their arguments give a first field a count past the end;
        // Windows reads at most MAX_PATH characters of it and goes on right after.
        ctx.Warnings.resize(warnings);
        std::size_t end = 0;
        try {
            end = ReadStrings(rest, link, ctx, true);
        } catch (const EReadError &) {
            // When both passes fail, the first error is reported, since it describes the count as
            // stored. A bare throw here would pass on the second error instead.
            throw asStored;
        }
        ctx.Warnings.push_back(asStored.Error().Message
                               + "; read as Windows reads it instead (NAME_STRING, RELATIVE_PATH "
                                 "and WORKING_DIR at most "
                               + std::to_string(StringData::WindowsFieldLimit)
                               + " characters each, the next field right after them), which ends at offset "
                               + Hex(pos + end));
        return pos + end;
    }
}

// Turns one block into its typed form. The payload starts after the 8 bytes of size and signature,
// so the offsets below are 8 less than offsets from the block's start. A size that does not fit is
// no failure: the case breaks out and the block ends up as a TRawBlock.
TExtraBlock DecodeBlock(std::uint32_t signature, const TByteReader &payload, const TReadContext &ctx)
{
    using namespace ExtraData;
    // The header is added back because the size constants count whole blocks.
    const std::size_t blockSize = payload.Size() + BlockHeaderSize;
    // Must succeed before a case slices the payload, as first and subspan do not check their
    // ranges. A Tracker block of 0x50 bytes, for example, is not 0x60, so it gets a warning and
    // stays raw.
    auto fixed = [&](std::uint32_t expected, bool atLeast, const char *name) {
        if (atLeast ? blockSize >= expected : blockSize == expected)
            return true;
        ctx.Warnings.push_back(std::string("ExtraData: ") + name + " block of size " + Hex(blockSize)
                               + (atLeast ? " is below " : " is not ") + Hex(expected)
                               + ", kept as raw bytes at offset " + Hex(payload.Base() - BlockHeaderSize));
        return false;
    };
    auto data = payload.Data();
    auto u32 = [&](std::size_t off) { return payload.U32(off, "field"); };
    // Takes the block by value so that one lambda serves all three types with this layout. The
    // exact size 0x314 is 8 + 260 + 520, so the two slices cover the payload completely.
    auto buffers = [&](auto block) {
        block.Ansi = FixedCodePageText(data.first(TargetAnsiSize), ctx.CodePage);
        block.Unicode = FixedUnicodeText(data.subspan(TargetAnsiSize, TargetUnicodeSize));
        return block;
    };
    switch (signature) {
    case SigConsole:
        if (fixed(SizeConsole, false, "Console")) {
            TConsoleBlock c;
            c.FillAttributes = payload.U16(0, "FillAttributes");
            c.PopupFillAttributes = payload.U16(2, "PopupFillAttributes");
            c.ScreenBufferSizeX = std::int16_t(payload.U16(4, "ScreenBufferSizeX"));
            c.ScreenBufferSizeY = std::int16_t(payload.U16(6, "ScreenBufferSizeY"));
            c.WindowSizeX = std::int16_t(payload.U16(8, "WindowSizeX"));
            c.WindowSizeY = std::int16_t(payload.U16(10, "WindowSizeY"));
            c.WindowOriginX = std::int16_t(payload.U16(12, "WindowOriginX"));
            c.WindowOriginY = std::int16_t(payload.U16(14, "WindowOriginY"));
            c.Unused1 = u32(16);
            c.Unused2 = u32(20);
            c.FontSize = u32(24);
            c.FontFamily = u32(28);
            c.FontWeight = u32(32);
            // The 64 bytes from 36 end at 100, where CursorSize follows.
            c.FaceName = FixedUnicodeText(data.subspan(36, ConsoleFaceNameSize));
            c.CursorSize = u32(100);
            c.FullScreen = u32(104);
            c.QuickEdit = u32(108);
            c.InsertMode = u32(112);
            c.AutoPosition = u32(116);
            c.HistoryBufferSize = u32(120);
            c.NumberOfHistoryBuffers = u32(124);
            c.HistoryNoDup = u32(128);
            // 16 colors of 4 bytes from 132 end at 196, which with the 8-byte header is the
            // required 0xCC.
            for (std::size_t i = 0; i < ConsoleColorCount; ++i)
                c.ColorTable[i] = u32(132 + 4 * i);
            return c;
        }
        break;
    case SigConsoleFE:
        if (fixed(SizeConsoleFE, false, "ConsoleFE"))
            return TConsoleFEBlock{u32(0)};
        break;
    case SigDarwin:
        if (fixed(SizeDarwin, false, "Darwin"))
            return buffers(TDarwinBlock{});
        break;
    case SigEnvironmentVariables:
        if (fixed(SizeEnvironmentVariables, false, "EnvironmentVariables"))
            return buffers(TEnvironmentBlock{});
        break;
    case SigIconEnvironment:
        if (fixed(SizeIconEnvironment, false, "IconEnvironment"))
            return buffers(TIconEnvironmentBlock{});
        break;
    case SigKnownFolder:
        if (fixed(SizeKnownFolder, false, "KnownFolder"))
            return TKnownFolderBlock{GuidAt(data), u32(16)};
        break;
    case SigPropertyStore:
        if (fixed(MinSizePropertyStore, true, "PropertyStore"))
            return TPropertyStoreBlock{{data.begin(), data.end()}};
        break;
    case SigShim:
        // Longer blocks are accepted as well, and Raw takes the whole payload, however early the
        // name ends.
        if (fixed(MinSizeShim, true, "Shim"))
            return TShimBlock{FixedUnicodeText(data)};
        break;
    case SigSpecialFolder:
        if (fixed(SizeSpecialFolder, false, "SpecialFolder"))
            return TSpecialFolderBlock{u32(0), u32(4)};
        break;
    case SigTracker:
        if (fixed(SizeTracker, false, "Tracker")) {
            // The machine name fills 8 to 24 and the four GUIDs fill 24 to 88, exactly the payload
            // of a 0x60-byte block, so each GuidAt has its 16 bytes.
            TTrackerBlock t;
            t.Length = u32(0);
            t.Version = u32(4);
            t.MachineID = FixedCodePageText(data.subspan(8, TrackerMachineIDSize), ctx.CodePage);
            t.DroidVolume = GuidAt(data.subspan(24));
            t.DroidFile = GuidAt(data.subspan(40));
            t.BirthDroidVolume = GuidAt(data.subspan(56));
            t.BirthDroidFile = GuidAt(data.subspan(72));
            return t;
        }
        break;
    case SigVistaAndAboveIDList:
        if (fixed(MinSizeVistaAndAboveIDList, true, "VistaAndAboveIDList")) {
            // An identifier list that does not hold together stays raw bytes.
            try {
                CheckIDList(TByteReader(data, payload.Base(), "VistaAndAboveIDList"));
                // Copies the whole payload, including bytes that may follow the terminator.
                return TVistaIDListBlock{{data.begin(), data.end()}};
            } catch (const EReadError &e) {
                ctx.Warnings.push_back(e.Error().Message + ", block kept as raw bytes");
            }
        }
        break;
    default:
        break;
    }
    // Reached by unknown signatures, without a warning, and by known ones whose content did not
    // fit. Keeping the signature lets the block be written back under it.
    return TRawBlock{signature, {data.begin(), data.end()}};
}

// Reads blocks until the terminal one. In tolerant mode damage ends the list but keeps the blocks
// decoded so far; in strict mode it makes the whole read fail.
void ReadExtraData(const TByteReader &file, std::size_t pos, TShellLinkFile &link, const TReadContext &ctx)
{
    using namespace ExtraData;
    TByteReader rest(file.Data().subspan(pos), pos, "ExtraData");
    std::size_t at = 0;
    // Uses the current value of at, which must still be the start of the offending block when this
    // is called. In strict mode Fail throws, so the lines after it run only in tolerant mode.
    auto damaged = [&](const std::string &what) {
        if (ctx.Options.Strict)
            rest.Fail(what, at);
        ctx.Warnings.push_back(rest.Error(what, at).Message + "; the rest is kept as trailing bytes");
        link.TrailingBytes.assign(rest.Data().begin() + std::ptrdiff_t(at), rest.Data().end());
    };
    // The blocks are counted first, so that the list is allocated once and no block moves.
    std::size_t blocks = 0;
    // Applies the same size tests as the loop below and must stay in step with it. LoadU32 gets no
    // length to check, so the loop condition is what guarantees its 4 bytes.
    for (std::size_t next = 0; rest.Size() - next >= BlockHeaderSize; ++blocks) {
        const std::uint32_t size = LoadU32(rest.Data().data() + next);
        if (size < BlockHeaderSize || size > rest.Size() - next)
            break;
        next += size;
    }
    link.ExtraBlocks.reserve(blocks);
    while (at < rest.Size()) {
        // Between 1 and 3 bytes are left, too few for even a size field.
        if (rest.Size() - at < TerminalSize)
            return damaged("a partial terminal block of " + Hex(rest.Size() - at) + " bytes");
        const std::uint32_t size = rest.U32(at, "BlockSize");
        // Sizes 0 to 3 all end the list, and whatever follows the 4-byte field is kept as trailing
        // bytes.
        if (size < TerminalBelow) {
            auto trailing = rest.Data().subspan(at + TerminalSize);
            link.TrailingBytes.assign(trailing.begin(), trailing.end());
            return;
        }
        // Sizes 4 to 7 are too large to end the list and too small to hold a signature.
        if (size < BlockHeaderSize)
            return damaged("BlockSize " + Hex(size) + " too small for a block (" + Hex(BlockHeaderSize) + ")");
        if (size > rest.Size() - at)
            return damaged("BlockSize " + Hex(size) + " beyond the input (" + Hex(rest.Size() - at) + " bytes left)");
        const std::uint32_t signature = rest.U32(at + 4, "BlockSignature");
        link.ExtraBlocks.push_back(
            DecodeBlock(signature, rest.Sub(at + BlockHeaderSize, size - BlockHeaderSize, "block", "ExtraData"), ctx));
        // The size is at least 8 and no more than what is left, so the loop moves forward and at
        // never passes the end.
        at += size;
    }
    // Files that end right after the last block are common enough to read quietly in
    // tolerant mode, but the writer always closes the list.
    if (ctx.Options.Strict)
        rest.Fail("no terminal block", at);
    // Reached when the input ends exactly after the last block, or right after the strings;
    // TrailingBytes stays empty.
    ctx.Warnings.push_back(rest.Error("no terminal block", at).Message);
}

}  // namespace

// Gives either a Value or an Error. Warnings collected before a failure stay in the result,
// because they are stored beside the link and not in it.
TReadResult Read(std::span<const std::uint8_t> data, const TReadOptions &options)
{
    TReadResult result;
    TReadContext ctx{options.CodePage ? *options.CodePage : Windows1252(), options, result.Warnings};
    try {
        TShellLinkFile &link = result.Value.emplace();
        TByteReader file(data, 0, "ShellLinkHeader");
        ReadHeader(file, link);
        std::size_t pos = Header::Size;
        if (link.LinkFlags & LinkFlags::HasLinkTargetIDList)
            pos = ReadIDList(file, pos, link);
        if (link.LinkFlags & LinkFlags::HasLinkInfo)
            pos = ReadLinkInfo(file, pos, link, ctx);
        // Called without a flag test, since the five strings have a flag each; with none set it
        // returns pos unchanged.
        pos = ReadStringData(file, pos, link, ctx);
        ReadExtraData(file, pos, link, ctx);
    } catch (const EReadError &e) {
        result.Error = e.Error().Message;
        // The link was created before the first read, so it has to be removed here, or a caller
        // would find a half-filled value next to the error.
        result.Value.reset();
    }
    return result;
}

}  // namespace lnk
