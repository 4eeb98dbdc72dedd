/*
 * Appends integers and UTF-16 text to a growing byte vector, low byte first on any machine because
 * the bytes are made by shifts. The patch methods overwrite bytes already appended, so a field can
 * be reserved first and filled in later.
 */
#include "platform/bytes/ByteWriter.h"

namespace byteio {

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

// Does not grow the buffer: both bytes from `at` on must have been written already.
void TByteWriter::PatchU16(std::size_t at, std::uint16_t v)
{
    FOut[at] = std::uint8_t(v);
    FOut[at + 1] = std::uint8_t(v >> 8);
}

void TByteWriter::PatchU32(std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        FOut[at + i] = std::uint8_t(v >> (8 * i));
}

}  // namespace byteio
