/*
 * Finds where each part of a shell link lies, without decoding any text. A single cursor moves
 * through the header, IDList, LinkInfo, strings and extra blocks, so each range starts where the
 * previous one ended. Damage before the extra blocks ends the walk with a reason, while damage
 * among them only stops the block list. The string rules must stay in step with ReadStrings in
 * LnkReader.cpp.
 */
#include "platform/lnk/LnkLayout.h"

#include <algorithm>

#include "platform/bytes/ByteReader.h"
#include "platform/lnk/LnkFormat.h"

namespace lnk {

using byteio::LoadU16;
using byteio::LoadU32;

std::optional<TLayout> LayoutOf(std::span<const std::uint8_t> data, std::string *error)
{
    auto fail = [&](std::string why) -> std::optional<TLayout> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    if (data.size() < Header::Size)
        return fail("shorter than the header");
    TLayout layout;
    layout.Header = {0, Header::Size};
    const std::uint32_t flags = LoadU32(data.data() + Header::OffLinkFlags);
    std::size_t pos = Header::Size;
    // Cannot wrap: pos only advances after the new size was checked against what is left.
    auto left = [&] { return data.size() - pos; };
    if (flags & LinkFlags::HasLinkTargetIDList) {
        if (left() < IDList::SizeFieldSize)
            return fail("LinkTargetIDList cut short");
        // IDListSize does not count its own field, so a stored 0x10 gives a range of 0x12 bytes.
        const std::size_t size = IDList::SizeFieldSize + LoadU16(data.data() + pos);
        if (size > left())
            return fail("LinkTargetIDList runs past the end");
        layout.IDList = TRange{pos, size};
        pos += size;
    }
    if (flags & LinkFlags::HasLinkInfo) {
        if (left() < 4)
            return fail("LinkInfo cut short");
        // Unlike IDListSize, this size includes its own field, so nothing is added.
        const std::size_t size = LoadU32(data.data() + pos);
        if (size > left() || size < LinkInfo::HeaderSizeBasic)
            return fail("LinkInfoSize does not fit");
        layout.LinkInfo = TRange{pos, size};
        pos += size;
    }
    const bool unicode = flags & LinkFlags::IsUnicode;
    const std::size_t stringStart = pos;
    // As the reader does: the counts as stored, else cut at Windows' limits.
    auto layStrings = [&](bool windowsLimits) -> bool {
        // The second pass starts over, because the first may have moved pos and set ranges before
        // it failed.
        pos = stringStart;
        for (std::size_t i = 0; i < LinkFlags::StringOrder.size(); ++i) {
            layout.Strings[i].reset();
            if (!(flags & LinkFlags::StringOrder[i]))
                continue;
            if (left() < 2)
                return false;
            std::size_t characters = LoadU16(data.data() + pos);
            if (windowsLimits && i < StringData::WindowsLimitedFields)
                characters = std::min(characters, StringData::WindowsFieldLimit);
            // A Unicode count of 300 takes 2 + 600 bytes, or 2 + 520 when cut at 260 characters.
            const std::size_t size = 2 + (unicode ? 2u : 1u) * characters;
            if (size > left())
                return false;
            layout.Strings[i] = TRange{pos, size};
            pos += size;
        }
        return true;
    };
    if (!layStrings(false)) {
        if (!layStrings(true))
            return fail("StringData runs past the end");
        layout.StringsAtWindowsLimits = true;
    }
    layout.StringData = {stringStart, pos - stringStart};
    // ExtraData: the blocks up to the terminal block or the first damaged one.
    while (left() >= ExtraData::TerminalSize) {
        const std::uint32_t size = LoadU32(data.data() + pos);
        if (size < ExtraData::TerminalBelow) {
            layout.Terminal = TRange{pos, ExtraData::TerminalSize};
            pos += ExtraData::TerminalSize;
            break;
        }
        // pos stays at the start of the damaged block, so Rest begins there.
        if (size < ExtraData::BlockHeaderSize || size > left())
            break;
        layout.Blocks.push_back({LoadU32(data.data() + pos + 4), {pos, size}});
        pos += size;
    }
    layout.Rest = {pos, data.size() - pos};
    return layout;
}

}  // namespace lnk
