#pragma once
// UTF-8 and UTF-16 by code point: strict decoding (no overlong forms, no surrogates,
// nothing above U+10FFFF), encoding, and UTF-16 from and to bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace byteio {

// One code point and how many units (bytes of UTF-8, units of UTF-16) it took.
struct TCodePoint {
    char32_t Value = 0;
    std::size_t Length = 0;
};

// The code point whose UTF-8 starts at `at`; nullopt for a byte that does not start
// a valid, complete sequence there.
std::optional<TCodePoint> DecodeUtf8At(std::string_view text, std::size_t at);
bool IsValidUtf8(std::string_view text);

// The UTF-8 of one code point into `out` (4 bytes room); returns the byte count.
// A lone surrogate is written in the 3-byte form, so distinct texts stay distinct.
std::size_t EncodeUtf8(char32_t c, char *out);
// For std::string and QByteArray alike.
template<typename TBytes>
void AppendUtf8(TBytes &out, char32_t c)
{
    char buf[4];
    out.append(buf, EncodeUtf8(c, buf));
}

// The code point at `at` of UTF-16; a surrogate without its partner comes back as
// itself with `lone` set. Length is 2 for a pair, else 1. `at` must be inside.
TCodePoint NextCodePoint(std::u16string_view text, std::size_t at, bool *lone = nullptr);
void AppendUtf16(std::u16string &out, char32_t c);

// Whole texts; what cannot be converted (an invalid byte, a lone surrogate) becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

enum class TByteOrder { LittleEndian, BigEndian };
// UTF-16 from bytes; an odd last byte is ignored.
std::u16string DecodeUtf16(std::span<const std::uint8_t> bytes, TByteOrder order = TByteOrder::LittleEndian);
// Little-endian UTF-16 up to the first NUL unit (the whole span without one).
std::u16string DecodeUtf16UntilNul(std::span<const std::uint8_t> bytes);
// The index of the first NUL unit of `text`; std::u16string_view::npos without one.
std::size_t FindNulUnit(std::u16string_view text);
std::vector<std::uint8_t> EncodeUtf16(std::u16string_view text, TByteOrder order = TByteOrder::LittleEndian);

}  // namespace byteio
