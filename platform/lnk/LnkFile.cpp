/*
 * Helpers around the decoded link structures: splitting an ID list, joining LinkInfo's path
 * pieces, building LinkInfo for a local or network target, and naming ExtraData blocks and GUIDs.
 * LinkInfo text can exist in a code-page form and a Unicode form; the path functions prefer
 * Unicode, and the builders add it just when the code page cannot hold the text. Block names come
 * from one table whose order is tied to the TExtraBlock variant.
 */
#include "platform/lnk/LnkFile.h"

#include <cstdio>

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/CodePage.h"
#include "platform/bytes/Unicode.h"
#include "platform/lnk/LnkFormat.h"

namespace lnk {

using byteio::EncodeLossy;
using byteio::LoadU16;
using byteio::LoadU32;
using byteio::Windows1252;

// Walks items by their 16-bit size, which counts the size field itself. The bytes 05 00 AA BB CC
// 00 00 give one item of five bytes, then the zero that ends the list. A lone 00 00 is a valid
// list with no items, while empty input or a missing terminator gives nullopt. The spans point
// into idList.
std::optional<std::vector<std::span<const std::uint8_t>>> SplitIDList(std::span<const std::uint8_t> idList)
{
    std::vector<std::span<const std::uint8_t>> items;
    std::size_t pos = 0;
    while (pos + IDList::SizeFieldSize <= idList.size()) {
        const std::uint16_t cb = LoadU16(idList.data() + pos);
        if (cb == 0)
            return items;
        // A size of 1 could not cover its own field, and a larger one must fit in what is left.
        // Comparing with the remainder avoids adding to pos.
        if (cb < IDList::SizeFieldSize || cb > idList.size() - pos)
            return std::nullopt;
        items.push_back(idList.subspan(pos, cb));
        pos += cb;
    }
    return std::nullopt;
}

// The two pieces are joined with no separator, so the base must carry its own backslash:
// "C:\Data\" and "a.txt" give "C:\Data\a.txt". Without a volume the result is empty.
std::u16string LocalPath(const TLinkInfo &info)
{
    if (!info.Volume)
        return {};
    return info.LocalBasePathUnicode.value_or(info.LocalBasePath.Text)
           + info.CommonPathSuffixUnicode.value_or(info.CommonPathSuffix.Text);
}

std::u16string NetworkPath(const TLinkInfo &info)
{
    if (!info.Network)
        return {};
    std::u16string path = info.Network->NetNameUnicode.value_or(info.Network->NetName.Text);
    const std::u16string suffix = info.CommonPathSuffixUnicode.value_or(info.CommonPathSuffix.Text);
    // Unlike in LocalPath, a backslash is put in between: "\\server\share" and "a.txt" give
    // "\\server\share\a.txt". An empty suffix adds nothing, so no backslash is left at the end.
    if (!suffix.empty())
        path += u"\\" + suffix;
    return path;
}

namespace {

// The code-page form of `text`, and the Unicode form only when the code page cannot
// hold it.
TStoredText CodePageForm(std::u16string_view text, const ICodePage &codePage, std::optional<std::u16string> &unicode)
{
    auto bytes = codePage.Encode(text);
    if (!bytes) {
        unicode = std::u16string(text);
        bytes = EncodeLossy(codePage, text);
    }
    // Text is decoded back from the bytes, so after a lossy encoding it shows what the stored
    // bytes say, while the full text is in unicode.
    return {codePage.Decode(*bytes), *bytes};
}

}  // namespace

TLinkInfo MakeLocalLinkInfo(std::u16string_view path, std::uint32_t driveType, std::uint32_t driveSerial,
                            std::u16string_view volumeLabel, const ICodePage *codePage)
{
    const ICodePage &cp = codePage ? *codePage : Windows1252();
    TLinkInfo info;
    TVolumeID &volume = info.Volume.emplace();
    volume.DriveType = driveType;
    volume.DriveSerialNumber = driveSerial;
    volume.VolumeLabel = CodePageForm(volumeLabel, cp, volume.VolumeLabelUnicode);
    if (volume.VolumeLabelUnicode)
        volume.VolumeLabel = {};  // the file holds one label or the other
    info.LocalBasePath = CodePageForm(path, cp, info.LocalBasePathUnicode);
    return info;
}

TLinkInfo MakeNetworkLinkInfo(std::u16string_view netName, std::u16string_view deviceName,
                              std::u16string_view pathSuffix, const ICodePage *codePage, std::uint32_t providerType)
{
    const ICodePage &cp = codePage ? *codePage : Windows1252();
    TLinkInfo info;
    TNetworkLink &net = info.Network.emplace();
    net.NetName = CodePageForm(netName, cp, net.NetNameUnicode);
    // An empty device name leaves DeviceName unset, which differs from a present but empty one.
    if (!deviceName.empty())
        net.DeviceName = CodePageForm(deviceName, cp, net.DeviceNameUnicode);
    net.NetworkProviderType = providerType;
    info.CommonPathSuffix = CodePageForm(pathSuffix, cp, info.CommonPathSuffixUnicode);
    return info;
}

namespace {

struct TBlockNames {
    std::uint32_t Signature;
    const char *Name;
};
// Must keep the order of the variant's alternatives, because ExtraBlockSignature indexes it with
// block.index(). A new block type needs its entry at the matching place.
constexpr std::array<TBlockNames, 11> BlockNames = {{
    {ExtraData::SigConsole, "Console"},
    {ExtraData::SigConsoleFE, "ConsoleFE"},
    {ExtraData::SigDarwin, "Darwin"},
    {ExtraData::SigEnvironmentVariables, "EnvironmentVariables"},
    {ExtraData::SigIconEnvironment, "IconEnvironment"},
    {ExtraData::SigKnownFolder, "KnownFolder"},
    {ExtraData::SigPropertyStore, "PropertyStore"},
    {ExtraData::SigShim, "Shim"},
    {ExtraData::SigSpecialFolder, "SpecialFolder"},
    {ExtraData::SigTracker, "Tracker"},
    {ExtraData::SigVistaAndAboveIDList, "VistaAndAboveIDList"},
}};

}  // namespace

std::uint32_t ExtraBlockSignature(const TExtraBlock &block)
{
    // Raw blocks carry their own signature and have no row of their own in the table, so they are
    // handled before it is indexed.
    if (const auto *raw = std::get_if<TRawBlock>(&block))
        return raw->Signature;
    // The variant lists the known blocks in the order of BlockNames.
    return BlockNames[block.index()].Signature;
}

std::string ExtraBlockName(const TExtraBlock &block)
{
    // Looked up by signature and not by type, so a raw block with a known signature still gets its
    // name.
    const std::uint32_t signature = ExtraBlockSignature(block);
    for (const TBlockNames &b : BlockNames) {
        if (b.Signature == signature)
            return b.Name;
    }
    return "Unknown";
}

std::string GuidToString(const TGuid &g)
{
    // The text is 36 characters plus the closing zero. The first three fields are little-endian on
    // disk and the last eight bytes are printed as stored, so 55 28 4C 9F at the start prints as
    // 9f4c2855.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", LoadU32(g.data()),
                  LoadU16(g.data() + 4), LoadU16(g.data() + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return buf;
}

}  // namespace lnk
