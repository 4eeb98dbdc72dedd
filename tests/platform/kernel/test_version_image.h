/*
 * Builds the test input from the inside out: strings become nodes, nodes become string tables, and
 * tables with the fixed part become the block that PeImage places at a set offset in a one-section
 * file. Numbers are written low byte first throughout. The image builder and the tests take their
 * offsets from the same layout constants, so a test that damages a field hits the one the builder
 * wrote.
 */
#pragma once
// Test helpers: a VS_VERSIONINFO block and a minimal PE file around it, built byte by
// byte and independently of the build's generator, so the reader is checked against
// the documented layout rather than against our own writer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace versiontest {

using TBytes = std::vector<std::uint8_t>;

// Appends and so moves the end of the buffer: 0x0409 becomes 09 04.
inline void Put16(TBytes &b, std::uint16_t v)
{
    b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
}
// Low half first: 0xFEEF04BD becomes BD 04 EF FE.
inline void Put32(TBytes &b, std::uint32_t v)
{
    Put16(b, std::uint16_t(v));
    Put16(b, std::uint16_t(v >> 16));
}
// Overwrites in place without a range check; the caller must make sure that at + 4 bytes exist.
inline void Set32(TBytes &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}
inline void Set16(TBytes &b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

// Node: wLength, wValueLength, wType, key + 0, pad, value, pad, children.
inline TBytes Node(const std::u16string &key, const TBytes &value, std::uint16_t valueLength, std::uint16_t type,
                   const std::vector<TBytes> &children = {})
{
    // The length is not known until the children are in, so a 0 holds its place and is replaced at
    // the end.
    TBytes n;
    Put16(n, 0);
    Put16(n, valueLength);
    Put16(n, type);
    for (char16_t c : key)
        Put16(n, c);
    Put16(n, 0);
    // Padding is counted from the node's own start. That also aligns it in the block, because each
    // node is itself placed at a multiple of 4 in its parent.
    while (n.size() % 4)
        n.push_back(0);
    n.insert(n.end(), value.begin(), value.end());
    for (const TBytes &c : children) {
        // The gap before a child belongs to the parent, not to the child before it: CompanyName
        // with "Example Corp" has length 58, and the next string starts at 60.
        while (n.size() % 4)
            n.push_back(0);
        n.insert(n.end(), c.begin(), c.end());
    }
    // The field has 16 bits, so a node must stay below 65,536 bytes.
    Set16(n, 0, std::uint16_t(n.size()));
    return n;
}

// Language and CodePage give both the key of the first table and the Translation value. MoreTables
// are not listed in Translation.
struct TBlockLayout {
    std::uint16_t Language = 0x0409;
    std::uint16_t CodePage = 0x04B0;
    bool WithTranslation = true;
    std::uint32_t FileVersionMS = 0x00020000;  // 2.0
    std::uint32_t FileVersionLS = 0x00000000;  // .0.0
    std::vector<std::pair<std::u16string, std::u16string>> Strings;
    // Further string tables (other languages), each placed after the first.
    std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>> MoreTables;
};

inline TBytes StringTable(const std::u16string &key,
                          const std::vector<std::pair<std::u16string, std::u16string>> &strings)
{
    std::vector<TBytes> children;
    for (const auto &[name, text] : strings) {
        TBytes v;
        for (char16_t c : text)
            Put16(v, c);
        Put16(v, 0);
        // For text (type 1) the value length counts characters with the zero: "Example Corp" gives
        // 13, though v holds 26 bytes.
        children.push_back(Node(name, v, std::uint16_t(text.size() + 1), 1));
    }
    return Node(key, {}, 0, 1, children);
}

// Upper-case hex of the low 16 bits with leading zeros, as table keys need it: 0x0409 gives
// "0409".
inline std::u16string Hex4(unsigned v)
{
    const char *digits = "0123456789ABCDEF";
    std::u16string s;
    for (int shift = 12; shift >= 0; shift -= 4)
        s.push_back(char16_t(digits[(v >> shift) & 0xF]));
    return s;
}

inline TBytes VersionBlock(const TBlockLayout &layout)
{
    // 13 fields make 52 bytes. The version pair appears twice, as file version and then as product
    // version.
    TBytes fixed;
    for (std::uint32_t v : {0xFEEF04BDu, 0x00010000u, layout.FileVersionMS, layout.FileVersionLS, layout.FileVersionMS,
                            layout.FileVersionLS, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
        Put32(fixed, v);
    std::vector<TBytes> tables{StringTable(Hex4(layout.Language) + Hex4(layout.CodePage), layout.Strings)};
    for (const auto &[key, strings] : layout.MoreTables)
        tables.push_back(StringTable(key, strings));
    std::vector<TBytes> top{Node(u"StringFileInfo", {}, 0, 1, tables)};
    if (layout.WithTranslation) {
        TBytes t;
        // Language before code page, so the defaults give 09 04 B0 04; the value length is 4
        // because binary values (type 0) count bytes.
        Put16(t, layout.Language);
        Put16(t, layout.CodePage);
        top.push_back(Node(u"VarFileInfo", {}, 0, 1, {Node(u"Translation", t, 4, 0)}));
    }
    return Node(u"VS_VERSION_INFO", fixed, std::uint16_t(fixed.size()), 0, top);
}

// Offsets of the fields the malformed-input tests change.
struct TPeLayout {
    static constexpr std::size_t Lfanew = 0x3C;
    static constexpr std::size_t Pe = 0x40;
    static constexpr std::size_t SectionCount = Pe + 6;
    static constexpr std::size_t OptionalSize = Pe + 20;
    static constexpr std::size_t Optional = Pe + 24;
    static constexpr std::size_t DirCount = Optional + 92;
    static constexpr std::size_t ResourceDir = Optional + 96 + 2 * 8;  // RVA, then size
    // 0xE0 must equal the optional header size that PeImage writes, as readers find the section
    // table through that field.
    static constexpr std::size_t SectionTable = Optional + 0xE0;
    static constexpr std::size_t Raw = 0x200;           // .rsrc raw data
    static constexpr std::uint32_t Rva = 0x1000;        // .rsrc RVA
    static constexpr std::size_t TypeEntry = Raw + 16;  // id, offset
    // Each directory is a 16-byte header and one 8-byte entry, hence the steps of 0x18; the
    // 16-byte data entry at 0x48 then puts the block at 0x58.
    static constexpr std::size_t NameDir = Raw + 0x18;
    static constexpr std::size_t LangDir = Raw + 0x30;
    static constexpr std::size_t DataEntry = Raw + 0x48;  // RVA, size, cp, 0
    static constexpr std::size_t Block = Raw + 0x58;
};

// A PE32 file with one section ".rsrc" holding type 16 -> id 1 -> language 0x0409 ->
// the block.
inline TBytes PeImage(const TBytes &block)
{
    using L = TPeLayout;
    const std::size_t rsrcSize = 0x58 + block.size();
    // Rounds up to a multiple of 0x200: 700 bytes become 1024.
    const std::size_t rawSize = (rsrcSize + 0x1FF) & ~std::size_t(0x1FF);
    // Everything starts as zero, so only fields with other values are set below.
    TBytes f(L::Raw + rawSize, 0);
    f[0] = 'M', f[1] = 'Z';
    Set32(f, L::Lfanew, L::Pe);
    Set32(f, L::Pe, 0x00004550);
    Set16(f, L::Pe + 4, 0x14C);  // i386
    Set16(f, L::SectionCount, 1);
    // 0xE0 is 96 bytes of fixed fields plus 16 directory slots of 8 bytes.
    Set16(f, L::OptionalSize, 0xE0);
    Set16(f, L::Optional, 0x10B);
    Set32(f, L::DirCount, 16);
    Set32(f, L::ResourceDir, L::Rva);
    Set32(f, L::ResourceDir + 4, std::uint32_t(rsrcSize));
    const char name[8] = ".rsrc";
    for (int i = 0; i < 8; ++i)
        f[L::SectionTable + i] = std::uint8_t(name[i]);
    Set32(f, L::SectionTable + 8, std::uint32_t(rsrcSize));
    Set32(f, L::SectionTable + 12, L::Rva);
    Set32(f, L::SectionTable + 16, std::uint32_t(rawSize));
    Set32(f, L::SectionTable + 20, L::Raw);
    // type directory: one id entry, RT_VERSION, pointing at a subdirectory
    Set16(f, L::Raw + 14, 1);
    Set32(f, L::TypeEntry, 16);
    // The top bit says that the offset leads to a subdirectory; offsets here count from the start
    // of .rsrc.
    Set32(f, L::TypeEntry + 4, 0x80000000u | 0x18);
    Set16(f, L::NameDir + 14, 1);
    Set32(f, L::NameDir + 16, 1);
    Set32(f, L::NameDir + 20, 0x80000000u | 0x30);
    Set16(f, L::LangDir + 14, 1);
    Set32(f, L::LangDir + 16, 0x0409);
    Set32(f, L::LangDir + 20, 0x48);
    // Unlike the offsets in the tree, this is an RVA: 0x1058 in memory is 0x258 in the file.
    Set32(f, L::DataEntry, L::Rva + 0x58);
    Set32(f, L::DataEntry + 4, std::uint32_t(block.size()));
    std::copy(block.begin(), block.end(), f.begin() + L::Block);
    return f;
}

}  // namespace versiontest
