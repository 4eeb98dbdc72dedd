/*
 * Converts between Windows-1252 bytes and UTF-16, and offers a lossy encoding that works with any
 * ICodePage. Decoding looks each byte up in a table computed at compile time; encoding reverses it
 * by range tests and a short search. EncodeLossy tries the strict Encode on the whole text and
 * goes character by character only when that fails.
 */
#include "platform/bytes/CodePage.h"

#include <array>

namespace byteio {

namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> High1252 = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Every byte's character, so that decoding is one look-up per byte.
constexpr std::array<char16_t, 256> Decode1252 = [] {
    std::array<char16_t, 256> table = {};
    for (std::size_t b = 0; b < table.size(); ++b)
        table[b] = b >= 0x80 && b < 0xA0 ? High1252[b - 0x80] : char16_t(b);
    return table;
}();

class TWindows1252 final : public ICodePage {
public:
    std::u16string Decode(std::span<const std::uint8_t> bytes) const override
    {
        std::u16string out(bytes.size(), u'\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out[i] = Decode1252[bytes[i]];
        return out;
    }

    std::optional<std::vector<std::uint8_t>> Encode(std::u16string_view text) const override
    {
        std::vector<std::uint8_t> out;
        out.reserve(text.size());
        for (char16_t c : text) {
            auto b = EncodeOne(c);
            if (!b)
                return std::nullopt;
            out.push_back(*b);
        }
        return out;
    }

    static std::optional<std::uint8_t> EncodeOne(char16_t c)
    {
        // These characters equal their byte. U+0080 to U+009F must go through the search instead,
        // since most of those bytes stand for other characters.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            return std::uint8_t(c);
        // The position gives the byte: U+20AC at index 0 becomes 0x80. U+0081 is found at index 1,
        // but U+0080 is not in the table and has no byte.
        for (std::size_t i = 0; i < High1252.size(); ++i) {
            if (High1252[i] == c)
                return std::uint8_t(0x80 + i);
        }
        return std::nullopt;
    }
};

}  // namespace

const ICodePage &Windows1252()
{
    static const TWindows1252 instance;
    return instance;
}

std::vector<std::uint8_t> EncodeLossy(const ICodePage &codePage, std::u16string_view text)
{
    if (auto whole = codePage.Encode(text))
        return *whole;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A surrogate without its partner keeps length 1 and is tried alone.
        std::size_t len = 1;
        // A surrogate pair is one character and becomes one '?'.
        if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] < 0xE000)
            len = 2;
        // Only the failing character is replaced: in Windows-1252, "a", a surrogate pair and "b"
        // give the three bytes "a?b".
        auto one = codePage.Encode(text.substr(i, len));
        if (one)
            out.insert(out.end(), one->begin(), one->end());
        else
            out.push_back('?');
        // The loop's own increment covers the first unit, so this skips just the second half of a
        // pair.
        i += len - 1;
    }
    return out;
}

}  // namespace byteio
