/*
 * Walks the resource tree of a PE image held in memory and rebuilds its icon groups as .ico files.
 * Open follows the headers to the resource directory and keeps the section list, which RvaToFile
 * then uses to turn a resource's address into file bytes. A lookup goes down three levels, type,
 * name and language: NamesOf picks the type, and FirstLanguageData takes the first language and
 * its data. PeIconFiles joins each group with the images it names by id. The spans handed out by
 * the lookups are views into the caller's image, which must outlive them; the .ico files are
 * copies.
 */
#include "platform/kernel/PeResources.h"

#include <algorithm>

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"

namespace kernel {

namespace {

constexpr std::size_t DosLfanewOffset = 0x3C;
constexpr std::uint32_t PeSignature = 0x00004550;  // "PE\0\0"
constexpr std::size_t CoffHeaderSize = 20;
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr std::size_t Pe32DirCountOffset = 92;  // from the optional header
constexpr std::size_t Pe32PlusDirCountOffset = 108;
constexpr std::uint32_t ResourceDirIndex = 2;
constexpr std::size_t SectionHeaderSize = 40;
constexpr std::size_t ResDirHeaderSize = 16;
constexpr std::size_t ResDirEntrySize = 8;
constexpr std::size_t ResDataEntrySize = 16;
// In an entry's Name this bit marks a string offset instead of an id; in its Offset it marks a
// sub-directory instead of a data entry. It must be masked off before the offset is used.
constexpr std::uint32_t ResHighBit = 0x80000000u;

// Icon group (GRPICONDIR) and .ico file (ICONDIR) layout: a 6-byte head with the
// count at 4, then entries of 14 bytes (group: the resource id at 12) or 16 bytes
// (file: size at 8 and the image's offset at 12).
constexpr std::size_t IconDirHeadSize = 6;
constexpr std::size_t GroupEntrySize = 14;
constexpr std::size_t FileEntrySize = 16;
constexpr std::uint16_t IconType = 1;

using byteio::TByteReader;

}  // namespace

std::optional<TPeResources> TPeResources::Open(std::span<const std::uint8_t> image)
{
    if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z')
        return std::nullopt;
    const TByteReader r(image);
    const auto lfanew = r.TryU32(DosLfanewOffset);
    if (!lfanew)
        return std::nullopt;
    const auto signature = r.TryU32(*lfanew);
    if (!signature || *signature != PeSignature)
        return std::nullopt;
    // Widened to 64 bits so that a huge header offset from the file cannot wrap round to a small
    // one.
    const std::uint64_t coff = std::uint64_t(*lfanew) + 4;
    const auto sectionCount = r.TryU16(coff + 2);
    const auto optionalSize = r.TryU16(coff + 16);
    if (!sectionCount || !optionalSize)
        return std::nullopt;
    const std::uint64_t optional = coff + CoffHeaderSize;
    const auto magic = r.TryU16(optional);
    if (!magic || (*magic != Pe32Magic && *magic != Pe32PlusMagic))
        return std::nullopt;
    const std::uint64_t countOffset = *magic == Pe32Magic ? Pe32DirCountOffset : Pe32PlusDirCountOffset;
    const auto dirCount = r.TryU32(optional + countOffset);
    // The optional header must be long enough to hold directory entries 0 to 2: 92 + 4 + 3 * 8 =
    // 120 bytes for PE32, 136 for PE32+.
    if (!dirCount || *dirCount <= ResourceDirIndex || countOffset + 4 + (ResourceDirIndex + 1) * 8 > *optionalSize)
        return std::nullopt;
    const auto rsrcRva = r.TryU32(optional + countOffset + 4 + ResourceDirIndex * 8);
    const auto rsrcSize = r.TryU32(optional + countOffset + 8 + ResourceDirIndex * 8);
    if (!rsrcRva || !rsrcSize || *rsrcRva == 0 || *rsrcSize == 0)
        return std::nullopt;

    TPeResources res;
    res.FImage = image;
    // The section table follows the optional header at its declared size, which varies with the
    // number of data directories.
    const std::uint64_t table = optional + *optionalSize;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t at = table + i * SectionHeaderSize;
        const auto vsize = r.TryU32(at + 8), va = r.TryU32(at + 12);
        const auto rawSize = r.TryU32(at + 16), rawOffset = r.TryU32(at + 20);
        if (!vsize || !va || !rawSize || !rawOffset)
            return std::nullopt;
        res.FSections.push_back({*va, *vsize, *rawSize, *rawOffset});
    }
    auto rsrc = res.RvaToFile(*rsrcRva);
    if (!rsrc)
        return std::nullopt;
    // The directory ends at its declared size or at the end of the section's file bytes, whichever
    // comes first; all later offsets in the tree are checked against this span.
    res.FDirectory = rsrc->size() > *rsrcSize ? rsrc->first(*rsrcSize) : *rsrc;
    return res;
}

// The file bytes from an RVA to the end of its section's raw data.
std::optional<std::span<const std::uint8_t>> TPeResources::RvaToFile(std::uint32_t rva) const
{
    for (const TSection &s : FSections) {
        if (rva < s.VirtualAddress)
            continue;
        const std::uint64_t delta = rva - s.VirtualAddress;
        // Only bytes that are both mapped and present in the file count; a virtual size of 0 falls
        // back to the raw size. With VirtualAddress 0x1000, VirtualSize 0x1234 and RawSize 0x1400,
        // RVA 0x1200 gives delta 0x200 and 0x1034 bytes.
        const std::uint32_t extent = s.VirtualSize ? std::min(s.VirtualSize, s.RawSize) : s.RawSize;
        if (delta >= extent)
            continue;
        const auto bytes = TByteReader(FImage).TryBytes(std::uint64_t(s.RawOffset) + delta, extent - delta);
        if (!bytes)
            return std::nullopt;
        return *bytes;
    }
    return std::nullopt;
}

// The entries of the directory at dirOffset; nullopt when it does not fit.
std::optional<std::vector<TPeResources::TEntry>> TPeResources::Entries(std::uint32_t dirOffset) const
{
    const TByteReader r(FDirectory);
    const auto named = r.TryU16(std::uint64_t(dirOffset) + 12);
    const auto ids = r.TryU16(std::uint64_t(dirOffset) + 14);
    if (!named || !ids)
        return std::nullopt;
    const std::uint64_t count = std::uint64_t(*named) + *ids;
    if (std::uint64_t(dirOffset) + ResDirHeaderSize + count * ResDirEntrySize > FDirectory.size())
        return std::nullopt;  // counts first: the whole entry array must fit
    std::vector<TEntry> entries;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = std::uint64_t(dirOffset) + ResDirHeaderSize + i * ResDirEntrySize;
        // The size check above covers every entry, so these reads can be dereferenced without a
        // test.
        entries.push_back({*r.TryU32(at), *r.TryU32(at + 4)});
    }
    return entries;
}

// Below a name entry (a sub-directory of languages): the data of its first language.
std::optional<std::span<const std::uint8_t>> TPeResources::FirstLanguageData(std::uint32_t nameEntryOffset) const
{
    if (!(nameEntryOffset & ResHighBit))
        return std::nullopt;
    const auto languages = Entries(nameEntryOffset & ~ResHighBit);
    // The third level must lead to data; a further sub-directory here is treated as malformed.
    if (!languages || languages->empty() || (languages->front().Offset & ResHighBit))
        return std::nullopt;
    // Offsets within the tree count from the start of the directory, but the data entry found
    // there holds an RVA, which has to go through the section list.
    const std::uint32_t entry = languages->front().Offset;
    const TByteReader r(FDirectory);
    const auto dataRva = r.TryU32(entry), dataSize = r.TryU32(std::uint64_t(entry) + 4);
    if (!r.Has(entry, ResDataEntrySize) || !dataRva || !dataSize)
        return std::nullopt;
    const auto data = RvaToFile(*dataRva);
    if (!data || data->size() < *dataSize)
        return std::nullopt;
    return data->first(*dataSize);
}

// The name entries below a type; nullopt when the type is missing or malformed.
std::optional<std::vector<TPeResources::TEntry>> TPeResources::NamesOf(std::uint16_t type) const
{
    const auto types = Entries(0);
    if (!types)
        return std::nullopt;
    for (const TEntry &t : *types) {
        // The first entry with this id decides; if it is not a sub-directory, no later one is
        // tried.
        if (!(t.Name & ResHighBit) && t.Name == type)
            return (t.Offset & ResHighBit) ? Entries(t.Offset & ~ResHighBit) : std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::span<const std::uint8_t>> TPeResources::OfType(std::uint16_t type) const
{
    std::vector<std::span<const std::uint8_t>> out;
    if (const auto names = NamesOf(type)) {
        for (const TEntry &n : *names) {
            if (const auto data = FirstLanguageData(n.Offset))
                out.push_back(*data);
        }
    }
    return out;
}

std::optional<std::span<const std::uint8_t>> TPeResources::First(std::uint16_t type) const
{
    const auto names = NamesOf(type);
    if (!names || names->empty())
        return std::nullopt;
    // A malformed first entry gives nullopt; unlike OfType, this does not move on to the next one.
    return FirstLanguageData(names->front().Offset);
}

std::optional<std::span<const std::uint8_t>> TPeResources::Find(std::uint16_t type, std::uint16_t id) const
{
    if (const auto names = NamesOf(type)) {
        for (const TEntry &n : *names) {
            if (!(n.Name & ResHighBit) && n.Name == id)
                return FirstLanguageData(n.Offset);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::vector<std::uint8_t>>> PeIconFiles(std::span<const std::uint8_t> image)
{
    const std::optional<TPeResources> res = TPeResources::Open(image);
    if (!res)
        return std::nullopt;
    std::vector<std::vector<std::uint8_t>> files;
    for (const std::span<const std::uint8_t> group : res->OfType(pe_layout::RT_GROUP_ICON)) {
        const TByteReader r(group);
        const auto count = r.TryU16(4);
        std::vector<std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>>> images;
        // The whole entry array must fit, which is what makes the unchecked reads of the id and
        // the 12 entry bytes below valid.
        if (count && r.Has(IconDirHeadSize, std::uint64_t(*count) * GroupEntrySize)) {
            for (std::uint64_t i = 0; i < *count; ++i) {
                const std::uint64_t at = IconDirHeadSize + i * GroupEntrySize;
                const auto id = r.TryU16(at + 12);
                // Images that cannot be found are dropped, so the count written to the file is
                // that of the images found.
                if (const auto data = res->Find(pe_layout::RT_ICON, *id))
                    images.emplace_back(*r.TryBytes(at, 12), *data);
            }
        }
        byteio::TByteWriter ico;
        if (!images.empty()) {
            ico.U16(0);
            ico.U16(IconType);
            ico.U16(std::uint16_t(images.size()));
            // Image data starts after the head and all entries: with two images at 6 + 2 * 16 =
            // 38, and if the first has 744 bytes, the second at 782.
            std::uint64_t offset = IconDirHeadSize + images.size() * FileEntrySize;
            for (const auto &[entry, data] : images) {
                // Width, height, colours, reserved, planes, bit count: as in the group.
                ico.Append(entry.first(8));
                // The size comes from the data found, not from the group's entry, so that it
                // agrees with the offsets.
                ico.U32(std::uint32_t(data.size()));
                ico.U32(std::uint32_t(offset));
                offset += data.size();
            }
            // The same order as the entries, or the offsets just written would point at the wrong
            // images.
            for (const auto &[entry, data] : images)
                ico.Append(data);
        }
        // Added even when empty, so that the groups after it keep their positions.
        files.push_back(ico.Take());
    }
    return files;
}

}  // namespace kernel
