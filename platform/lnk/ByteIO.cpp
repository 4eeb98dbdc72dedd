/*
 * Reads little-endian values from a byte span and appends them to a vector, with the same result
 * on a host of either byte order. The reader's fixed-size and range reads go through Need before
 * they touch a byte, and a range that does not fit ends in Fail, which throws TParseError. Sub
 * adds its offset to the base, so a nested reader still reports positions in the whole file. The
 * free Load functions do no checks and rely on the caller having made them.
 */
#include "platform/lnk/ByteIO.h"

#include <cstdio>

namespace lnk {

std::string Hex(std::uint64_t value)
{
    // The longest result, "0x" with 16 digits and the terminator, takes 19 characters.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(value));
    return buf;
}

TByteReader::TByteReader(std::span<const std::uint8_t> data, std::size_t base, std::string_view what)
    : FData(data), FBase(base), FWhat(what)
{
}

void TByteReader::Fail(const std::string &message, std::size_t offset) const
{
    throw TParseError{FWhat + ": " + message + " at offset " + Hex(FBase + offset)};
}

void TByteReader::Need(std::size_t offset, std::size_t count, std::string_view field) const
{
    // The count is compared with what is left after the offset, because offset + count could wrap
    // around and seem to fit. With size 10, offset 8 and count 4, only 2 bytes are left and the
    // check fails. The first test keeps the subtraction from going below zero.
    if (offset > FData.size() || count > FData.size() - offset)
        Fail(std::string(field) + " needs " + Hex(count) + " bytes, only "
                 + Hex(offset > FData.size() ? 0 : FData.size() - offset) + " left in the structure (size "
                 + Hex(FData.size()) + ")",
             offset);
}

std::uint8_t TByteReader::U8(std::size_t offset, std::string_view field) const
{
    Need(offset, 1, field);
    return FData[offset];
}

std::uint16_t TByteReader::U16(std::size_t offset, std::string_view field) const
{
    Need(offset, 2, field);
    return LoadU16(FData.data() + offset);
}

std::uint32_t TByteReader::U32(std::size_t offset, std::string_view field) const
{
    Need(offset, 4, field);
    return LoadU32(FData.data() + offset);
}

std::uint64_t TByteReader::U64(std::size_t offset, std::string_view field) const
{
    Need(offset, 8, field);
    // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    return LoadU32(FData.data() + offset) | (std::uint64_t(LoadU32(FData.data() + offset + 4)) << 32);
}

std::span<const std::uint8_t> TByteReader::Bytes(std::size_t offset, std::size_t count,
                                                 std::string_view field) const
{
    Need(offset, count, field);
    return FData.subspan(offset, count);
}

TByteReader TByteReader::Sub(std::size_t offset, std::size_t count, std::string_view field,
                             std::string_view what) const
{
    return TByteReader(Bytes(offset, count, field), FBase + offset, what);
}

std::span<const std::uint8_t> TByteReader::ZeroTerminated(std::size_t offset, std::string_view field) const
{
    // An offset equal to the size fails too, as not even the NUL would fit. The message already
    // holds the bad offset, so Fail gets 0 and names the start of the structure.
    if (offset >= FData.size())
        Fail(std::string(field) + " offset " + Hex(offset) + " beyond the structure (size " + Hex(FData.size())
                 + ")",
             0);
    for (std::size_t i = offset; i < FData.size(); ++i) {
        if (FData[i] == 0)
            return FData.subspan(offset, i - offset);
    }
    Fail(std::string(field) + " has no terminating NUL within the structure (size " + Hex(FData.size()) + ")",
         offset);
}

std::u16string TByteReader::ZeroTerminatedWide(std::size_t offset, std::string_view field) const
{
    if (offset >= FData.size())
        Fail(std::string(field) + " offset " + Hex(offset) + " beyond the structure (size " + Hex(FData.size())
                 + ")",
             0);
    // Steps by whole units from `offset`, so two zero bytes from different units do not end the
    // text: 41 00 00 01 00 00 gives the units 0x0041 and 0x0100.
    for (std::size_t i = offset; i + 1 < FData.size(); i += 2) {
        if (FData[i] == 0 && FData[i + 1] == 0)
            return DecodeUtf16(FData.subspan(offset, i - offset));
    }
    Fail(std::string(field) + " has no terminating NUL within the structure (size " + Hex(FData.size()) + ")",
         offset);
}

std::uint32_t LoadU32(const std::uint8_t *p)
{
    // Each byte is widened to unsigned first; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

std::u16string DecodeUtf16(std::span<const std::uint8_t> bytes)
{
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(LoadU16(bytes.data() + 2 * i));
    return out;
}

std::u16string DecodeUtf16UntilNul(std::span<const std::uint8_t> bytes)
{
    std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        if (LoadU16(bytes.data() + 2 * i) == 0) {
            units = i;
            break;
        }
    }
    return DecodeUtf16(bytes.first(units * 2));
}

void TByteWriter::U16(std::uint16_t v)
{
    FOut.push_back(std::uint8_t(v));
    FOut.push_back(std::uint8_t(v >> 8));
}

void TByteWriter::U32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        FOut.push_back(std::uint8_t(v >> (8 * i)));
}

void TByteWriter::U64(std::uint64_t v)
{
    U32(std::uint32_t(v));
    U32(std::uint32_t(v >> 32));
}

void TByteWriter::Utf16(std::u16string_view text)
{
    FOut.reserve(FOut.size() + 2 * text.size());
    for (char16_t c : text)
        U16(std::uint16_t(c));
}

void TByteWriter::PatchU32(std::size_t at, std::uint32_t v)
{
    // Replaces bytes in place without growing the vector, so the four bytes from `at` on must
    // already have been written.
    for (int i = 0; i < 4; ++i)
        FOut[at + i] = std::uint8_t(v >> (8 * i));
}

} // namespace lnk
