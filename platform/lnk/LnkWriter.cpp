/*
 * Serializes a shell link held in memory into the bytes of a .lnk file. Write works out the link
 * flags through NormalizedLinkFlags, then emits the fixed header, ID list, link info, strings and
 * extra blocks in that order. Sizes and offsets not yet known go out as zero and are patched once
 * the data behind them is in place. Text that still carries matching bytes from reading is written
 * with those bytes, so an unedited string keeps its exact form. The size checks throw TTooBig,
 * which Write turns into an empty vector.
 */
#include <algorithm>
#include <limits>

#include "platform/lnk/LnkCodec.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/CodePage.h"
#include "platform/bytes/Unicode.h"
#include "platform/lnk/LnkFormat.h"

namespace lnk {

using byteio::DecodeUtf16UntilNul;
using byteio::EncodeLossy;
using byteio::TByteWriter;
using byteio::Windows1252;

namespace {

// Raised inside the writer when a value does not fit its size field.
struct TTooBig {};

// The bytes of a code-page string without terminator: as read while they still say
// the same, else the text encoded afresh.
std::vector<std::uint8_t> CodePageBytes(const TStoredText &text, const ICodePage &codePage)
{
    // Decoding Raw and comparing it with Text detects an edit made after reading; the old bytes
    // are then stale and the text is encoded instead.
    if (!text.Raw.empty() && codePage.Decode(text.Raw) == text.Text)
        return text.Raw;
    return EncodeLossy(codePage, text.Text);
}

// A fixed buffer of `size` bytes: the bytes as read while they still decode to the
// text, else the text (cut to leave room for the terminator) followed by zeros.
std::vector<std::uint8_t> FixedBuffer(const TStoredText &text, std::size_t size, bool unicode,
                                      const ICodePage &codePage)
{
    // Bytes of another length cannot stand in for the buffer, because the fields after it sit at
    // fixed positions. In the code-page case the comparison stops at the first zero byte, yet the
    // whole buffer is returned, so leftovers behind the terminator survive a rewrite.
    if (text.Raw.size() == size) {
        const std::u16string decoded = unicode ? DecodeUtf16UntilNul(text.Raw)
                                               : codePage.Decode(std::span(text.Raw).first(std::size_t(
                                                   std::find(text.Raw.begin(), text.Raw.end(), 0) - text.Raw.begin())));
        if (decoded == text.Text)
            return text.Raw;
    }
    TByteWriter w;
    // A buffer of 64 bytes takes at most 64 / 2 - 1 = 31 UTF-16 units, which leaves two zero bytes
    // for the terminator. Shorter text is taken whole.
    if (unicode)
        w.Utf16(std::u16string_view(text.Text).substr(0, size / 2 - 1));
    else {
        auto bytes = EncodeLossy(codePage, text.Text);
        // At most size - 1 bytes are copied, so the zeros below add at least one terminating byte.
        w.Append(std::span(bytes).first(std::min(bytes.size(), size - 1)));
    }
    w.Zeros(size - w.Size());
    return std::move(w.Bytes());
}

void ZeroTerminated(TByteWriter &w, const TStoredText &text, const ICodePage &codePage)
{
    w.Append(CodePageBytes(text, codePage));
    w.U8(0);
}

// Wide strings have no stored bytes to prefer here, so the text is written directly with a 16-bit
// terminator.
void ZeroTerminatedWide(TByteWriter &w, std::u16string_view text)
{
    w.Utf16(text);
    w.U16(0);
}

// Appends a volume ID at the writer's current end. Its size is measured from start, since the link
// info header already stands before it.
void WriteVolumeID(TByteWriter &w, const TVolumeID &v, const ICodePage &codePage)
{
    const std::size_t start = w.Size();
    w.U32(0);
    w.U32(v.DriveType);
    w.U32(v.DriveSerialNumber);
    if (v.VolumeLabelUnicode) {
        // The marker offset doubles as the offset of the label, right after the header.
        w.U32(VolumeID::UnicodeLabelMarker);
        // This second copy fills a fifth header field that exists only in this form. Five 32-bit
        // fields make 20 bytes, and the wide label follows them directly.
        w.U32(VolumeID::UnicodeLabelMarker);
        ZeroTerminatedWide(w, *v.VolumeLabelUnicode);
    } else {
        // Without a wide label the header ends with this fourth field, and the code-page label
        // comes right behind it.
        w.U32(VolumeID::MinSize);
        ZeroTerminated(w, v.VolumeLabel, codePage);
    }
    w.PatchU32(start, std::uint32_t(w.Size() - start));
}

// Appends the network part. Its offsets count from its own start and not from the enclosing link
// info, so each patch subtracts start.
void WriteNetworkLink(TByteWriter &w, const TNetworkLink &n, const ICodePage &codePage)
{
    const std::size_t start = w.Size();
    // A wide device name counts only together with DeviceName. The same condition guards the write
    // further down, so the longer header is present whenever a wide offset gets patched.
    const bool unicode = n.NetNameUnicode || (n.DeviceName && n.DeviceNameUnicode);
    std::uint32_t flags = 0;
    if (n.DeviceName)
        flags |= NetworkLink::ValidDevice;
    // The type field is written as 0 when there is no provider type, so this flag is what tells a
    // missing type from a stored zero.
    if (n.NetworkProviderType)
        flags |= NetworkLink::ValidNetType;
    w.U32(0);
    w.U32(flags);
    // This is the offset of the net name, which follows the header directly: five 32-bit fields
    // make 20 bytes, or 28 with the two wide offsets.
    w.U32(unicode ? NetworkLink::SizeWithUnicode : NetworkLink::MinSize);
    w.U32(0);  // DeviceNameOffset, patched below
    w.U32(n.NetworkProviderType.value_or(0));
    if (unicode) {
        // Slots for the offsets of the wide net name and wide device name. A slot whose string is
        // absent stays zero.
        w.U32(0);
        w.U32(0);
    }
    ZeroTerminated(w, n.NetName, codePage);
    if (n.DeviceName) {
        // The offset is taken before the string is appended, so that it points to the first byte
        // of the name.
        w.PatchU32(start + NetworkLink::OffDeviceNameOffset, std::uint32_t(w.Size() - start));
        ZeroTerminated(w, *n.DeviceName, codePage);
    }
    if (n.NetNameUnicode) {
        w.PatchU32(start + NetworkLink::OffNetNameOffsetUnicode, std::uint32_t(w.Size() - start));
        ZeroTerminatedWide(w, *n.NetNameUnicode);
    }
    if (n.DeviceName && n.DeviceNameUnicode) {
        w.PatchU32(start + NetworkLink::OffDeviceNameOffsetUnicode, std::uint32_t(w.Size() - start));
        ZeroTerminatedWide(w, *n.DeviceNameUnicode);
    }
    w.PatchU32(start, std::uint32_t(w.Size() - start));
}

// Builds the link info in a writer of its own, so that positions count from the start of the
// structure and the header constants can be used as patch positions directly. The finished bytes
// are then appended to out.
void WriteLinkInfo(TByteWriter &out, const TLinkInfo &li, const ICodePage &codePage)
{
    TByteWriter w;
    // The local base path is written only with a volume, so its wide form is ignored without one
    // and does not enlarge the header by itself.
    const bool baseUnicode = li.Volume && li.LocalBasePathUnicode;
    const bool unicode = baseUnicode || li.CommonPathSuffixUnicode;
    const std::uint32_t headerSize = unicode ? LinkInfo::HeaderSizeWithUnicode : LinkInfo::HeaderSizeBasic;
    std::uint32_t flags = 0;
    if (li.Volume)
        flags |= LinkInfo::VolumeIDAndLocalBasePath;
    if (li.Network)
        flags |= LinkInfo::CommonNetworkRelativeLinkAndPathSuffix;
    w.U32(0);
    w.U32(headerSize);
    w.U32(flags);
    // Three 32-bit fields, 12 bytes, are already written; the rest of the header is zeroed to hold
    // the offsets. Offsets of parts that are left out remain zero.
    w.Zeros(headerSize - 12);
    if (li.Volume) {
        w.PatchU32(LinkInfo::OffVolumeIDOffset, std::uint32_t(w.Size()));
        WriteVolumeID(w, *li.Volume, codePage);
        w.PatchU32(LinkInfo::OffLocalBasePathOffset, std::uint32_t(w.Size()));
        ZeroTerminated(w, li.LocalBasePath, codePage);
    }
    // After a local part that ends at 45 bytes, (4 - 45 % 4) % 4 gives 3 zeros; at 48 the outer
    // remainder turns 4 into 0. The offset is taken after this padding.
    if (li.Network) {
        // Windows starts the network part on a 4-byte boundary after a local part.
        if (li.Volume)
            w.Zeros((4 - w.Size() % 4) % 4);
        w.PatchU32(LinkInfo::OffNetworkLinkOffset, std::uint32_t(w.Size()));
        WriteNetworkLink(w, *li.Network, codePage);
    }
    // The suffix is written even when it is empty, as a single zero byte, so this offset points to
    // a terminated string in every case.
    w.PatchU32(LinkInfo::OffCommonPathSuffixOffset, std::uint32_t(w.Size()));
    ZeroTerminated(w, li.CommonPathSuffix, codePage);
    // The wide strings come last. Their offset slots exist because either of them being present
    // has already selected the longer header.
    if (baseUnicode) {
        w.PatchU32(LinkInfo::OffLocalBasePathOffsetUnicode, std::uint32_t(w.Size()));
        ZeroTerminatedWide(w, *li.LocalBasePathUnicode);
    }
    if (li.CommonPathSuffixUnicode) {
        w.PatchU32(LinkInfo::OffCommonPathSuffixOffsetUnicode, std::uint32_t(w.Size()));
        ZeroTerminatedWide(w, *li.CommonPathSuffixUnicode);
    }
    // The size can be patched only now, when all strings are in place, and it has to happen before
    // the bytes are copied to out.
    w.PatchU32(LinkInfo::OffLinkInfoSize, std::uint32_t(w.Size()));
    out.Append(w.Bytes());
}

// Gives the five optional strings in file order. The position is also the index into CodePageRaw
// and LinkFlags::StringOrder, so the three orders must stay the same. The pointers refer into s,
// which must outlive them.
std::array<const std::optional<std::u16string> *, 5> StringFields(const TStringData &s)
{
    return {&s.Name, &s.RelativePath, &s.WorkingDir, &s.Arguments, &s.IconLocation};
}

// Whether the i-th string can be written in the code page.
bool FitsCodePage(const TStringData &s, std::size_t i, const ICodePage &codePage)
{
    // The string must be present: the second dereference opens the optional without a check, so
    // callers test it first.
    const std::u16string &text = **StringFields(s)[i];
    // Matching bytes from reading are accepted first, because they can be written back even if the
    // code page could not encode the text afresh.
    return (!s.CodePageRaw[i].empty() && codePage.Decode(s.CodePageRaw[i]) == text) || codePage.Encode(text);
}

// Writes the present strings, each with a 16-bit count and no terminator. Absent ones leave no
// trace here; a reader learns from the link flags which strings follow, so flags and strings must
// come from the same file state.
void WriteStringData(TByteWriter &w, const TShellLinkFile &file, bool unicode, const ICodePage &codePage)
{
    const auto fields = StringFields(file.Strings);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!*fields[i])
            continue;
        const std::u16string &text = **fields[i];
        if (unicode) {
            // The count is in UTF-16 units, not bytes, so 65535 units are accepted although they
            // take 131070 bytes.
            if (text.size() > std::numeric_limits<std::uint16_t>::max())
                throw TTooBig{};
            w.U16(std::uint16_t(text.size()));
            w.Utf16(text);
        } else {
            // Here the count is in bytes. Write gets to this branch only if each present string
            // passed FitsCodePage, since NormalizedLinkFlags otherwise sets IsUnicode.
            const std::vector<std::uint8_t> &raw = file.Strings.CodePageRaw[i];
            std::vector<std::uint8_t> bytes = !raw.empty() && codePage.Decode(raw) == text
                                                  ? raw
                                                  : EncodeLossy(codePage, text);
            if (bytes.size() > std::numeric_limits<std::uint16_t>::max())
                throw TTooBig{};
            w.U16(std::uint16_t(bytes.size()));
            w.Append(bytes);
        }
    }
}

// Visitor that writes the body of one extra block and returns its signature. WriteExtraData has
// already reserved 8 bytes for size and signature, which is why the minimum sizes below are
// reduced by 8.
struct TBlockWriter {
    TByteWriter &W;
    const ICodePage &CodePage;

    void Buffers(const TTargetBuffers &b)
    {
        W.Append(FixedBuffer(b.Ansi, ExtraData::TargetAnsiSize, false, CodePage));
        W.Append(FixedBuffer(b.Unicode, ExtraData::TargetUnicodeSize, true, CodePage));
    }
    void Guid(const TGuid &g) { W.Append(g); }

    std::uint32_t operator()(const TConsoleBlock &c)
    {
        W.U16(c.FillAttributes);
        W.U16(c.PopupFillAttributes);
        // The cast keeps the bit pattern of negative values: -1 is written as 0xFFFF.
        for (std::int16_t v :
             {c.ScreenBufferSizeX, c.ScreenBufferSizeY, c.WindowSizeX, c.WindowSizeY, c.WindowOriginX, c.WindowOriginY})
            W.U16(std::uint16_t(v));
        for (std::uint32_t v : {c.Unused1, c.Unused2, c.FontSize, c.FontFamily, c.FontWeight})
            W.U32(v);
        W.Append(FixedBuffer(c.FaceName, ExtraData::ConsoleFaceNameSize, true, CodePage));
        for (std::uint32_t v : {c.CursorSize, c.FullScreen, c.QuickEdit, c.InsertMode, c.AutoPosition,
                                c.HistoryBufferSize, c.NumberOfHistoryBuffers, c.HistoryNoDup})
            W.U32(v);
        for (std::uint32_t v : c.ColorTable)
            W.U32(v);
        return ExtraData::SigConsole;
    }
    std::uint32_t operator()(const TConsoleFEBlock &c)
    {
        W.U32(c.CodePage);
        return ExtraData::SigConsoleFE;
    }
    std::uint32_t operator()(const TDarwinBlock &b)
    {
        Buffers(b);
        return ExtraData::SigDarwin;
    }
    std::uint32_t operator()(const TEnvironmentBlock &b)
    {
        Buffers(b);
        return ExtraData::SigEnvironmentVariables;
    }
    std::uint32_t operator()(const TIconEnvironmentBlock &b)
    {
        Buffers(b);
        return ExtraData::SigIconEnvironment;
    }
    std::uint32_t operator()(const TKnownFolderBlock &b)
    {
        Guid(b.KnownFolderID);
        W.U32(b.Offset);
        return ExtraData::SigKnownFolder;
    }
    std::uint32_t operator()(const TPropertyStoreBlock &b)
    {
        W.Append(b.Data);
        // Pads a short store to the minimum block size. Taking the maximum first keeps the
        // unsigned difference from wrapping: data above the minimum gives its own size minus
        // itself, so no zeros.
        W.Zeros(std::max<std::size_t>(b.Data.size(), ExtraData::MinSizePropertyStore - 8) - b.Data.size());
        return ExtraData::SigPropertyStore;
    }
    std::uint32_t operator()(const TShimBlock &b)
    {
        // The stored bytes must both match the text and reach the minimum size; otherwise the name
        // is written anew and padded.
        if (DecodeUtf16UntilNul(b.LayerName.Raw) == b.LayerName.Text
            && b.LayerName.Raw.size() >= ExtraData::MinSizeShim - 8) {
            W.Append(b.LayerName.Raw);
        } else {
            const std::size_t start = W.Size();
            ZeroTerminatedWide(W, b.LayerName.Text);
            // Measured in the writer, so the length includes the two bytes of the terminator.
            const std::size_t len = W.Size() - start;
            W.Zeros(std::max<std::size_t>(len, ExtraData::MinSizeShim - 8) - len);
        }
        return ExtraData::SigShim;
    }
    std::uint32_t operator()(const TSpecialFolderBlock &b)
    {
        W.U32(b.SpecialFolderID);
        W.U32(b.Offset);
        return ExtraData::SigSpecialFolder;
    }
    std::uint32_t operator()(const TTrackerBlock &t)
    {
        W.U32(t.Length);
        W.U32(t.Version);
        W.Append(FixedBuffer(t.MachineID, ExtraData::TrackerMachineIDSize, false, CodePage));
        for (const TGuid *g : {&t.DroidVolume, &t.DroidFile, &t.BirthDroidVolume, &t.BirthDroidFile})
            Guid(*g);
        return ExtraData::SigTracker;
    }
    std::uint32_t operator()(const TVistaIDListBlock &b)
    {
        W.Append(b.IDList);
        // The comparison comes before the subtraction because the sizes are unsigned and a longer
        // list would wrap around.
        if (b.IDList.size() < ExtraData::MinSizeVistaAndAboveIDList - 8)
            W.Zeros(ExtraData::MinSizeVistaAndAboveIDList - 8 - b.IDList.size());
        return ExtraData::SigVistaAndAboveIDList;
    }
    // The bytes go out as held, without padding, under the signature stored in the block itself.
    std::uint32_t operator()(const TRawBlock &b)
    {
        W.Append(b.Data);
        return b.Signature;
    }
};

// Writes the blocks in their stored order. Size and signature start as zeros, since both are known
// only after the visitor has run.
void WriteExtraData(TByteWriter &w, const TShellLinkFile &file, const ICodePage &codePage)
{
    for (const TExtraBlock &block : file.ExtraBlocks) {
        const std::size_t start = w.Size();
        w.U32(0);
        w.U32(0);
        const std::uint32_t signature = std::visit(TBlockWriter{w, codePage}, block);
        // The size includes its own field and the signature, so a body of 12 bytes gives a block
        // size of 20.
        const std::size_t size = w.Size() - start;
        if (size > std::numeric_limits<std::uint32_t>::max())
            throw TTooBig{};
        w.PatchU32(start, std::uint32_t(size));
        w.PatchU32(start + 4, signature);
    }
    // A zero size ends the list and is written even without blocks. The trailing bytes belong
    // behind it, where they are not taken for another block.
    w.U32(0);
    w.Append(file.TrailingBytes);
}

}  // namespace

// Derives the flags that describe the content from the content itself, so that stale bits in
// file.LinkFlags cannot announce a part that is missing. Other bits pass through unchanged.
std::uint32_t NormalizedLinkFlags(const TShellLinkFile &file, const ICodePage *codePage)
{
    const ICodePage &cp = codePage ? *codePage : Windows1252();
    // IsUnicode is deliberately not among these bits: a file that has it keeps it, and the loop
    // below can add it but does not clear it.
    constexpr std::uint32_t derived = LinkFlags::HasLinkTargetIDList | LinkFlags::HasLinkInfo | LinkFlags::HasName
                                      | LinkFlags::HasRelativePath | LinkFlags::HasWorkingDir | LinkFlags::HasArguments
                                      | LinkFlags::HasIconLocation | LinkFlags::HasExpString | LinkFlags::HasDarwinID
                                      | LinkFlags::HasExpIcon | LinkFlags::RunWithShimLayer;
    std::uint32_t flags = file.LinkFlags & ~derived;
    if (file.IDList)
        flags |= LinkFlags::HasLinkTargetIDList;
    if (file.LinkInfo)
        flags |= LinkFlags::HasLinkInfo;
    const auto fields = StringFields(file.Strings);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!*fields[i])
            continue;
        flags |= LinkFlags::StringOrder[i];
        // One string that does not fit switches all strings to UTF-16, as a single flag covers
        // them all. Once it is set, the remaining strings need no test.
        if (!(flags & LinkFlags::IsUnicode) && !FitsCodePage(file.Strings, i, cp))
            flags |= LinkFlags::IsUnicode;
    }
    for (const TExtraBlock &block : file.ExtraBlocks) {
        if (std::holds_alternative<TEnvironmentBlock>(block))
            flags |= LinkFlags::HasExpString;
        else if (std::holds_alternative<TDarwinBlock>(block))
            flags |= LinkFlags::HasDarwinID;
        else if (std::holds_alternative<TIconEnvironmentBlock>(block))
            flags |= LinkFlags::HasExpIcon;
        else if (std::holds_alternative<TShimBlock>(block))
            flags |= LinkFlags::RunWithShimLayer;
    }
    return flags;
}

// Returns the file's bytes, or an empty vector when a checked value does not fit. A null codePage
// means Windows-1252.
std::vector<std::uint8_t> Write(const TShellLinkFile &file, const ICodePage *codePage)
{
    const ICodePage &cp = codePage ? *codePage : Windows1252();
    // The flags must be computed with the same code page that encodes the strings, or the choice
    // between UTF-16 and code page would not match what is written.
    const std::uint32_t flags = NormalizedLinkFlags(file, &cp);
    try {
        TByteWriter w;
        w.U32(Header::Size);
        w.Append(Header::LinkClsid);
        w.U32(flags);
        w.U32(file.FileAttributes);
        w.U64(file.CreationTime);
        w.U64(file.AccessTime);
        w.U64(file.WriteTime);
        w.U32(file.FileSize);
        w.U32(std::uint32_t(file.IconIndex));
        w.U32(file.ShowCommand);
        w.U16(file.HotKey);
        w.U16(file.Reserved1);
        w.U32(file.Reserved2);
        w.U32(file.Reserved3);
        if (file.IDList) {
            // The size field has 16 bits, so 65535 bytes is the limit. A list that SplitIDList
            // does not accept also ends in the empty result.
            if (file.IDList->size() > std::numeric_limits<std::uint16_t>::max() || !SplitIDList(*file.IDList))
                throw TTooBig{};
            w.U16(std::uint16_t(file.IDList->size()));
            w.Append(*file.IDList);
        }
        if (file.LinkInfo)
            WriteLinkInfo(w, *file.LinkInfo, cp);
        WriteStringData(w, file, (flags & LinkFlags::IsUnicode) != 0, cp);
        WriteExtraData(w, file, cp);
        return std::move(w.Bytes());
    } catch (const TTooBig &) {
        return {};
    }
}

}  // namespace lnk
