/*
 * Finds the version block in a PE or ELF64 image and reads the tree of VS_VERSIONINFO nodes inside
 * it. The file calls map the file read-only, locate the block and report its size or copy it out,
 * with failures left in LastError. The query calls then work on such a block alone and need no
 * file. Each walks down from the root node along a backslash-separated path, bounding every node
 * by its parent. VerQueryValue hands back a pointer into the caller's block, so that block must
 * outlive the pointer, while the fixed info and strings are returned as copies.
 */
#include "Version.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>

#include "platform/bytes/ByteReader.h"
#include "platform/com/Com.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/PeResources.h"

namespace kernel {

namespace {

// ELF64 layout.
constexpr std::size_t Elf64HeaderSize = 64;
constexpr std::size_t Elf64SectionHeaderSize = 64;
constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint16_t SHN_XINDEX = 0xFFFF;

// VS_VERSIONINFO node header: wLength, wValueLength, wType.
constexpr std::size_t NodeHeaderSize = 6;
constexpr std::size_t FixedFileInfoSize = 52;

using byteio::TByteReader;

// The bytes at `at`, nullopt when they do not lie wholly inside.
std::optional<std::span<const std::uint8_t>> Slice(std::span<const std::uint8_t> d, std::uint64_t at,
                                                   std::uint64_t size)
{
    const auto bytes = TByteReader(d).TryBytes(at, size);
    if (!bytes)
        return std::nullopt;
    return *bytes;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> FindPeVersionResource(std::span<const std::uint8_t> image)
{
    // type RT_VERSION -> first name -> first language -> data entry
    const std::optional<TPeResources> resources = TPeResources::Open(image);
    return resources ? resources->First(version_layout::RT_VERSION) : std::nullopt;
}

std::optional<std::span<const std::uint8_t>> FindElfVersionResource(std::span<const std::uint8_t> image)
{
    // The magic is written as two literals because a hex escape takes every hex digit that
    // follows: in one literal the E of ELF would become part of the escape.
    if (image.size() < Elf64HeaderSize
        || std::memcmp(image.data(),
                       "\x7f"
                       "ELF",
                       4)
               != 0
        || image[4] != 2 || image[5] != 1)
        return std::nullopt;  // ELF64 little-endian only
    const TByteReader r(image);
    const auto shoff = r.TryU64(0x28);
    const auto shentsize = r.TryU16(0x3A);
    auto shnum = r.TryU16(0x3C).ValueOr(0);
    auto shstrndx = r.TryU16(0x3E).ValueOr(0);
    if (!shoff || *shoff == 0 || !shentsize || *shentsize < Elf64SectionHeaderSize)
        return std::nullopt;
    // Section 0 holds the real count and string-table index when they do not fit.
    std::uint64_t count = shnum;
    std::uint64_t strIndex = shstrndx;
    // Both fields of section 0 are read before the table bounds are checked, since those bounds
    // depend on the real count.
    if (count == 0) {
        const auto real = r.TryU64(*shoff + 32);
        if (!real)
            return std::nullopt;
        count = *real;
    }
    if (strIndex == SHN_XINDEX) {
        const auto link = r.TryU32(*shoff + 40);
        if (!link)
            return std::nullopt;
        strIndex = *link;
    }
    // Dividing the space left keeps count times entry size from overflowing, and testing the
    // offset first keeps the subtraction from wrapping. With 1000 bytes, a table at 800 and
    // 64-byte entries, 200 / 64 gives 3, so a count of 4 is refused. After this, every header with
    // an index below count lies inside the image.
    if (*shoff > image.size() || count > (image.size() - *shoff) / *shentsize || strIndex >= count)
        return std::nullopt;

    // Expects an index below count. A SHT_NOBITS section takes up no bytes in the file, so its
    // offset and size must not be followed.
    auto sectionData = [&](std::uint64_t index) -> std::optional<std::span<const std::uint8_t>> {
        const std::uint64_t at = *shoff + index * *shentsize;
        const auto type = r.TryU32(at + 4);
        const auto offset = r.TryU64(at + 24), size = r.TryU64(at + 32);
        if (!type || !offset || !size || *type == SHT_NOBITS)
            return std::nullopt;
        return Slice(image, *offset, *size);
    };
    const auto strings = sectionData(strIndex);
    if (!strings)
        return std::nullopt;
    constexpr std::size_t nameSize = sizeof version_layout::ElfSectionName;  // with its zero
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto nameOffset = r.TryU32(*shoff + i * *shentsize);
        if (!nameOffset)
            return std::nullopt;
        // Comparing the closing zero too makes this a match of the whole name: a longer name that
        // merely begins the same way differs at that byte. A name too close to the end of the
        // string table to fit is no match, and the search goes on.
        const auto name = Slice(*strings, *nameOffset, nameSize);
        if (name && std::memcmp(name->data(), version_layout::ElfSectionName, nameSize) == 0)
            return sectionData(i);
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> FindVersionResource(std::span<const std::uint8_t> image)
{
    // PE is tried first, and ELF only when that yields no block. Either way the result is cut to
    // the length in the root node's first word, which drops trailing bytes and makes the size
    // reported to callers equal to that word.
    auto block = FindPeVersionResource(image);
    if (!block)
        block = FindElfVersionResource(image);
    if (!block)
        return std::nullopt;
    const auto length = TByteReader(*block).TryU16(0);
    if (!length || *length < NodeHeaderSize || *length > block->size())
        return std::nullopt;
    return block->first(*length);
}

// ---- VS_VERSIONINFO nodes ------------------------------------------------------

namespace {

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
constexpr std::uint64_t Align4(std::uint64_t at)
{
    return (at + 3) & ~std::uint64_t(3);
}

// Offsets count from the block's start, and ReadNode keeps ValueOffset <= Children <= End, so a
// node without children has Children equal to or just short of End.
struct TNode {
    std::uint64_t End = 0;  // one past the node
    QString Key;
    std::uint64_t ValueOffset = 0;
    std::uint64_t ValueBytes = 0;  // clamped to the node
    bool Text = false;
    std::uint64_t Children = 0;  // first child
};

// The node at `at`, which must end by `limit`; offsets count from the block's start.
std::optional<TNode> ReadNode(std::span<const std::uint8_t> block, std::uint64_t at, std::uint64_t limit)
{
    const TByteReader r(block);
    const auto length = r.TryU16(at), valueLength = r.TryU16(at + 2), type = r.TryU16(at + 4);
    if (!length || !valueLength || !type || *length < NodeHeaderSize || at + *length > limit)
        return std::nullopt;
    TNode node;
    node.End = at + *length;
    std::uint64_t p = at + NodeHeaderSize;
    for (;;) {
        if (p + 2 > node.End)
            return std::nullopt;  // key without its zero
        // Read without a check: p + 2 is within the node, the node ends by limit, and callers pass
        // a limit no larger than the block.
        const std::uint16_t unit = *r.TryU16(p);
        p += 2;
        if (unit == 0)
            break;
        node.Key += QChar(unit);
    }
    node.Text = *type == 1;
    // Values start on a 4-byte boundary. For a root with the 15-character key VS_VERSION_INFO, the
    // key ends at 6 + 32 = 38, the value starts at 40, and with 52 value bytes the children start
    // at 92. The clamp matters when a node ends right after its key: aligning would step past End
    // and the subtraction below would wrap.
    node.ValueOffset = std::min(Align4(p), node.End);
    // Text nodes give their value length in UTF-16 units, others in bytes.
    node.ValueBytes = std::min<std::uint64_t>(node.Text ? 2ull * *valueLength : *valueLength,
                                              node.End - node.ValueOffset);
    node.Children = std::min(Align4(node.ValueOffset + node.ValueBytes), node.End);
    return node;
}

// The node at the end of subBlock; nullopt when missing or malformed on the way.
std::optional<TNode> FindNode(std::span<const std::uint8_t> block, const QString &subBlock)
{
    auto node = ReadNode(block, 0, block.size());
    if (!node)
        return std::nullopt;
    // Empty parts are skipped, so "\" alone names the root, and a leading backslash makes no
    // difference. Each remaining part goes one level down.
    for (const QString &part : subBlock.split(u'\\', Qt::SkipEmptyParts)) {
        std::optional<TNode> found;
        // Fewer than 6 bytes left cannot hold a node header and count as padding. The loop always
        // advances, because ReadNode refuses lengths below the header size.
        for (std::uint64_t at = node->Children; at + NodeHeaderSize <= node->End;) {
            const auto child = ReadNode(block, at, node->End);
            // A malformed child ends the whole lookup, as its length is what leads to the next
            // sibling. One that lies after the match is never reached.
            if (!child)
                return std::nullopt;
            if (child->Key.compare(part, Qt::CaseInsensitive) == 0) {
                found = child;
                break;
            }
            at = Align4(child->End);
        }
        if (!found)
            return std::nullopt;
        node = found;
    }
    return node;
}

}  // namespace

// Either output may be null, and both are left untouched on failure. The length is in UTF-16 units
// for text nodes and in bytes for others; a node without a value succeeds with length 0.
bool VerQueryValue(std::span<const std::uint8_t> block, const QString &subBlock, const void **value, std::uint32_t *len)
{
    const auto node = FindNode(block, subBlock);
    if (!node)
        return false;
    if (value)
        *value = block.data() + node->ValueOffset;
    if (len)
        *len = std::uint32_t(node->Text ? node->ValueBytes / 2 : node->ValueBytes);
    return true;
}

bool VerQueryValueW(const void *block, const QString &subBlock, const void **value, std::uint32_t *len)
{
    if (!block)
        return false;
    const auto *bytes = static_cast<const std::uint8_t *>(block);
    // No size is passed in, so the block's own first word supplies it. The caller must have that
    // many readable bytes, which holds for a buffer filled by GetFileVersionInfoW.
    const std::uint16_t length = byteio::LoadU16(bytes);
    return VerQueryValue(std::span(bytes, length), subBlock, value, len);
}

std::optional<VS_FIXEDFILEINFO> QueryFixedFileInfo(std::span<const std::uint8_t> block)
{
    const void *value = nullptr;
    std::uint32_t len = 0;
    // The 13 fields of 4 bytes make up the 52 bytes required here; a longer value is accepted and
    // its remainder ignored.
    if (!VerQueryValue(block, QStringLiteral("\\"), &value, &len) || len < FixedFileInfoSize)
        return std::nullopt;
    const auto data = std::span(static_cast<const std::uint8_t *>(value), len);
    std::uint32_t fields[13];
    for (std::size_t i = 0; i < 13; ++i)
        fields[i] = byteio::LoadU32(data.data() + i * 4);
    if (fields[0] != version_layout::FixedFileInfoSignature)
        return std::nullopt;
    return VS_FIXEDFILEINFO{fields[0], fields[1], fields[2], fields[3],  fields[4],  fields[5], fields[6],
                            fields[7], fields[8], fields[9], fields[10], fields[11], fields[12]};
}

std::optional<QString> QueryVersionString(std::span<const std::uint8_t> block, const QString &subBlock)
{
    // By the node's bytes, not by VerQueryValue's length, which counts bytes for a
    // node that is not marked as text.
    const auto node = FindNode(block, subBlock);
    if (!node)
        return std::nullopt;
    QString text;
    // Stops at the first zero or at the value's end, so an unterminated value is still read and an
    // odd last byte is ignored. A node with no value gives an empty string, not nullopt.
    for (std::uint64_t i = 0; i + 2 <= node->ValueBytes; i += 2) {
        const std::uint16_t unit = byteio::LoadU16(block.data() + node->ValueOffset + i);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

// ---- files ---------------------------------------------------------------------

namespace {

// A read-only mapping of a regular file.
class TMappedFile {
public:
    explicit TMappedFile(const QString &windowsPath)
    {
        const auto path = WindowsToLinux(windowsPath);
        if (!path) {
            FError = ERROR_PATH_NOT_FOUND;
            return;
        }
        // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO; the
        // fstat check below then turns it away.
        const int fd = ::open(LinuxPathToBytes(*path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            FError = errno == ENOENT    ? ERROR_FILE_NOT_FOUND
                     : errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                        : ERROR_ACCESS_DENIED;
            return;
        }
        struct stat info {};
        // The size test is needed because mmap fails for a length of 0. The mapping stays valid
        // after the descriptor is closed.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void *map = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                FData = static_cast<const std::uint8_t *>(map);
                FSize = std::size_t(info.st_size);
            }
        }
        ::close(fd);
        if (!FData)
            FError = ERROR_RESOURCE_TYPE_NOT_FOUND;  // a folder, device or empty file has none
    }
    ~TMappedFile()
    {
        if (FData)
            ::munmap(const_cast<std::uint8_t *>(FData), FSize);
    }
    // A copy would unmap the same range a second time.
    TMappedFile(const TMappedFile &) = delete;
    TMappedFile &operator=(const TMappedFile &) = delete;

    std::span<const std::uint8_t> Bytes() const { return {FData, FSize}; }
    std::uint32_t Error() const { return FError; }

private:
    const std::uint8_t *FData = nullptr;
    std::size_t FSize = 0;
    std::uint32_t FError = 0;
};

}  // namespace

std::uint32_t GetFileVersionInfoSizeW(const QString &fileName)
{
    const TMappedFile file(fileName);
    if (file.Error()) {
        SetLastError(file.Error());
        return 0;
    }
    const auto block = FindVersionResource(file.Bytes());
    if (!block) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    return std::uint32_t(block->size());
}

bool GetFileVersionInfoW(const QString &fileName, std::uint32_t size, void *buffer)
{
    const TMappedFile file(fileName);
    if (file.Error()) {
        SetLastError(file.Error());
        return false;
    }
    const auto block = FindVersionResource(file.Bytes());
    if (!block) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    // The file is mapped and searched afresh, so the size is checked against the block as it is
    // now, not as an earlier size call saw it. A larger buffer is fine; bytes beyond the block are
    // not written.
    if (!buffer || size < block->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, block->data(), block->size());
    return true;
}

}  // namespace kernel
