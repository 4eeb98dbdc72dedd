#pragma once
// Where each structure of a .lnk file lies in its bytes, so that a structure can be
// kept byte for byte while others are rewritten, and read the way Windows reads it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lnk {

// A byte range [Offset, Offset + Size) of the file.
struct TRange {
    std::size_t Offset = 0;
    std::size_t Size = 0;
    std::size_t End() const { return Offset + Size; }
    bool operator==(const TRange &) const = default;
};

struct TBlockRange {
    std::uint32_t Signature = 0;
    TRange Bytes;  // the whole block, BlockSize and BlockSignature included
};

struct TLayout {
    TRange Header;                 // always 0x4C bytes at 0
    std::optional<TRange> IDList;  // IDListSize field included
    std::optional<TRange> LinkInfo;
    // Per StringData string in file order (Name, RelativePath, WorkingDir, Arguments,
    // IconLocation): its count field and characters, as the format reads them.
    std::array<std::optional<TRange>, 5> Strings;
    // The counts run past the end and the strings lie as Windows reads them: the
    // first three at most 260 characters each, the next right after the characters.
    bool StringsAtWindowsLimits = false;
    TRange StringData;                // all five, possibly empty
    std::vector<TBlockRange> Blocks;  // the ExtraData blocks the reader decoded
    std::optional<TRange> Terminal;   // the terminal block, when there is one
    TRange Rest;                      // after the terminal block, or the damaged tail
};

// The layout of a file that lnk::Read accepted (the same rules, tolerant of damage in
// ExtraData as Read is by default). nullopt, with the reason in `error` when given,
// for bytes Read would refuse.
std::optional<TLayout> LayoutOf(std::span<const std::uint8_t> data, std::string *error = nullptr);

}  // namespace lnk
