/*
 * Converts GUIDs between the struct, the registry text and the 16-byte form, and holds the
 * process-wide count of live COM objects. Text lists the bytes of a field from the most
 * significant down, while the byte form stores the first three fields little-endian, so the two
 * paths assemble Data1 to Data3 differently. TComObject's constructor and destructor drive the
 * counter through CountObject.
 */
#include "Com.h"

#include <cstdio>

namespace {
std::atomic<long> GLiveObjects{0};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

long LiveComObjects()
{
    return GLiveObjects.load();
}

void com_detail::CountObject(int delta)
{
    GLiveObjects += delta;
}

std::string GUID::ToString() const
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(Data1),
                  Data2, Data3, Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
    return text;
}

std::optional<GUID> GUID::FromString(std::string_view text)
{
    // Braces are stripped only as a pair; a lone brace leaves 37 characters, which the next check
    // refuses.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return std::nullopt;
    std::uint8_t bytes[16];
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        // With the dashes skipped, the last digit pair starts at 34, so i + 1 stays inside the 36
        // characters and the 32 digits fill exactly 16 bytes.
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    // Text order is big-endian for every field.
    GUID g;
    g.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8)
              | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}

GUID GUID::FromBytes(const std::uint8_t *b)
{
    GUID g;
    // Bytes 78 56 34 12 give Data1 = 0x12345678.
    g.Data1 = b[0] | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    g.Data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
    g.Data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = b[8 + i];
    return g;
}

void GUID::ToBytes(std::uint8_t *b) const
{
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(Data1 >> (8 * i));
    b[4] = static_cast<std::uint8_t>(Data2);
    b[5] = static_cast<std::uint8_t>(Data2 >> 8);
    b[6] = static_cast<std::uint8_t>(Data3);
    b[7] = static_cast<std::uint8_t>(Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        b[8 + i] = Data4[i];
}
