/*
 * Builds the error reports of the byte reader and implements its reads of byte runs,
 * sub-structures and NUL-terminated strings. A read tests its range against the span first; a
 * failure is described through Error, which adds the structure's name and the absolute offset, and
 * is then either returned in a TRead or thrown as EReadError. The spans handed out are views into
 * the input and last only as long as its bytes do, while the wide string is a decoded copy.
 */
#include "platform/bytes/ByteReader.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes/Unicode.h"

namespace byteio {

std::string Hex(std::uint64_t value)
{
    // The longest result, "0x" with 16 digits and the terminator, takes 19 bytes.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(value));
    return buf;
}

TReadError TByteReader::Error(const std::string &message, std::uint64_t offset) const
{
    return {std::string(FWhat) + ": " + message + " at offset " + Hex(FBase + offset), FBase + offset};
}

void TByteReader::Fail(const std::string &message, std::uint64_t offset) const
{
    throw EReadError(Error(message, offset));
}

TReadError TByteReader::Missing(std::uint64_t offset, std::uint64_t count, std::string_view field) const
{
    // An offset past the end counts as 0 bytes left, since the unsigned subtraction would wrap.
    // With size 0x12, four bytes wanted at 0x10 report "only 0x2 left".
    return Error(std::string(field) + " needs " + Hex(count) + " bytes, only "
                     + Hex(offset > FData.size() ? 0 : FData.size() - offset) + " left in the structure (size "
                     + Hex(FData.size()) + ")",
                 offset);
}

void TByteReader::ThrowMissingBytes(std::uint64_t offset, std::uint64_t count, std::string_view field) const
{
    throw EReadError(Missing(offset, count, field));
}

TRead<std::span<const std::uint8_t>> TByteReader::TryBytes(std::uint64_t offset, std::uint64_t count,
                                                           std::string_view field) const
{
    if (!Has(offset, count))
        return Missing(offset, count, field);
    return FData.subspan(std::size_t(offset), std::size_t(count));
}

std::span<const std::uint8_t> TByteReader::Bytes(std::uint64_t offset, std::uint64_t count,
                                                 std::string_view field) const
{
    if (!Has(offset, count))
        ThrowMissingBytes(offset, count, field);
    // Has has bounded both numbers by the span's size, so narrowing them to size_t loses nothing.
    return FData.subspan(std::size_t(offset), std::size_t(count));
}

TByteReader TByteReader::Sub(std::uint64_t offset, std::uint64_t count, std::string_view field,
                             std::string_view what) const
{
    // Adding the base keeps nested errors absolute: a part at 0x20 of a structure based at 0x100
    // gets base 0x120.
    return TByteReader(Bytes(offset, count, field), FBase + offset, what);
}

std::span<const std::uint8_t> TByteReader::ZeroTerminated(std::uint64_t offset, std::string_view field) const
{
    // An offset equal to the size fails too, as no byte is left to hold a NUL. The error is placed
    // at the structure's start, and the bad offset stands in the message.
    if (offset >= FData.size())
        Fail(std::string(field) + " offset " + Hex(offset) + " beyond the structure (size " + Hex(FData.size()) + ")",
             0);
    const std::size_t start = std::size_t(offset);
    if (const void *nul = std::memchr(FData.data() + start, 0, FData.size() - start))
        return FData.subspan(start, std::size_t(static_cast<const std::uint8_t *>(nul) - FData.data()) - start);
    Fail(std::string(field) + " has no terminating NUL within the structure (size " + Hex(FData.size()) + ")", offset);
}

std::u16string TByteReader::ZeroTerminatedWide(std::uint64_t offset, std::string_view field) const
{
    if (offset >= FData.size())
        Fail(std::string(field) + " offset " + Hex(offset) + " beyond the structure (size " + Hex(FData.size()) + ")",
             0);
    // Units are counted from the offset, so two zero bytes straddling units do not end the text:
    // 41 00 00 42 00 00 stops at index 4, not 1. An odd last byte is not examined.
    for (std::size_t i = std::size_t(offset); i + 1 < FData.size(); i += 2) {
        if (FData[i] == 0 && FData[i + 1] == 0)
            return DecodeUtf16(FData.subspan(std::size_t(offset), i - std::size_t(offset)));
    }
    Fail(std::string(field) + " has no terminating NUL within the structure (size " + Hex(FData.size()) + ")", offset);
}

}  // namespace byteio
