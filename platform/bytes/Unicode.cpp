/*
 * Converts text between UTF-8, UTF-16 units and UTF-16 bytes, and finds the NUL that ends a UTF-16
 * text. The whole-text conversions step through their input one code point at a time, using the
 * length each decoding step returns, and put U+FFFD where a step finds nothing valid. The byte
 * conversions move units without checking surrogates, so unpaired ones survive there. Both NUL
 * searches share one helper that works on raw bytes.
 */
#include "platform/bytes/Unicode.h"

#include <bit>
#include <cstring>

namespace byteio {

namespace {

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}
bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::optional<TCodePoint> DecodeUtf8At(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return TCodePoint{lead, 1};
    // The lead byte gives the length and the top bits of the value; `least` is the smallest value
    // that needs this length.
    std::size_t length = 0;
    char32_t c = 0, least = 0;
    if ((lead & 0xE0) == 0xC0)
        length = 2, c = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, c = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, c = lead & 0x07, least = 0x10000;
    else
        return std::nullopt;
    // Checked before the loop, so a sequence cut off by the end of the text is not read past it.
    if (text.size() - at < length)
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
        c = (c << 6) | (next & 0x3F);
    }
    // The comparison with `least` refuses overlong forms: C0 80 yields 0, below the 0x80 that two
    // bytes must reach.
    if (c < least || c > 0x10FFFF || IsSurrogate(c))
        return std::nullopt;
    return TCodePoint{c, length};
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = DecodeUtf8At(text, i);
        if (!c)
            return false;
        i += c->Length;
    }
    return true;
}

std::size_t EncodeUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

TCodePoint NextCodePoint(std::u16string_view text, std::size_t at, bool *lone)
{
    const char16_t u = text[at];
    if (IsHighSurrogate(u) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
        if (lone)
            *lone = false;
        // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        return {char32_t(0x10000 + ((u - 0xD800) << 10) + (text[at + 1] - 0xDC00)), 2};
    }
    // Reached by ordinary units as well as unpaired surrogates, so the flag is written either way
    // and no stale value remains.
    if (lone)
        *lone = IsSurrogate(u);
    return {u, 1};
}

void AppendUtf16(std::u16string &out, char32_t c)
{
    if (c >= 0x10000) {
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += char16_t(c);
    }
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool lone = false;
        const TCodePoint c = NextCodePoint(text, i, &lone);
        // Replaced here because EncodeUtf8 would write a surrogate as three bytes, which strict
        // decoding refuses.
        AppendUtf8(out, lone ? char32_t(0xFFFD) : c.Value);
        i += c.Length;
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = DecodeUtf8At(text, i);
        AppendUtf16(out, c ? c->Value : char32_t(0xFFFD));
        // After a fault only one byte is skipped, so a valid character right behind it is kept: E2
        // 82 41 becomes two U+FFFD and "A".
        i += c ? c->Length : 1;
    }
    return out;
}

std::u16string DecodeUtf16(std::span<const std::uint8_t> bytes, TByteOrder order)
{
    std::u16string out(bytes.size() / 2, u'\0');
    const bool big = order == TByteOrder::BigEndian;
    // Where the machine's own order is the text's, the units are the bytes as they are.
    if (big == (std::endian::native == std::endian::big)) {
        // An empty span may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!out.empty())
            std::memcpy(out.data(), bytes.data(), 2 * out.size());
        return out;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
        out[i] = big ? char16_t((a << 8) | b) : char16_t(a | (b << 8));
    }
    return out;
}

namespace {

// The first of `units` two-byte units at `p` whose bytes are both 0; `units` when
// there is none. Either byte order, since both bytes are 0.
std::size_t NulUnitIndex(const std::uint8_t *p, std::size_t units)
{
    // Four units per 64-bit word: the word holds a zero unit exactly when this test is
    // non-zero; the unit itself is then found one by one.
    constexpr std::uint64_t LowBits = 0x0001000100010001ull, HighBits = 0x8000800080008000ull;
    std::size_t i = 0;
    for (; i + 4 <= units; i += 4) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, because `p` need not be aligned for a
        // 64-bit load.
        std::memcpy(&word, p + 2 * i, sizeof word);
        // Subtracting 1 turns a zero unit into 0xFFFF and so sets its top bit; `~word` drops units
        // whose top bit was set before, such as 0x8001. A borrow can mark a neighbour of a zero
        // unit as well, so the word is only known to contain one.
        if ((word - LowBits) & ~word & HighBits)
            break;
    }
    // Searches the word that stopped the loop above, or the last units, up to three, that filled
    // no word.
    for (; i < units; ++i) {
        if ((p[2 * i] | p[2 * i + 1]) == 0)
            return i;
    }
    return units;
}

}  // namespace

std::u16string DecodeUtf16UntilNul(std::span<const std::uint8_t> bytes)
{
    // The index counts units, hence the doubling; without a NUL this takes every whole unit and
    // leaves out an odd last byte.
    return DecodeUtf16(bytes.first(2 * NulUnitIndex(bytes.data(), bytes.size() / 2)));
}

std::size_t FindNulUnit(std::u16string_view text)
{
    const std::size_t at = NulUnitIndex(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
    return at == text.size() ? std::u16string_view::npos : at;
}

std::vector<std::uint8_t> EncodeUtf16(std::u16string_view text, TByteOrder order)
{
    const bool big = order == TByteOrder::BigEndian;
    std::vector<std::uint8_t> out;
    out.reserve(2 * text.size());
    for (char16_t c : text) {
        // The narrowing cast keeps the low eight bits, so `c` alone stands for the low byte:
        // U+20AC gives AC 20, or 20 AC in big-endian order.
        out.push_back(std::uint8_t(big ? c >> 8 : c));
        out.push_back(std::uint8_t(big ? c : c >> 8));
    }
    return out;
}

}  // namespace byteio
