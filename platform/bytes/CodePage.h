#pragma once
// Code pages for 8-bit ("ANSI") text: decoding to UTF-16 and back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace byteio {

class ICodePage {
public:
    virtual ~ICodePage() = default;
    // Decodes bytes (no terminator) to UTF-16; never fails, unmapped bytes become U+FFFD.
    virtual std::u16string Decode(std::span<const std::uint8_t> bytes) const = 0;
    // Encodes UTF-16 text; nullopt when some character has no byte in this code page.
    virtual std::optional<std::vector<std::uint8_t>> Encode(std::u16string_view text) const = 0;
};

// Windows-1252, the default. Its five unassigned bytes map to U+0081 etc., as Windows
// does, so every byte string decodes and encodes back to itself.
const ICodePage &Windows1252();

// Encodes `text`, putting '?' for each character the code page lacks (never fails).
std::vector<std::uint8_t> EncodeLossy(const ICodePage &codePage, std::u16string_view text);

}  // namespace byteio
