// Arbitrary bytes as a Linux file name: its Windows form is written eight ASCII bytes at a
// time where it can be, so it must say the same as decoding one byte at a time, and lead
// back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/kernel/PathCodec.h"

namespace {

// Whether the name holds the UTF-8 of a private-use escape itself (U+F022..U+F0FF: EF 80 A2
// to EF 83 BF); such names do not survive the round trip.
bool HoldsEscapes(std::string_view bytes)
{
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        const auto b1 = std::uint8_t(bytes[i + 1]), b2 = std::uint8_t(bytes[i + 2]);
        if (std::uint8_t(bytes[i]) == 0xEF && b1 >= 0x80 && b1 <= 0x83 && b2 >= 0x80 && b2 <= 0xBF
            && !(b1 == 0x80 && b2 < 0xA2))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (bytes.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return 0;  // no file name holds them
    for (const bool windowsForm : {false, true}) {
        const QString whole = kernel::detail::DecodeName(bytes, windowsForm);
        // Byte by byte where a byte stands alone (ASCII), whole sequences otherwise: the
        // same text, since the fast path only ever copies or escapes ASCII.
        QString pieces;
        std::size_t from = 0;
        for (std::size_t i = 0; i <= size; ++i) {
            if (i < size && data[i] >= 0x80)
                continue;
            pieces += kernel::detail::DecodeName(bytes.substr(from, i - from), windowsForm);
            if (i < size)
                pieces += kernel::detail::DecodeName(bytes.substr(i, 1), windowsForm);
            from = i + 1;
        }
        if (whole != pieces)
            std::abort();
        const QByteArray back = kernel::detail::EncodeName(whole, windowsForm);
        if (!HoldsEscapes(bytes) && std::string_view(back.constData(), std::size_t(back.size())) != bytes)
            std::abort();
    }
    return 0;
}
