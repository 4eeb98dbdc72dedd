#pragma once
// Little-endian access to byte buffers: a bounds-checked reader over a span and an
// appending writer. Internal to the codec.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lnk {

// Thrown by TByteReader; the codec turns it into TReadResult::Error.
struct TParseError {
    std::string Message;
};

// "0x1F" style hex for messages.
std::string Hex(std::uint64_t value);

// A view of one structure of the file. Offsets are relative to the structure; messages
// give absolute file offsets (Base + offset) and start with the structure's name.
class TByteReader {
public:
    TByteReader(std::span<const std::uint8_t> data, std::size_t base, std::string_view what);

    std::size_t Size() const { return FData.size(); }
    std::size_t Base() const { return FBase; }
    std::span<const std::uint8_t> Data() const { return FData; }

    // Each throws TParseError naming `field` when the value does not lie inside.
    std::uint8_t U8(std::size_t offset, std::string_view field) const;
    std::uint16_t U16(std::size_t offset, std::string_view field) const;
    std::uint32_t U32(std::size_t offset, std::string_view field) const;
    std::uint64_t U64(std::size_t offset, std::string_view field) const;
    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t count, std::string_view field) const;
    // A sub-structure of `count` bytes at `offset`, named `what`.
    TByteReader Sub(std::size_t offset, std::size_t count, std::string_view field, std::string_view what) const;
    // The bytes from `offset` up to (not including) the first NUL byte, or the first
    // NUL UTF-16 unit for Wide; throws when there is none inside the structure.
    std::span<const std::uint8_t> ZeroTerminated(std::size_t offset, std::string_view field) const;
    std::u16string ZeroTerminatedWide(std::size_t offset, std::string_view field) const;

    [[noreturn]] void Fail(const std::string &message, std::size_t offset) const;

private:
    void Need(std::size_t offset, std::size_t count, std::string_view field) const;

    std::span<const std::uint8_t> FData;
    std::size_t FBase;
    std::string FWhat;
};

// Loads without checks, for callers that checked the span's size.
inline std::uint16_t LoadU16(const std::uint8_t *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t LoadU32(const std::uint8_t *p);

// UTF-16 from little-endian bytes (an odd last byte is ignored), and back.
std::u16string DecodeUtf16(std::span<const std::uint8_t> bytes);
// UTF-16 up to the first NUL unit of a fixed buffer (the whole buffer without one).
std::u16string DecodeUtf16UntilNul(std::span<const std::uint8_t> bytes);

class TByteWriter {
public:
    std::vector<std::uint8_t> &Bytes() { return FOut; }
    std::size_t Size() const { return FOut.size(); }
    void U8(std::uint8_t v) { FOut.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void Append(std::span<const std::uint8_t> bytes) { FOut.insert(FOut.end(), bytes.begin(), bytes.end()); }
    void Utf16(std::u16string_view text);  // no terminator
    void Zeros(std::size_t count) { FOut.insert(FOut.end(), count, 0); }
    // Overwrites a 32-bit value written earlier.
    void PatchU32(std::size_t at, std::uint32_t v);

private:
    std::vector<std::uint8_t> FOut;
};

} // namespace lnk
