#pragma once
// A minimal PE32 file whose one section ".rsrc" holds the resources given (type ->
// id -> language 0x0407 -> data), laid out byte by byte as the documented format has
// it, independently of the reader under test.

#include <cstdint>
#include <map>
#include <vector>

namespace petest {

using TBytes = std::vector<std::uint8_t>;
// type -> (id -> data), each in ascending order as a linker writes them.
using TResources = std::map<std::uint16_t, std::map<std::uint16_t, TBytes>>;

inline void Set16(TBytes &b, std::size_t at, std::uint32_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
inline void Set32(TBytes &b, std::size_t at, std::uint32_t v)
{
    Set16(b, at, v & 0xFFFF);
    Set16(b, at + 2, v >> 16);
}

inline TBytes PeWithResources(const TResources &resources)
{
    constexpr std::size_t Pe = 0x80, Optional = Pe + 24, SectionTable = Optional + 0xE0, Raw = 0x200;
    constexpr std::uint32_t Rva = 0x1000;
    constexpr std::uint32_t Dir = 0x80000000u;
    auto dirSize = [](std::size_t entries) { return 16 + 8 * entries; };
    // Directories first, then the data entries, then the data.
    std::size_t size = dirSize(resources.size());
    for (const auto &[type, names] : resources)
        size += dirSize(names.size()) + names.size() * dirSize(1);
    std::size_t entries = size;
    for (const auto &[type, names] : resources)
        size += names.size() * 16;
    std::size_t data = size;
    for (const auto &[type, names] : resources)
        for (const auto &[id, bytes] : names)
            size += (bytes.size() + 7) & ~std::size_t(7);
    TBytes rsrc(size, 0);
    Set16(rsrc, 14, std::uint32_t(resources.size()));
    std::size_t next = dirSize(resources.size()), t = 0;
    for (const auto &[type, names] : resources) {
        const std::size_t nameDir = next;
        Set32(rsrc, 16 + 8 * t, type);
        Set32(rsrc, 20 + 8 * t, Dir | std::uint32_t(nameDir));
        Set16(rsrc, nameDir + 14, std::uint32_t(names.size()));
        next += dirSize(names.size());
        std::size_t n = 0;
        for (const auto &[id, bytes] : names) {
            const std::size_t langDir = next;
            next += dirSize(1);
            Set32(rsrc, nameDir + 16 + 8 * n, id);
            Set32(rsrc, nameDir + 20 + 8 * n, Dir | std::uint32_t(langDir));
            Set16(rsrc, langDir + 14, 1);
            Set32(rsrc, langDir + 16, 0x0407);
            Set32(rsrc, langDir + 20, std::uint32_t(entries));
            Set32(rsrc, entries, Rva + std::uint32_t(data));
            Set32(rsrc, entries + 4, std::uint32_t(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), rsrc.begin() + std::ptrdiff_t(data));
            entries += 16;
            data += (bytes.size() + 7) & ~std::size_t(7);
            ++n;
        }
        ++t;
    }
    const std::size_t rawSize = (rsrc.size() + 0x1FF) & ~std::size_t(0x1FF);
    TBytes f(Raw + rawSize, 0);
    f[0] = 'M', f[1] = 'Z';
    Set32(f, 0x3C, Pe);
    Set32(f, Pe, 0x00004550);
    Set16(f, Pe + 4, 0x14C);  // i386
    Set16(f, Pe + 6, 1);      // one section
    Set16(f, Pe + 20, 0xE0);  // optional header size
    Set16(f, Optional, 0x10B);
    Set32(f, Optional + 92, 16);  // data directories
    Set32(f, Optional + 96 + 2 * 8, Rva);
    Set32(f, Optional + 100 + 2 * 8, std::uint32_t(rsrc.size()));
    const char name[8] = ".rsrc";
    std::copy(name, name + 8, f.begin() + SectionTable);
    Set32(f, SectionTable + 8, std::uint32_t(rsrc.size()));
    Set32(f, SectionTable + 12, Rva);
    Set32(f, SectionTable + 16, std::uint32_t(rawSize));
    Set32(f, SectionTable + 20, Raw);
    std::copy(rsrc.begin(), rsrc.end(), f.begin() + Raw);
    return f;
}

// An icon group (GRPICONDIR) naming the RT_ICON ids given, each entry with the size
// and bit count given for all.
inline TBytes IconGroup(const std::vector<std::uint16_t> &ids, std::uint8_t size, std::uint16_t bitCount,
                        std::uint32_t bytesInRes)
{
    TBytes g(6 + 14 * ids.size(), 0);
    Set16(g, 2, 1);
    Set16(g, 4, std::uint32_t(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::size_t at = 6 + 14 * i;
        g[at] = g[at + 1] = size;
        Set16(g, at + 4, 1);
        Set16(g, at + 6, bitCount);
        Set32(g, at + 8, bytesInRes);
        Set16(g, at + 12, ids[i]);
    }
    return g;
}

}  // namespace petest
