// The byte reader and writer, the Windows-1252 code page and the UTF helpers that
// every layer above shares.
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/CodePage.h"
#include "platform/bytes/Unicode.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace byteio;

namespace {

// The reader is always given exactly these bytes (a vector of that size), so that an
// over-read shows under AddressSanitizer.
const std::vector<std::uint8_t> Six = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

TEST(ByteReader, ChecksEveryReadAgainstTheEnd)
{
    const TByteReader r(Six, 0x100, "Block");
    struct TCase {
        std::uint64_t Offset;
        int Width;                           // 1, 2, 4 or 8 bytes
        std::optional<std::uint64_t> Value;  // nullopt: must fail
    };
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    const TCase cases[] = {
        {0, 1, 0x01},
        {5, 1, 0x06},          // the last byte
        {6, 1, std::nullopt},  // one past the end
        {0, 2, 0x0201},        // little-endian
        {4, 2, 0x0605},
        {5, 2, std::nullopt},  // half inside
        {2, 4, 0x06050403},
        {3, 4, std::nullopt},
        {0, 8, std::nullopt},     // longer than the whole structure
        {huge, 1, std::nullopt},  // offsets never wrap around
        {huge - 1, 2, std::nullopt},
        {huge - 3, 4, std::nullopt},
    };
    for (const TCase &c : cases) {
        std::optional<std::uint64_t> got;
        std::string error;
        auto take = [&](const auto &read) {
            if (read)
                got = *read;
            else
                error = read.Error().Message;
        };
        switch (c.Width) {
        case 1:
            take(r.TryU8(c.Offset, "F"));
            break;
        case 2:
            take(r.TryU16(c.Offset, "F"));
            break;
        case 4:
            take(r.TryU32(c.Offset, "F"));
            break;
        default:
            take(r.TryU64(c.Offset, "F"));
            break;
        }
        EXPECT_EQ(got, c.Value) << "offset " << c.Offset << " width " << c.Width;
        if (!c.Value) {
            EXPECT_EQ(error.rfind("Block: F needs ", 0), 0u) << error;
        }
    }
    const std::vector<std::uint8_t> eight = {1, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(*TByteReader(eight).TryU64(0), 0x8000000000000001ull);
}

TEST(ByteReader, ErrorsNameStructureFieldAndAbsoluteOffset)
{
    const TByteReader file(Six, 0, "Header");
    const TByteReader block = file.Sub(2, 4, "Size", "Block");
    const auto read = block.TryU32(2, "Flags");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.Error().Message,
              "Block: Flags needs 0x4 bytes, only 0x2 left in the structure (size 0x4) at offset 0x4");
    EXPECT_EQ(read.Error().Offset, 4u);
    EXPECT_EQ(read.ValueOr(7), 7u);

    // The throwing form throws the same error.
    try {
        block.U32(2, "Flags");
        FAIL() << "no exception";
    } catch (const EReadError &e) {
        EXPECT_EQ(e.Error().Message, read.Error().Message);
        EXPECT_STREQ(e.what(), read.Error().Message.c_str());
    }
    EXPECT_THROW(file.Sub(4, 3, "Size", "Block"), EReadError);
    EXPECT_THROW(file.Bytes(7, 0, "Tail"), EReadError);
    EXPECT_EQ(file.Bytes(6, 0, "Tail").size(), 0u);  // an empty run at the very end is inside
}

TEST(ByteReader, ZeroTerminatedStringsStopInsideTheStructure)
{
    const std::vector<std::uint8_t> data = {'a', 'b', 0, 'c', 'x', 0, 0, 0, 'd'};
    const TByteReader r(data, 0, "S");
    EXPECT_EQ(r.ZeroTerminated(0, "Name").size(), 2u);
    EXPECT_EQ(r.ZeroTerminated(3, "Name").size(), 2u);  // counted from the offset, not the start
    EXPECT_EQ(r.ZeroTerminated(5, "Name").size(), 0u);
    EXPECT_EQ(r.ZeroTerminatedWide(3, "Name"), u"\u7863");      // 'c' 'x' as one little-endian unit
    EXPECT_THROW(r.ZeroTerminated(8, "Name"), EReadError);      // no NUL before the end
    EXPECT_THROW(r.ZeroTerminatedWide(7, "Name"), EReadError);  // a lone byte is no unit
    EXPECT_THROW(r.ZeroTerminated(9, "Name"), EReadError);      // beyond the structure
}

TEST(ByteWriter, WritesWhatTheReaderReadsBack)
{
    TByteWriter w;
    w.U8(0xAB);
    w.U16(0);
    w.U32(0x11223344);
    w.U64(0x8877665544332211ull);
    w.Utf16(u"\u00E4\U0001F600");
    w.Zeros(2);
    w.PatchU16(1, 0xBEEF);
    w.PatchU32(3, 0xCAFEF00D);
    const std::vector<std::uint8_t> bytes = w.Take();
    ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 8 + 6 + 2);
    const TByteReader r(bytes);
    EXPECT_EQ(r.U8(0, "a"), 0xAB);
    EXPECT_EQ(r.U16(1, "b"), 0xBEEF);
    EXPECT_EQ(r.U32(3, "c"), 0xCAFEF00Du);
    EXPECT_EQ(r.U64(7, "d"), 0x8877665544332211ull);
    EXPECT_EQ(r.ZeroTerminatedWide(15, "e"), u"\u00E4\U0001F600");
    EXPECT_EQ(w.Size(), 0u);
}

TEST(Windows1252, EveryByteDecodesAndEncodesBackToItself)
{
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = std::uint8_t(i);
    const std::u16string text = Windows1252().Decode(all);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(text[0x80], u'\u20AC');  // euro sign
    EXPECT_EQ(text[0x81], u'\u0081');  // unassigned: the C1 control of the same value
    EXPECT_EQ(text[0x9F], u'\u0178');
    EXPECT_EQ(text[0xE4], u'\u00E4');  // Latin-1 above 0x9F
    EXPECT_EQ(Windows1252().Encode(text), all);
}

TEST(Windows1252, CharactersItLacksFailOrBecomeQuestionMarks)
{
    EXPECT_FALSE(Windows1252().Encode(u"a\u0100"));
    EXPECT_FALSE(Windows1252().Encode(u"\u0080"));  // the C1 control 0x80 is the euro's byte
    const std::vector<std::uint8_t> expected = {'a', '?', 0x80, '?', 'b'};
    // A surrogate pair is one character and becomes one '?'.
    EXPECT_EQ(EncodeLossy(Windows1252(), u"a\u0100\u20AC\U0001F600b"), expected);
}

TEST(Unicode, StrictUtf8Decoding)
{
    struct TCase {
        std::string Bytes;
        std::optional<char32_t> Value;  // nullopt: not valid UTF-8 at 0
    };
    const TCase cases[] = {
        {"A", U'A'},
        {"\xC3\xA4", U'\u00E4'},
        {"\xE2\x82\xAC", U'\u20AC'},
        {"\xF0\x9F\x98\x80", U'\U0001F600'},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF'},
        {"\xC0\x80", std::nullopt},              // overlong NUL
        {"\xE0\x80\xAF", std::nullopt},          // overlong '/'
        {"\xED\xA0\x80", std::nullopt},          // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},      // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", std::nullopt},  // five-byte form
        {"\xE2\x82", std::nullopt},              // cut off
        {"\x80", std::nullopt},                  // a continuation byte first
        {"\xC3\x28", std::nullopt},              // continuation missing
    };
    for (const TCase &c : cases) {
        const auto got = DecodeUtf8At(c.Bytes, 0);
        EXPECT_EQ(got ? std::optional(got->Value) : std::nullopt, c.Value) << c.Bytes;
        if (got) {
            EXPECT_EQ(got->Length, c.Bytes.size()) << c.Bytes;
        }
        EXPECT_EQ(IsValidUtf8(c.Bytes), c.Value.has_value()) << c.Bytes;
    }
    EXPECT_FALSE(DecodeUtf8At("A", 1));
}

TEST(Unicode, EncodingRoundTripsAtEveryLengthBoundary)
{
    for (char32_t c : {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
        char buf[4];
        const std::size_t n = EncodeUtf8(c, buf);
        const auto back = DecodeUtf8At(std::string_view(buf, n), 0);
        ASSERT_TRUE(back) << unsigned(c);
        EXPECT_EQ(back->Value, c);
        EXPECT_EQ(back->Length, n);
        std::u16string utf16;
        AppendUtf16(utf16, c);
        EXPECT_EQ(NextCodePoint(utf16, 0).Value, c);
        EXPECT_EQ(Utf8ToUtf16(std::string(buf, n)), utf16);
    }
}

TEST(Unicode, WholeTextsReplaceWhatCannotBeConverted)
{
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");  // lone surrogate
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b\xE2\x82"),
              u"a\uFFFDb\uFFFD\uFFFD");  // each bad byte
    bool lone = false;
    EXPECT_EQ(NextCodePoint(u"\xDC00x", 0, &lone).Length, 1u);
    EXPECT_TRUE(lone);
    // The 3-byte form of a lone surrogate keeps distinct names distinct.
    std::string raw;
    AppendUtf8(raw, 0xD800);
    EXPECT_EQ(raw, "\xED\xA0\x80");
}

TEST(Unicode, Utf16FromAndToBytes)
{
    const std::vector<std::uint8_t> le = {'a', 0, 0xAC, 0x20, 0, 0, 'b', 0, 'z'};
    EXPECT_EQ(DecodeUtf16(le), std::u16string(u"a\u20AC\0b", 4));  // the odd last byte is ignored
    EXPECT_EQ(DecodeUtf16UntilNul(le), u"a\u20AC");
    EXPECT_EQ(DecodeUtf16UntilNul(std::span(le).first(4)), u"a\u20AC");  // no NUL: all of it
    const std::vector<std::uint8_t> be = {0, 'a', 0x20, 0xAC};
    EXPECT_EQ(DecodeUtf16(be, TByteOrder::BigEndian), u"a\u20AC");
    EXPECT_EQ(EncodeUtf16(u"a\u20AC", TByteOrder::BigEndian), be);
    EXPECT_EQ(EncodeUtf16(u"a\u20AC"), std::vector<std::uint8_t>(le.begin(), le.begin() + 4));
}

// The NUL search looks at four units at once: every position in texts of every length
// around that width, among units whose bytes are 0 on one side or have the high bits set.
TEST(Unicode, FirstNulUnitAtEveryPosition)
{
    const char16_t fillers[] = {u'a', 0x0100, 0x0001, 0x8000, 0xFFFF, 0x00FF, 0x8080};
    for (const char16_t filler : fillers) {
        for (std::size_t length = 0; length <= 13; ++length) {
            const std::u16string none(length, filler);
            EXPECT_EQ(FindNulUnit(none), std::u16string_view::npos) << length;
            EXPECT_EQ(DecodeUtf16UntilNul(EncodeUtf16(none)), none);
            for (std::size_t at = 0; at < length; ++at) {
                std::u16string text = none;
                text[at] = u'\0';
                if (at + 2 < length)
                    text[at + 2] = u'\0';  // only the first one counts
                EXPECT_EQ(FindNulUnit(text), at) << "length " << length << " filler " << int(filler);
                EXPECT_EQ(DecodeUtf16UntilNul(EncodeUtf16(text)), none.substr(0, at));
            }
        }
    }
    // A zero byte on each side of two units is no NUL unit.
    const std::vector<std::uint8_t> split = {'a', 0, 0, 'b', 'c', 0, 0, 0};
    EXPECT_EQ(DecodeUtf16UntilNul(split), u"a\u6200c");
}

}  // namespace
