/*
 * Builds the edited file as separate byte vectors (header, ID list, LinkInfo, strings, ExtraData)
 * and joins them in file order. Parts the edit leaves alone are sliced from the input at the
 * ranges LayoutOf finds. New LinkInfo and ExtraData blocks are made by running the normal writer
 * on a small carrier file and cutting the part out. The LinkFlags value is gathered along the way
 * and stored once everything that can alter it has run. The result is then decoded again and
 * compared with a model of the edited file, so the byte path and the model path must agree. A
 * helper that cannot go on throws TRefused, which ApplyEdit turns into the error text.
 */
#include "platform/lnk/LnkEdit.h"

#include <algorithm>

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/CodePage.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkFormat.h"
#include "platform/lnk/LnkLayout.h"
#include "platform/lnk/LnkWindowsReading.h"

namespace lnk {

using byteio::Hex;
using byteio::TByteWriter;
using byteio::Windows1252;

// {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3} in its on-disk byte order.
const TGuid AppUserModelFormat = {0x55, 0x28, 0x4C, 0x9F, 0x79, 0x9F, 0x39, 0x4B,
                                  0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3};

namespace {

// Thrown by the helpers and by ApplyEdit, which catches it and moves Why into TEditResult::Error.
// It has no base class, and ApplyEdit catches no other type, so standard exceptions pass through
// to the caller.
struct TRefused {
    std::string Why;
};

// Returns a view into data, not a copy, so data must outlive it. The range must lie inside data,
// because subspan does not check it.
std::span<const std::uint8_t> Slice(std::span<const std::uint8_t> data, const TRange &r)
{
    return data.subspan(r.Offset, r.Size);
}

// Overwrites four bytes in place, lowest byte first: 0x12345678 becomes 78 56 34 12. The vector
// must already reach at + 4, as nothing is grown here.
void PutU32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void PutU16(std::vector<std::uint8_t> &b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

void PutU64(std::vector<std::uint8_t> &b, std::size_t at, std::uint64_t v)
{
    // Low half first, so the eight bytes together are one little-endian 64-bit value.
    PutU32(b, at, std::uint32_t(v));
    PutU32(b, at + 4, std::uint32_t(v >> 32));
}

// The bytes the writer gives one part, cut out of a file that holds little else.
std::vector<std::uint8_t> WrittenPart(const TShellLinkFile &carrier, const ICodePage &codePage, bool linkInfo)
{
    const std::vector<std::uint8_t> bytes = Write(carrier, &codePage);
    const std::optional<TLayout> layout = LayoutOf(bytes);
    if (bytes.empty() || !layout)
        throw TRefused{"the new value does not fit its structure"};
    // A carrier is set up with one part of interest, so its block is found at index 0. A missing
    // LinkInfo gives an empty range and so an empty result.
    const TRange range = linkInfo ? layout->LinkInfo.value_or(TRange{}) : layout->Blocks.at(0).Bytes;
    const auto part = Slice(bytes, range);
    return {part.begin(), part.end()};
}

std::vector<std::uint8_t> LinkInfoBytes(const TLinkInfo &info, const ICodePage &codePage)
{
    TShellLinkFile carrier;
    carrier.LinkInfo = info;
    return WrittenPart(carrier, codePage, true);
}

// Takes the block by value so that it can be moved into the carrier. The bytes returned are the
// block alone, without the terminal block that ends a written file.
std::vector<std::uint8_t> BlockBytes(TExtraBlock block, const ICodePage &codePage)
{
    TShellLinkFile carrier;
    carrier.LinkFlags = LinkFlags::IsUnicode;
    carrier.ExtraBlocks.push_back(std::move(block));
    return WrittenPart(carrier, codePage, false);
}

// A PropertyStore block holding one storage with System.AppUserModel.ID.
std::vector<std::uint8_t> AppIdStore(std::u16string_view id)
{
    // One property value: size, property id, a reserved byte, then the typed string. The character
    // count includes the closing zero, so a 4-character id is stored with count 5.
    TByteWriter value;
    value.U32(0);  // ValueSize, patched
    value.U32(AppUserModelIDProperty);
    value.U8(0);
    value.U16(VarType::LpWStr);
    value.U16(0);
    value.U32(std::uint32_t(id.size() + 1));
    value.Utf16(id);
    value.U16(0);
    // The size fields and the reserved byte make up the 9-byte head, so a total of 1 modulo 4
    // means the typed part is a multiple of 4. A 4-character id gives 9 + 4 + 4 + 8 + 2 = 27 bytes
    // and is padded to 29; a 3-character id gives 25 and needs no padding.
    while (value.Size() % 4 != 1)  // the value after the 9-byte head ends on 4 bytes
        value.U8(0);
    value.PatchU32(0, std::uint32_t(value.Size()));
    TByteWriter storage;
    storage.U32(0);
    storage.U32(PropertyStore::Version);
    storage.Append(AppUserModelFormat);
    storage.Append(value.Bytes());
    storage.U32(0);  // no more values
    // Patched before the last zero is added, because the storage size covers its own size field
    // and the end-of-values mark but not the end-of-storages mark. With a 29-byte value it is 4 +
    // 4 + 16 + 29 + 4 = 57.
    storage.PatchU32(0, std::uint32_t(storage.Size()));
    storage.U32(0);  // no more storages
    return storage.Take();
}

template<typename T>
bool Holds(const TExtraBlock &b)
{
    return std::holds_alternative<T>(b);
}

// Blocks that go whenever a new target is set. EnvironmentVariables is not listed, since ApplyEdit
// removes it under its own condition, tied to HasExpString and EnvironmentTarget.
bool DescribesOldTarget(std::uint32_t signature)
{
    return signature == ExtraData::SigTracker || signature == ExtraData::SigSpecialFolder
           || signature == ExtraData::SigKnownFolder || signature == ExtraData::SigVistaAndAboveIDList;
}

// Names for the change messages, covering the blocks a new target or environment edit can remove.
// Other signatures come out as hex.
std::string BlockName(std::uint32_t signature)
{
    switch (signature) {
    case ExtraData::SigTracker:
        return "Tracker";
    case ExtraData::SigSpecialFolder:
        return "SpecialFolder";
    case ExtraData::SigKnownFolder:
        return "KnownFolder";
    case ExtraData::SigVistaAndAboveIDList:
        return "VistaAndAboveIDList";
    case ExtraData::SigEnvironmentVariables:
        return "EnvironmentVariables";
    default:
        return Hex(signature);
    }
}

// Maps a StringData index to its member by reference, so callers can read or assign through it.
// The order must stay that of StringDataNames and TLinkEdit::Strings, and i must be below 5. The
// reference lives as long as s.
std::optional<std::u16string> &StringField(TStringData &s, std::size_t i)
{
    std::array<std::optional<std::u16string> *, 5> fields = {&s.Name, &s.RelativePath, &s.WorkingDir, &s.Arguments,
                                                             &s.IconLocation};
    return *fields[i];
}

// The bytes of one StringData string: count and characters.
std::vector<std::uint8_t> StringBytes(std::size_t index, std::u16string_view text, bool unicode,
                                      const ICodePage &codePage)
{
    const std::string name = StringDataNames[index];
    // Indexes 0 to 2 are Name, RelativePath and WorkingDir; Arguments and IconLocation have just
    // the 16-bit count as their limit. Sizes are in UTF-16 units, so a surrogate pair counts as
    // two.
    if (index < 3 && text.size() > WindowsStringLimit)
        throw TRefused{name + " of " + std::to_string(text.size()) + " characters: Windows reads at most "
                       + std::to_string(WindowsStringLimit) + " and would take the rest as the next field"};
    if (text.size() > 0xFFFF)
        throw TRefused{name + " of " + std::to_string(text.size()) + " characters is over the 65535 its count holds"};
    TByteWriter w;
    // The count is in UTF-16 units for a Unicode file and in encoded bytes otherwise. No
    // terminating zero is written, so the count alone tells a reader where the next string begins.
    if (unicode) {
        w.U16(std::uint16_t(text.size()));
        w.Utf16(text);
    } else {
        const auto encoded = codePage.Encode(text);
        if (!encoded)
            throw TRefused{name
                           + " holds characters the file's code page cannot store, and making the file Unicode "
                             "would rewrite all of its strings"};
        // The earlier check was on UTF-16 units, but a double-byte code page can need more bytes
        // than that: 40000 characters of two bytes each pass it and come to 80000 here.
        if (encoded->size() > 0xFFFF)
            throw TRefused{name + " is too long for its count"};
        w.U16(std::uint16_t(encoded->size()));
        w.Append(*encoded);
    }
    return w.Take();
}

// Copies part to the end of out. The part must not be a view into out itself, since growing the
// vector could move the bytes being read.
void Append(std::vector<std::uint8_t> &out, std::span<const std::uint8_t> part)
{
    out.insert(out.end(), part.begin(), part.end());
}

// What the output must decode to: the input's values with the edit applied.
TShellLinkFile Expected(const TShellLinkFile &file, const TLinkEdit &edit, const std::vector<bool> &keptBlocks,
                        const std::vector<std::pair<std::size_t, TExtraBlock>> &newBlocks)
{
    // Starts from the decoded input, so a field the edit does not mention is expected back
    // unchanged.
    TShellLinkFile e = file;
    if (edit.IDList)
        e.IDList = edit.IDList;
    if (edit.LinkInfo)
        e.LinkInfo = edit.LinkInfo;
    // Applied after the separate IDList and LinkInfo edits, so Target wins when both are given, as
    // it does in ApplyEdit. An unset IDList or LinkInfo in the target means the file is expected
    // to have none.
    if (edit.Target) {
        e.IDList = edit.Target->IDList;
        e.LinkInfo = edit.Target->LinkInfo;
        e.FileAttributes = edit.Target->FileAttributes;
        e.CreationTime = edit.Target->CreationTime;
        e.AccessTime = edit.Target->AccessTime;
        e.WriteTime = edit.Target->WriteTime;
        e.FileSize = edit.Target->FileSize;
    }
    // The outer optional says whether the string is changed at all, the inner one holds the new
    // text or, when empty, removes the string.
    for (std::size_t i = 0; i < edit.Strings.size(); ++i) {
        if (edit.Strings[i])
            StringField(e.Strings, i) = *edit.Strings[i];
    }
    if (edit.IconIndex)
        e.IconIndex = *edit.IconIndex;
    if (edit.ShowCommand)
        e.ShowCommand = *edit.ShowCommand;
    if (edit.HotKey)
        e.HotKey = *edit.HotKey;
    // Must follow the same order as the byte assembly in ApplyEdit: additions for position i go
    // before old block i. Replacing block 1 of three gives old 0, new, old 2, because
    // keptBlocks[1] is false and the new block is placed at 1.
    std::vector<TExtraBlock> blocks;
    for (std::size_t i = 0; i < file.ExtraBlocks.size(); ++i) {
        for (const auto &[at, block] : newBlocks) {
            if (at == i)
                blocks.push_back(block);
        }
        if (keptBlocks[i])
            blocks.push_back(file.ExtraBlocks[i]);
    }
    // Additions at or past the old block count go last, which is how the AppUserModelID store is
    // placed.
    for (const auto &[at, block] : newBlocks) {
        if (at >= file.ExtraBlocks.size())
            blocks.push_back(block);
    }
    e.ExtraBlocks = std::move(blocks);
    return e;
}

// LinkInfo's values without the bytes they were read from: a rewritten LinkInfo has
// none, its read-back has them.
TLinkInfo Values(TLinkInfo info)
{
    // Works on its own copy, so the caller's LinkInfo keeps its Raw bytes. Each code-page string
    // that carries Raw has to be cleared here, or an edited LinkInfo would be reported as
    // differing.
    if (info.Volume)
        info.Volume->VolumeLabel.Raw.clear();
    info.LocalBasePath.Raw.clear();
    info.CommonPathSuffix.Raw.clear();
    if (info.Network) {
        info.Network->NetName.Raw.clear();
        if (info.Network->DeviceName)
            info.Network->DeviceName->Raw.clear();
    }
    return info;
}

// Gives the shared base of the three block types that hold an ANSI and a Unicode target buffer, or
// null for the other types. The pointer points into block and is good for as long as block is.
const TTargetBuffers *TargetBuffersOf(const TExtraBlock &block)
{
    if (const auto *b = std::get_if<TEnvironmentBlock>(&block))
        return b;
    if (const auto *b = std::get_if<TIconEnvironmentBlock>(&block))
        return b;
    if (const auto *b = std::get_if<TDarwinBlock>(&block))
        return b;
    return nullptr;
}

// The first part in which the read-back output differs from what was expected.
std::optional<std::string> Difference(const TShellLinkFile &got, const TShellLinkFile &want)
{
    if (got.IDList != want.IDList)
        return "LinkTargetIDList";
    // Presence is compared first, so that both optionals are known to be set before the values are
    // taken out.
    if (got.LinkInfo.has_value() != want.LinkInfo.has_value()
        || (got.LinkInfo && Values(*got.LinkInfo) != Values(*want.LinkInfo)))
        return "LinkInfo";
    // Copies are needed because StringField takes a non-const reference. An absent string and a
    // present but empty one count as different.
    for (std::size_t i = 0; i < StringDataNames.size(); ++i) {
        TStringData g = got.Strings, w = want.Strings;
        if (StringField(g, i) != StringField(w, i))
            return StringDataNames[i];
    }
    if (got.FileAttributes != want.FileAttributes || got.CreationTime != want.CreationTime
        || got.AccessTime != want.AccessTime || got.WriteTime != want.WriteTime || got.FileSize != want.FileSize
        || got.IconIndex != want.IconIndex || got.ShowCommand != want.ShowCommand || got.HotKey != want.HotKey
        || got.Reserved1 != want.Reserved1 || got.Reserved2 != want.Reserved2 || got.Reserved3 != want.Reserved3)
        return "ShellLinkHeader";
    // With equal counts, index i is valid in both lists in the loop below.
    if (got.ExtraBlocks.size() != want.ExtraBlocks.size())
        return "ExtraData";
    for (std::size_t i = 0; i < got.ExtraBlocks.size(); ++i) {
        // Text decoded afresh from written buffers has no Raw to compare.
        if (ExtraBlockSignature(got.ExtraBlocks[i]) != ExtraBlockSignature(want.ExtraBlocks[i]))
            return "ExtraData block " + std::to_string(i);
        const TTargetBuffers *g = TargetBuffersOf(got.ExtraBlocks[i]);
        const TTargetBuffers *w = TargetBuffersOf(want.ExtraBlocks[i]);
        // Blocks with target buffers are compared by their two texts; the others must be equal in
        // full. The signature check above has already ruled out two blocks of different kinds.
        if (g && w ? g->Unicode.Text != w->Unicode.Text || g->Ansi.Text != w->Ansi.Text
                   : got.ExtraBlocks[i] != want.ExtraBlocks[i])
            return "ExtraData block " + std::to_string(i);
    }
    if (got.TrailingBytes != want.TrailingBytes)
        return "the bytes after the terminal block";
    return std::nullopt;
}

}  // namespace

// Here data, file and codePage must belong together: ranges come from data, while flags, block
// types and the expected values come from file. Neither input is modified, and the new bytes are
// returned in the result.
TEditResult ApplyEdit(std::span<const std::uint8_t> data, const TShellLinkFile &file, const TLinkEdit &edit,
                      const ICodePage *codePage)
{
    // The same code page encodes new strings and decodes the output for the comparison, so a
    // mismatch between the two cannot come from a different choice of page.
    const ICodePage &cp = codePage ? *codePage : Windows1252();
    TEditResult result;
    try {
        std::string why;
        const std::optional<TLayout> layout = LayoutOf(data, &why);
        if (!layout)
            throw TRefused{"the file's structures do not hold together: " + why};
        // Its counts say one thing and Windows reads another: any rewrite would make
        // one of the two readings change.
        if (layout->StringsAtWindowsLimits)
            throw TRefused{"its string counts run past the end and only Windows' reading fits"};
        // Blocks are addressed by one index in both lists from here on, for kept, for edit.Blocks
        // and for insert positions, so the counts have to match.
        if (layout->Blocks.size() != file.ExtraBlocks.size())
            throw TRefused{"the decoded ExtraData does not match the file's blocks"};
        const bool unicode = file.IsUnicode();
        std::uint32_t flags = file.LinkFlags;
        // Changes the local copy of LinkFlags. The header receives it in one write near the end,
        // so calls to this must come before that write.
        auto setFlag = [&](std::uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };

        // ID list and LinkInfo.
        std::vector<std::uint8_t> idList, linkInfo;
        // A new target decides both parts together: a part it does not supply is dropped and its
        // flag cleared, not copied from the input. The separate IDList and LinkInfo edits are
        // looked at just when there is no new target.
        if (edit.Target) {
            if (edit.Target->IDList) {
                // The list's size is stored in 16 bits, hence the limit of 0xFFFF. SplitIDList
                // returns nothing unless the items run unbroken to a zero terminator.
                if (edit.Target->IDList->size() > 0xFFFF || !SplitIDList(*edit.Target->IDList))
                    throw TRefused{"the new target's ID list does not hold together"};
                TByteWriter w;
                w.U16(std::uint16_t(edit.Target->IDList->size()));
                w.Append(*edit.Target->IDList);
                idList = w.Take();
            }
            if (edit.Target->LinkInfo)
                linkInfo = LinkInfoBytes(*edit.Target->LinkInfo, cp);
            setFlag(LinkFlags::HasLinkTargetIDList, edit.Target->IDList.has_value());
            setFlag(LinkFlags::HasLinkInfo, edit.Target->LinkInfo.has_value());
            result.Changes.push_back("LinkTargetIDList and LinkInfo: made for the new target");
        } else {
            if (edit.IDList) {
                if (edit.IDList->size() > 0xFFFF || !SplitIDList(*edit.IDList))
                    throw TRefused{"the new ID list does not hold together"};
                TByteWriter w;
                w.U16(std::uint16_t(edit.IDList->size()));
                w.Append(*edit.IDList);
                idList = w.Take();
                setFlag(LinkFlags::HasLinkTargetIDList, true);
                result.Changes.push_back("LinkTargetIDList: rewritten");
            } else if (layout->IDList) {
                // Copied as it stands, so the range has to include the 16-bit size that the
                // rewritten form above puts in front.
                Append(idList, Slice(data, *layout->IDList));
            }
            if (edit.LinkInfo) {
                linkInfo = LinkInfoBytes(*edit.LinkInfo, cp);
                setFlag(LinkFlags::HasLinkInfo, true);
                result.Changes.push_back("LinkInfo: rewritten");
            } else if (layout->LinkInfo) {
                Append(linkInfo, Slice(data, *layout->LinkInfo));
            }
        }

        // StringData.
        std::vector<std::uint8_t> strings;
        // The strings have no tags in the file: their order and the flag bits alone say which is
        // which. So they are joined in index order, and a flag is changed together with adding or
        // dropping its string.
        for (std::size_t i = 0; i < StringDataNames.size(); ++i) {
            if (!edit.Strings[i]) {
                if (layout->Strings[i])
                    Append(strings, Slice(data, *layout->Strings[i]));
                continue;
            }
            const std::optional<std::u16string> &value = *edit.Strings[i];
            setFlag(LinkFlags::StringOrder[i], value.has_value());
            if (value)
                Append(strings, StringBytes(i, *value, unicode, cp));
            result.Changes.push_back(std::string(StringDataNames[i]) + (value ? ": set" : ": removed"));
        }

        // ExtraData: every block kept as it is but those the edit replaces or removes.
        std::vector<bool> kept(file.ExtraBlocks.size(), true);
        // Each entry holds the index of the old block it goes in front of. The decoded form in
        // added feeds the comparison, and the bytes at the same position in addedBytes go into the
        // file, so the two must be filled in step.
        std::vector<std::pair<std::size_t, TExtraBlock>> added;  // before which old block
        std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> addedBytes;
        std::optional<std::size_t> envAt;
        for (std::size_t i = 0; i < layout->Blocks.size(); ++i) {
            const std::uint32_t sig = layout->Blocks[i].Signature;
            // Remembers where the first environment block stood, even if it is removed below, so
            // that a new one can take its place.
            if (sig == ExtraData::SigEnvironmentVariables && !envAt)
                envAt = i;
            const bool staleTarget = edit.Target && DescribesOldTarget(sig);
            // An environment block goes when it is set or removed explicitly, or when a new target
            // arrives while HasExpString is on. With the flag off, a new target alone leaves the
            // block where it is.
            const bool replacedEnv = sig == ExtraData::SigEnvironmentVariables
                                     && (edit.EnvironmentTarget
                                         || (edit.Target && (file.LinkFlags & LinkFlags::HasExpString)));
            if (staleTarget || replacedEnv) {
                kept[i] = false;
                // When EnvironmentTarget is given, the environment block's change is reported
                // further down as set or removed, so it is not reported here too.
                if (!edit.EnvironmentTarget || sig != ExtraData::SigEnvironmentVariables)
                    result.Changes.push_back(BlockName(sig) + " block: removed, it described the old target");
            }
            // The ID is written as a new PropertyStore block, so a file that already has one is
            // refused rather than given a second.
            if (sig == ExtraData::SigPropertyStore && edit.AppUserModelID)
                throw TRefused{"the file has a property store already, and changing one would rewrite it"};
        }
        // Runs after the target and environment removals, so an index whose block they already
        // took out is refused. The same holds for an index listed twice, since the first entry
        // clears kept.
        for (const auto &[index, replacement] : edit.Blocks) {
            if (index >= file.ExtraBlocks.size() || !kept[index])
                throw TRefused{"there is no ExtraData block " + std::to_string(index) + " to change"};
            kept[index] = false;
            const std::string name = ExtraBlockName(file.ExtraBlocks[index]);
            if (replacement) {
                addedBytes.emplace_back(index, BlockBytes(*replacement, cp));
                added.emplace_back(index, *replacement);
                result.Changes.push_back(name + " block: rewritten");
            } else {
                result.Changes.push_back(name + " block: removed");
            }
        }
        if (edit.Target && !edit.EnvironmentTarget && (file.LinkFlags & LinkFlags::HasExpString))
            setFlag(LinkFlags::HasExpString, false);
        if (edit.EnvironmentTarget) {
            setFlag(LinkFlags::HasExpString, edit.EnvironmentTarget->has_value());
            if (*edit.EnvironmentTarget) {
                const std::u16string &target = **edit.EnvironmentTarget;
                // The buffer holds TargetUnicodeSize / 2 UTF-16 units including the closing zero.
                // A target of 259 fits with its zero, and one of 260 is refused.
                if (target.size() >= ExtraData::TargetUnicodeSize / 2)
                    throw TRefused{"the environment target is longer than the 259 characters its block holds"};
                TEnvironmentBlock block;
                block.Ansi.Text = target;
                block.Unicode.Text = target;
                // An old block at index 2 is replaced at index 2. Without an old one the position
                // is 0, in front of the first block.
                const std::size_t at = envAt.value_or(0);  // the block leads, as Windows writes it
                addedBytes.emplace_back(at, BlockBytes(block, cp));
                added.emplace_back(at, block);
                result.Changes.push_back("EnvironmentVariables block: set");
            } else if (envAt) {
                result.Changes.push_back("EnvironmentVariables block: removed");
            }
        }
        if (edit.AppUserModelID) {
            TPropertyStoreBlock block{AppIdStore(*edit.AppUserModelID)};
            // The block count used as a position means behind the last old block. The loop below
            // runs one step past the last block to pick it up.
            addedBytes.emplace_back(file.ExtraBlocks.size(), BlockBytes(block, cp));
            added.emplace_back(file.ExtraBlocks.size(), block);
            result.Changes.push_back("PropertyStore block: added with the AppUserModelID");
        }
        std::vector<std::uint8_t> extra;
        // Goes to and including the block count, so that additions placed at the end are written.
        // At each step additions come before the old block, the order Expected uses.
        for (std::size_t i = 0; i <= layout->Blocks.size(); ++i) {
            for (const auto &[at, bytes] : addedBytes) {
                if (at == i)
                    Append(extra, bytes);
            }
            if (i < layout->Blocks.size() && kept[i])
                Append(extra, Slice(data, layout->Blocks[i].Bytes));
        }
        // An existing terminal block is copied as read. If there was none, one is made of zero
        // bytes just when blocks were added and no bytes follow; a file whose blocks are not added
        // to keeps its missing terminal block.
        if (layout->Terminal)
            Append(extra, Slice(data, *layout->Terminal));
        else if (!addedBytes.empty() && layout->Rest.Size == 0)
            extra.insert(extra.end(), ExtraData::TerminalSize, 0);
        Append(extra, Slice(data, layout->Rest));

        // Header: the bytes as read, with only the changed fields written over.
        std::vector<std::uint8_t> header(data.begin(), data.begin() + Header::Size);
        // Target data goes straight into the header without a change line of its own, as the new
        // target was already reported with the ID list.
        if (edit.Target) {
            PutU32(header, Header::OffFileAttributes, edit.Target->FileAttributes);
            PutU64(header, Header::OffCreationTime, edit.Target->CreationTime);
            PutU64(header, Header::OffAccessTime, edit.Target->AccessTime);
            PutU64(header, Header::OffWriteTime, edit.Target->WriteTime);
            PutU32(header, Header::OffFileSize, edit.Target->FileSize);
        }
        if (edit.IconIndex) {
            // The cast keeps the bit pattern, so an index of -1 is stored as FF FF FF FF and reads
            // back as -1.
            PutU32(header, Header::OffIconIndex, std::uint32_t(*edit.IconIndex));
            result.Changes.push_back("IconIndex: " + std::to_string(*edit.IconIndex));
        }
        if (edit.ShowCommand) {
            PutU32(header, Header::OffShowCommand, *edit.ShowCommand);
            result.Changes.push_back("ShowCommand: " + std::to_string(*edit.ShowCommand));
        }
        if (edit.HotKey) {
            PutU16(header, Header::OffHotKey, *edit.HotKey);
            result.Changes.push_back("HotKey: " + Hex(*edit.HotKey));
        }
        // This setting is a bit in LinkFlags and has no field of its own, so it has to be handled
        // before the flags are written.
        if (edit.RunAsUser) {
            setFlag(LinkFlags::RunAsUser, *edit.RunAsUser);
            result.Changes.push_back(std::string("RunAsUser: ") + (*edit.RunAsUser ? "on" : "off"));
        }
        // Comes after the last setFlag call; a flag changed later would not reach the file.
        PutU32(header, Header::OffLinkFlags, flags);

        std::vector<std::uint8_t> out = std::move(header);
        // The format's fixed order: a reader finds each part by where the one before it ends,
        // guided by the flags in the header.
        Append(out, idList);
        Append(out, linkInfo);
        Append(out, strings);
        Append(out, extra);

        // Read back: the output must decode to the edited values and nothing else.
        TReadOptions options;
        options.CodePage = &cp;
        const TReadResult back = Read(out, options);
        if (!back.Ok())
            throw TRefused{"the edited file would not read back: " + back.Error};
        // Catches a change that spilled over, such as a new string whose length makes the
        // following one decode differently. The message names the first part that differs.
        if (const auto part = Difference(*back.Value, Expected(file, edit, kept, added)))
            throw TRefused{"the edit would change " + *part + " beyond what was asked"};
        result.Bytes = std::move(out);
    } catch (const TRefused &refused) {
        // The change lines gathered before the refusal are dropped with the bytes, so a refused
        // edit reports neither.
        result.Error = refused.Why;
        result.Bytes.clear();
        result.Changes.clear();
    }
    return result;
}

}  // namespace lnk
