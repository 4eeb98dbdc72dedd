#pragma once
// An appending little-endian writer, the counterpart of TByteReader.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace byteio {

class TByteWriter {
public:
    std::vector<std::uint8_t> &Bytes() { return FOut; }
    std::size_t Size() const { return FOut.size(); }
    void U8(std::uint8_t v) { FOut.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void Append(std::span<const std::uint8_t> bytes) { FOut.insert(FOut.end(), bytes.begin(), bytes.end()); }
    void Utf16(std::u16string_view text);  // little-endian, no terminator
    void Zeros(std::size_t count) { FOut.insert(FOut.end(), count, 0); }
    // Overwrite a value written earlier at `at`.
    void PatchU16(std::size_t at, std::uint16_t v);
    void PatchU32(std::size_t at, std::uint32_t v);
    // Hands the bytes over; the writer is empty afterwards.
    std::vector<std::uint8_t> Take() { return std::move(FOut); }

private:
    std::vector<std::uint8_t> FOut;
};

}  // namespace byteio
