/*
 * Supplies the link codec tests with what they need around the codec: reading and writing whole
 * files, copying input into a buffer of its own, and changing or reading 32-bit fields at given
 * offsets. Texts and times are turned into readable UTF-8 strings. File errors are thrown as
 * exceptions, while offsets are taken as given.
 */
#include "tests/platform/lnk/LnkTestUtil.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate counts only with a low one right after it, which the ++i then consumes:
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9.
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::vector<std::uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    // An empty file gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string &path, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

TExactBuffer::TExactBuffer(std::span<const std::uint8_t> bytes)
    : FData(new std::uint8_t[bytes.size() ? bytes.size() : 1]), FSize(bytes.size())
{
    // An empty span may hold a null pointer, which memcpy must not get even for 0 bytes.
    if (!bytes.empty())
        std::memcpy(FData.get(), bytes.data(), bytes.size());
}

std::string FileTimeText(std::uint64_t fileTime)
{
    if (fileTime == 0)
        return "Not set (0)";
    static const char *const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Seven digits of 100 ns; the format adds "00" to show nanoseconds, so 1010000 prints as
    // .101000000.
    const std::uint64_t ticks = fileTime % 10000000;  // 100 ns
    std::uint64_t seconds = fileTime / 10000000;
    const unsigned sec = seconds % 60, min = seconds / 60 % 60, hour = seconds / 3600 % 24;
    // Days since 1601-01-01 to a civil date (proleptic Gregorian).
    std::int64_t days = std::int64_t(seconds / 86400) - 134774;  // now since 1970-01-01
    // Moves day 0 to March 1 of year 0, so that a leap day falls at the end of its year.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    // Day within the 400-year era of 146,097 days. For Sep 12, 2008 the shifted count is 733602:
    // era 5, day 3117, year 8 of the era, day 195 from March 1, month index 6, which gives day 12
    // and month 9.
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they need one more.
    const std::int64_t year = std::int64_t(yoe) + era * 400 + (month <= 2);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %02u, %04lld %02u:%02u:%02u.%07llu00 UTC", Months[month - 1], day,
                  static_cast<long long>(year), hour, min, sec, static_cast<unsigned long long>(ticks));
    return buf;
}

std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at)
{
    // The casts come before the shifts, as a byte promoted to int could overflow when shifted by
    // 24.
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16)
           | (std::uint32_t(b[at + 3]) << 24);
}

// Overwrites at a position and never grows the buffer, unlike the function of the same name in
// versiontest, which appends.
void Put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

void Put16(std::vector<std::uint8_t> &b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
