// The codec on built inputs: one valid sample with one field changed per error case,
// damaged ExtraData, and generated round trips over all optional parts.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/CodePage.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkFile.h"
#include "platform/lnk/LnkFormat.h"
#include "tests/platform/lnk/LnkTestUtil.h"

using namespace lnk;
using byteio::Hex;

namespace {

// Computer, then drive C: (the items Explorer writes first for a local file).
std::vector<std::uint8_t> SampleIDList()
{
    return {0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00,
            0x2B, 0x30, 0x30, 0x9D, 0x19, 0x00, 0x2F, 'C',  ':',  '\\', 0,    0,    0,    0,    0,    0,
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x00, 0x00};
}

TTrackerBlock SampleTracker()
{
    TTrackerBlock t;
    t.MachineID.Text = u"host";
    t.DroidFile[0] = 0x42;
    return t;
}

TEnvironmentBlock SampleEnvironment()
{
    TEnvironmentBlock e;
    e.Ansi.Text = u"%windir%\\notepad.exe";
    e.Unicode.Text = u"%windir%\\notepad.exe";
    return e;
}

// A link with every structure: IDList, LinkInfo with local and network part, all five
// strings, and two blocks (Tracker 0x60, then EnvironmentVariables 0x314).
TShellLinkFile Sample()
{
    TShellLinkFile f;
    f.LinkFlags = LinkFlags::IsUnicode;
    f.FileAttributes = FileAttributes::Archive;
    f.IDList = SampleIDList();
    f.LinkInfo = MakeLocalLinkInfo(u"C:\\test\\a.txt", DriveType::Fixed, 0x307A8A81, u"DATA");
    f.LinkInfo->Network = MakeNetworkLinkInfo(u"\\\\server\\share", u"Z:", u"").Network;
    f.Strings.Name = u"comment";
    f.Strings.RelativePath = u".\\a.txt";
    f.Strings.WorkingDir = u"C:\\test";
    f.Strings.Arguments = u"-x";
    f.Strings.IconLocation = u"C:\\test\\a.txt";
    f.ExtraBlocks = {SampleTracker(), SampleEnvironment()};
    return f;
}

// Where the parts of the written Sample() start.
struct TLayout {
    std::size_t LinkInfo, VolumeID, NetworkLink, Strings, Extra;
};

TLayout LayoutOf(const std::vector<std::uint8_t> &b)
{
    TLayout l;
    l.LinkInfo = 0x4C + 2 + SampleIDList().size();
    l.VolumeID = l.LinkInfo + Get32(b, l.LinkInfo + 0x0C);
    l.NetworkLink = l.LinkInfo + Get32(b, l.LinkInfo + 0x14);
    l.Strings = l.LinkInfo + Get32(b, l.LinkInfo);
    l.Extra = b.size() - 4 - 0x60 - 0x314;
    return l;
}

TReadResult ReadExact(const std::vector<std::uint8_t> &bytes, bool strict = false)
{
    const TExactBuffer buffer(bytes);
    TReadOptions options;
    options.Strict = strict;
    return Read(buffer.Span(), options);
}

}  // namespace

TEST(LnkCodec, SampleReadsBackWithEveryPart)
{
    const TShellLinkFile f = Sample();
    const auto bytes = Write(f);
    const TReadResult r = ReadExact(bytes, true);
    ASSERT_TRUE(r.Ok()) << r.Error;
    EXPECT_TRUE(r.Warnings.empty());
    TShellLinkFile expected = f;
    expected.LinkFlags = NormalizedLinkFlags(f);
    // Tracker and environment buffers come back with their full fixed-size bytes.
    EXPECT_EQ(r.Value->Strings, expected.Strings);
    EXPECT_EQ(r.Value->LinkInfo, expected.LinkInfo);
    EXPECT_EQ(r.Value->IDList, expected.IDList);
    EXPECT_EQ(r.Value->LinkFlags, 0x2FFu);  // IDList, LinkInfo, 5 strings, Unicode, HasExpString
    ASSERT_EQ(r.Value->ExtraBlocks.size(), 2u);
    EXPECT_EQ(std::get<TTrackerBlock>(r.Value->ExtraBlocks[0]).MachineID.Text, u"host");
    EXPECT_EQ(std::get<TEnvironmentBlock>(r.Value->ExtraBlocks[1]).Unicode.Text, u"%windir%\\notepad.exe");
    EXPECT_EQ(Write(*r.Value), bytes);
    EXPECT_EQ(LocalPath(*r.Value->LinkInfo), u"C:\\test\\a.txt");
    EXPECT_EQ(NetworkPath(*r.Value->LinkInfo), u"\\\\server\\share");
}

// One changed field per row; the error names the structure, field, value and offset.
TEST(LnkCodec, MalformedInputIsAnErrorNamingTheFault)
{
    const auto good = Write(Sample());
    const TLayout l = LayoutOf(good);
    const std::uint32_t liSize = Get32(good, l.LinkInfo);
    using TMutate = std::function<void(std::vector<std::uint8_t> &)>;
    struct TCase {
        const char *What;
        TMutate Mutate;
        std::string Error;  // a part of the message
    };
    const std::string at = " at offset ";
    const std::vector<TCase> cases = {
        // header
        {"header size", [](auto &b) { Put32(b, 0, 0x4B); },
         "ShellLinkHeader: HeaderSize 0x4B is not 0x4C at offset 0x0"},
        {"class id", [](auto &b) { b[5] ^= 0x01; }, "ShellLinkHeader: LinkCLSID is not 00021401"},
        {"short header", [](auto &b) { b.resize(0x40); }, "shorter than the header (0x4C)"},
        {"empty input", [](auto &b) { b.clear(); }, "ShellLinkHeader: input of 0x0 bytes"},
        // LinkTargetIDList
        {"IDList size beyond input", [](auto &b) { Put16(b, 0x4C, 0xFFF0); },
         "LinkTargetIDList: IDListSize 0xFFF0 beyond the input"},
        {"IDList item beyond list", [](auto &b) { Put16(b, 0x4E, 0x100); },
         "LinkTargetIDList: ItemIDSize 0x100 runs past the list (size 0x30) at offset 0x4E"},
        {"IDList item size 1", [](auto &b) { Put16(b, 0x4E, 1); }, "ItemIDSize 0x1 is smaller than its own field"},
        {"IDList without terminator", [](auto &b) { Put16(b, 0x4C, 0x2E); }, "LinkTargetIDList: ItemIDSize needs 0x2"},
        // LinkInfo
        {"LinkInfoSize beyond input", [&](auto &b) { Put32(b, l.LinkInfo, 0x10000); },
         "LinkInfo: LinkInfoSize 0x10000 beyond the input"},
        {"LinkInfoSize below header", [&](auto &b) { Put32(b, l.LinkInfo, 0x10); },
         "LinkInfo: LinkInfoSize 0x10 smaller than its header"},
        {"LinkInfoHeaderSize 0x20", [&](auto &b) { Put32(b, l.LinkInfo + 4, 0x20); }, "LinkInfoHeaderSize 0x20"},
        {"VolumeIDOffset beyond", [&](auto &b) { Put32(b, l.LinkInfo + 0x0C, 0x1234); },
         "LinkInfo: VolumeIDOffset 0x1234 beyond the structure (size " + Hex(liSize) + ")" + at
             + Hex(l.LinkInfo + 0x0C)},
        {"LocalBasePathOffset beyond", [&](auto &b) { Put32(b, l.LinkInfo + 0x10, 0x1234); },
         "LinkInfo: LocalBasePathOffset 0x1234 beyond the structure (size " + Hex(liSize) + ")" + at
             + Hex(l.LinkInfo + 0x10)},
        {"network link offset beyond", [&](auto &b) { Put32(b, l.LinkInfo + 0x14, liSize); },
         "CommonNetworkRelativeLinkOffset " + Hex(liSize) + " beyond"},
        {"CommonPathSuffixOffset beyond", [&](auto &b) { Put32(b, l.LinkInfo + 0x18, 0xFFFFFFFF); },
         "CommonPathSuffixOffset 0xFFFFFFFF beyond"},
        {"VolumeIDSize beyond LinkInfo", [&](auto &b) { Put32(b, l.VolumeID, 0x400); },
         "VolumeID: VolumeIDSize 0x400 outside"},
        {"VolumeIDSize below minimum", [&](auto &b) { Put32(b, l.VolumeID, 0x0C); }, "VolumeIDSize 0xC outside 0x10"},
        {"VolumeLabelOffset beyond", [&](auto &b) { Put32(b, l.VolumeID + 0x0C, 0x80); },
         "VolumeID: VolumeLabelOffset 0x80 beyond the structure (size 0x15)"},
        {"LocalBasePath without NUL",
         [&](auto &b) {
             for (std::size_t i = l.LinkInfo + Get32(b, l.LinkInfo + 0x10); i < l.Strings; ++i)
                 b[i] = 'A';
         },
         "LinkInfo: LocalBasePath has no terminating NUL"},
        {"network link size below minimum", [&](auto &b) { Put32(b, l.NetworkLink, 0x10); },
         "CommonNetworkRelativeLink: CommonNetworkRelativeLinkSize 0x10 outside 0x14"},
        {"NetNameOffset beyond", [&](auto &b) { Put32(b, l.NetworkLink + 8, 0x70); }, "NetNameOffset 0x70 beyond"},
        {"DeviceNameOffset beyond", [&](auto &b) { Put32(b, l.NetworkLink + 0x0C, 0x70); },
         "DeviceNameOffset 0x70 beyond"},
        {"input ends inside LinkInfo", [&](auto &b) { b.resize(l.LinkInfo + 0x20); }, "LinkInfoSize " + Hex(liSize)},
        // StringData
        // The arguments (after three strings of 7 characters each): no 260-character
        // reading of the first three helps.
        {"string count beyond input", [&](auto &b) { Put16(b, l.Strings + 48, 0xFFFF); },
         "StringData: COMMAND_LINE_ARGUMENTS CountCharacters 0xFFFF needs 0x1FFFE bytes, only"},
        {"input ends inside a string", [&](auto &b) { b.resize(l.Strings + 6); },
         "StringData: NAME_STRING CountCharacters 0x7"},
        {"input ends before a count", [&](auto &b) { b.resize(l.Strings + 1); },
         "StringData: NAME_STRING CountCharacters needs 0x2"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        auto bytes = good;
        c.Mutate(bytes);
        const TReadResult r = ReadExact(bytes);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.Error.find(c.Error), std::string::npos) << r.Error;
    }
}

// ExtraData is the optional tail: tolerant reading keeps the blocks before the damage
// and the damaged rest as TrailingBytes; strict reading refuses the file.
TEST(LnkCodec, DamagedExtraDataIsToleratedOrRefusedOnRequest)
{
    const auto good = Write(Sample());
    const TLayout l = LayoutOf(good);
    const std::size_t second = l.Extra + 0x60;
    struct TCase {
        const char *What;
        std::function<void(std::vector<std::uint8_t> &)> Mutate;
        std::string Message;  // empty: no damage, strict reading succeeds too
        std::size_t Blocks;
        std::size_t Trailing;
    };
    const std::vector<TCase> cases = {
        {"first block size 5", [&](auto &b) { Put32(b, l.Extra, 5); },
         "ExtraData: BlockSize 0x5 too small for a block (0x8) at offset " + Hex(l.Extra), 0, 0x60 + 0x314 + 4},
        {"first block beyond input", [&](auto &b) { Put32(b, l.Extra, 0x10000); },
         "ExtraData: BlockSize 0x10000 beyond the input", 0, 0x60 + 0x314 + 4},
        {"second block beyond input", [&](auto &b) { Put32(b, second, 0x315 + 4); }, "BlockSize 0x319 beyond", 1,
         0x314 + 4},
        {"no terminal block", [](auto &b) { b.resize(b.size() - 4); }, "ExtraData: no terminal block", 2, 0},
        {"partial terminal block", [](auto &b) { b.resize(b.size() - 2); }, "a partial terminal block of 0x2 bytes", 2,
         2},
        {"no ExtraData at all", [&](auto &b) { b.resize(l.Extra); }, "ExtraData: no terminal block", 0, 0},
        // A first BlockSize of 0 is the terminal block: what follows is trailing data.
        {"first block size 0", [&](auto &b) { Put32(b, l.Extra, 0); }, "", 0, 0x60 - 4 + 0x314 + 4},
        {"terminal value 3", [](auto &b) { b[b.size() - 4] = 3; }, "", 2, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        auto bytes = good;
        c.Mutate(bytes);
        const TReadResult tolerant = ReadExact(bytes);
        ASSERT_TRUE(tolerant.Ok()) << tolerant.Error;
        EXPECT_EQ(tolerant.Value->ExtraBlocks.size(), c.Blocks);
        EXPECT_EQ(tolerant.Value->TrailingBytes.size(), c.Trailing);
        const TReadResult strict = ReadExact(bytes, true);
        if (c.Message.empty()) {
            EXPECT_TRUE(tolerant.Warnings.empty());
            EXPECT_TRUE(strict.Ok()) << strict.Error;
        } else {
            ASSERT_EQ(tolerant.Warnings.size(), 1u);
            EXPECT_NE(tolerant.Warnings[0].find(c.Message), std::string::npos) << tolerant.Warnings[0];
            EXPECT_FALSE(strict.Ok());
            EXPECT_NE(strict.Error.find(c.Message), std::string::npos) << strict.Error;
        }
        // What was kept writes back as a sound file with the same values.
        const TReadResult again = ReadExact(Write(*tolerant.Value), true);
        ASSERT_TRUE(again.Ok()) << again.Error;
        EXPECT_EQ(again.Value->ExtraBlocks, tolerant.Value->ExtraBlocks);
        EXPECT_EQ(again.Value->TrailingBytes, tolerant.Value->TrailingBytes);
    }
}

// A known signature whose size does not fit its layout stays raw bytes, with a warning;
// unknown signatures are kept as they are.
TEST(LnkCodec, BlocksThatDoNotFitTheirLayoutStayRaw)
{
    TShellLinkFile f = Sample();
    f.ExtraBlocks = {TRawBlock{ExtraData::SigTracker, std::vector<std::uint8_t>(0x50, 0x11)},
                     TRawBlock{ExtraData::SigVistaAndAboveIDList, {0x05, 0x00, 0x01, 0x02}},  // item past the end
                     TRawBlock{0xA00000FF, {1, 2, 3}}, TRawBlock{ExtraData::SigConsoleFE, {0xE9, 0xFD, 0, 0}}};
    const TReadResult r = ReadExact(Write(f));
    ASSERT_TRUE(r.Ok()) << r.Error;
    ASSERT_EQ(r.Value->ExtraBlocks.size(), 4u);
    EXPECT_EQ(r.Value->ExtraBlocks[0], f.ExtraBlocks[0]);
    EXPECT_EQ(r.Value->ExtraBlocks[1], f.ExtraBlocks[1]);
    EXPECT_EQ(r.Value->ExtraBlocks[2], f.ExtraBlocks[2]);
    EXPECT_EQ(std::get<TConsoleFEBlock>(r.Value->ExtraBlocks[3]).CodePage, 65001u);
    ASSERT_EQ(r.Warnings.size(), 2u);
    EXPECT_NE(r.Warnings[0].find("Tracker block of size 0x58 is not 0x60"), std::string::npos) << r.Warnings[0];
    EXPECT_NE(r.Warnings[1].find("VistaAndAboveIDList"), std::string::npos) << r.Warnings[1];
    EXPECT_EQ(ExtraBlockName(r.Value->ExtraBlocks[0]), "Tracker");
    EXPECT_EQ(ExtraBlockName(r.Value->ExtraBlocks[2]), "Unknown");
}

// The writer derives the presence flags from the values; other flags pass through.
TEST(LnkCodec, WriterSetsPresenceFlagsFromTheValues)
{
    TShellLinkFile f;
    f.LinkFlags = LinkFlags::HasName | LinkFlags::HasLinkInfo | LinkFlags::HasExpIcon | LinkFlags::RunAsUser;
    f.Strings.Arguments = u"";  // present, even though empty
    f.ExtraBlocks = {TDarwinBlock{}, TShimBlock{{u"Layer", {}}}};
    const TReadResult r = ReadExact(Write(f), true);
    ASSERT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(r.Value->LinkFlags,
              LinkFlags::HasArguments | LinkFlags::HasDarwinID | LinkFlags::RunWithShimLayer | LinkFlags::RunAsUser);
    EXPECT_EQ(r.Value->Strings.Arguments, u"");
    EXPECT_FALSE(r.Value->Strings.Name.has_value());
    EXPECT_EQ(std::get<TShimBlock>(r.Value->ExtraBlocks[1]).LayerName.Text, u"Layer");
    // A code-page file whose text the code page cannot hold is written as Unicode.
    TShellLinkFile g;
    g.Strings.Name = u"\u03A9 Omega";
    EXPECT_TRUE(ReadExact(Write(g)).Value->IsUnicode());
    g.Strings.Name = u"caf\u00E9";
    const TReadResult ansi = ReadExact(Write(g));
    EXPECT_FALSE(ansi.Value->IsUnicode());
    EXPECT_EQ(ansi.Value->Strings.Name, u"caf\u00E9");
    EXPECT_EQ(ansi.Value->Strings.CodePageRaw[0], (std::vector<std::uint8_t>{'c', 'a', 'f', 0xE9}));
}

TEST(LnkCodec, WriteFailsOnValuesTooBigForTheirFields)
{
    TShellLinkFile f;
    f.LinkFlags = LinkFlags::IsUnicode;
    f.Strings.Name = std::u16string(0x10000, u'x');
    EXPECT_TRUE(Write(f).empty());
    f.Strings.Name = std::u16string(0xFFFF, u'x');
    EXPECT_FALSE(Write(f).empty());
    TShellLinkFile g;
    g.IDList = std::vector<std::uint8_t>(0x10000, 0);
    EXPECT_TRUE(Write(g).empty());
    g.IDList = std::vector<std::uint8_t>{0x05, 0x00, 0x01};  // no terminator
    EXPECT_TRUE(Write(g).empty());
}

// LinkInfo builders: the Unicode variants appear only when the code page lacks a
// character; the code-page fields then hold '?' as Windows writes them.
TEST(LnkCodec, LinkInfoBuildersAddUnicodeOnlyWhenNeeded)
{
    const TLinkInfo plain = MakeLocalLinkInfo(u"C:\\Caf\u00E9\\x.txt", DriveType::Fixed, 1, u"OS");
    EXPECT_FALSE(plain.LocalBasePathUnicode.has_value());
    EXPECT_FALSE(plain.Volume->VolumeLabelUnicode.has_value());
    EXPECT_EQ(plain.LocalBasePath.Raw,
              (std::vector<std::uint8_t>{'C', ':', '\\', 'C', 'a', 'f', 0xE9, '\\', 'x', '.', 't', 'x', 't'}));

    TShellLinkFile f;
    f.LinkInfo = MakeLocalLinkInfo(u"C:\\\u65E5\u672C\\\U0001F600.txt", DriveType::Removable, 2,
                                   u"\u0414\u0438\u0441\u043A");
    ASSERT_TRUE(f.LinkInfo->LocalBasePathUnicode.has_value());
    EXPECT_EQ(f.LinkInfo->LocalBasePath.Text, u"C:\\??\\?.txt");
    const auto bytes = Write(f);
    EXPECT_EQ(Get32(bytes, 0x4C + 4), 0x24u);  // LinkInfoHeaderSize with the Unicode offsets
    const TReadResult r = ReadExact(bytes, true);
    ASSERT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(r.Value->LinkInfo, f.LinkInfo);
    EXPECT_EQ(LocalPath(*r.Value->LinkInfo), u"C:\\\u65E5\u672C\\\U0001F600.txt");
    EXPECT_EQ(r.Value->LinkInfo->Volume->VolumeLabelUnicode, u"\u0414\u0438\u0441\u043A");

    TShellLinkFile n;
    n.LinkInfo = MakeNetworkLinkInfo(u"\\\\srv\\\u00DCbung", u"", u"dir\\\u4E2D.txt");
    const TReadResult rn = ReadExact(Write(n), true);
    ASSERT_TRUE(rn.Ok()) << rn.Error;
    EXPECT_EQ(rn.Value->LinkInfo, n.LinkInfo);
    EXPECT_FALSE(rn.Value->LinkInfo->Network->DeviceName.has_value());
    EXPECT_FALSE(rn.Value->LinkInfo->Network->NetNameUnicode.has_value());
    EXPECT_EQ(rn.Value->LinkInfo->Network->NetworkProviderType, NetworkProvider::Lanman);
    EXPECT_EQ(NetworkPath(*rn.Value->LinkInfo), u"\\\\srv\\\u00DCbung\\dir\\\u4E2D.txt");
    EXPECT_EQ(LocalPath(*rn.Value->LinkInfo), u"");
}

namespace {

// Random UTF-16: ASCII, Latin-1, other BMP letters, surrogate pairs and lone surrogates.
// With `codePage`, only characters of Windows-1252; `noNul` keeps U+0000 out.
std::u16string RandomText(std::mt19937 &rng, std::size_t length, bool codePage, bool noNul)
{
    std::u16string s;
    auto pick = [&](unsigned lo, unsigned hi) {
        return char16_t(std::uniform_int_distribution<unsigned>(lo, hi)(rng));
    };
    while (s.size() < length) {
        switch (std::uniform_int_distribution<int>(0, codePage ? 1 : 4)(rng)) {
        case 0:
            s.push_back(pick(noNul ? 1 : 0, 0x7F));
            break;
        case 1:
            s.push_back(pick(0xA0, 0xFF));
            break;
        case 2:
            s.push_back(pick(0x100, 0xD7FF));
            break;
        case 3:
            if (s.size() + 2 <= length) {
                s.push_back(pick(0xD800, 0xDBFF));
                s.push_back(pick(0xDC00, 0xDFFF));
            }
            break;
        default:
            s.push_back(pick(0xD800, 0xDFFF));  // lone surrogate
            break;
        }
    }
    return s;
}

}  // namespace

// Every string length 0..1000 with random parts present or absent: the texts come back,
// and Read(Write(Read(bytes))) equals Read(bytes).
TEST(LnkCodec, GeneratedRoundTrips)
{
    std::mt19937 rng(20240611);
    for (std::size_t length = 0; length <= 1000; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        const unsigned mask = std::uniform_int_distribution<unsigned>(0, 0xFFFF)(rng);
        const bool unicode = mask & 1;
        TShellLinkFile f;
        f.LinkFlags = unicode ? LinkFlags::IsUnicode : 0;
        f.IconIndex = -int(length);
        f.HotKey = std::uint16_t(length);
        if (mask & 2)
            f.IDList = SampleIDList();
        const std::size_t pathLength = std::min<std::size_t>(length, 300);
        if (mask & 4)
            f.LinkInfo = MakeLocalLinkInfo(RandomText(rng, pathLength, false, true), DriveType::Fixed,
                                           std::uint32_t(rng()), RandomText(rng, length % 32, false, true));
        if (mask & 8) {
            const TLinkInfo net = MakeNetworkLinkInfo(RandomText(rng, pathLength, false, true),
                                                      (mask & 16) ? u"Q:" : u"",
                                                      RandomText(rng, pathLength, false, true));
            if (!f.LinkInfo)
                f.LinkInfo = net;
            f.LinkInfo->Network = net.Network;
        }
        std::array<std::optional<std::u16string> *, 5> strings = {&f.Strings.Name, &f.Strings.RelativePath,
                                                                  &f.Strings.WorkingDir, &f.Strings.Arguments,
                                                                  &f.Strings.IconLocation};
        for (std::size_t i = 0; i < strings.size(); ++i) {
            if (mask & (32u << i))
                *strings[i] = RandomText(rng, length, !unicode, false);
        }
        const std::size_t fixed = std::min<std::size_t>(length, 259);
        if (mask & 0x400) {
            TEnvironmentBlock env;
            env.Ansi.Text = RandomText(rng, fixed, true, true);
            env.Unicode.Text = RandomText(rng, fixed, false, true);
            f.ExtraBlocks.push_back(env);
        }
        if (mask & 0x800) {
            TConsoleBlock console;
            console.FaceName.Text = RandomText(rng, std::min<std::size_t>(length, 31), false, true);
            console.ColorTable[15] = std::uint32_t(length);
            console.WindowOriginX = -7;
            f.ExtraBlocks.push_back(console);
        }
        if (mask & 0x1000)
            f.ExtraBlocks.push_back(TPropertyStoreBlock{std::vector<std::uint8_t>(length % 64 + 4, 0x5A)});
        if (mask & 0x2000)
            f.ExtraBlocks.push_back(TShimBlock{{RandomText(rng, length % 200, false, true), {}}});
        if (mask & 0x4000)
            f.ExtraBlocks.push_back(TSpecialFolderBlock{std::uint32_t(length), 0x14});
        if (mask & 0x8000) {
            f.ExtraBlocks.push_back(TVistaIDListBlock{SampleIDList()});
            f.TrailingBytes.assign(length % 7, 0xEE);
        }

        const auto bytes = Write(f);
        ASSERT_FALSE(bytes.empty());
        const TReadResult first = ReadExact(bytes, true);
        ASSERT_TRUE(first.Ok()) << first.Error;
        const TShellLinkFile &v = *first.Value;
        EXPECT_EQ(v.LinkFlags, NormalizedLinkFlags(f));
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const std::array<const std::optional<std::u16string> *, 5> got = {
                &v.Strings.Name, &v.Strings.RelativePath, &v.Strings.WorkingDir, &v.Strings.Arguments,
                &v.Strings.IconLocation};
            EXPECT_EQ(*got[i], *strings[i]) << "string " << i;
        }
        EXPECT_EQ(v.IDList, f.IDList);
        EXPECT_EQ(v.LinkInfo, f.LinkInfo);
        EXPECT_EQ(v.TrailingBytes, f.TrailingBytes);
        ASSERT_EQ(v.ExtraBlocks.size(), f.ExtraBlocks.size());
        for (std::size_t i = 0; i < v.ExtraBlocks.size(); ++i)
            EXPECT_EQ(ExtraBlockName(v.ExtraBlocks[i]), ExtraBlockName(f.ExtraBlocks[i]));
        if (const auto *env = (mask & 0x400) ? std::get_if<TEnvironmentBlock>(&v.ExtraBlocks[0]) : nullptr) {
            EXPECT_EQ(env->Ansi.Text, std::get<TEnvironmentBlock>(f.ExtraBlocks[0]).Ansi.Text);
            EXPECT_EQ(env->Unicode.Text, std::get<TEnvironmentBlock>(f.ExtraBlocks[0]).Unicode.Text);
        }
        const auto again = Write(v);
        EXPECT_EQ(again, bytes);
        const TReadResult second = ReadExact(again, true);
        ASSERT_TRUE(second.Ok()) << second.Error;
        EXPECT_EQ(*second.Value, v);
    }
}

// A decoder other than Windows-1252 is used for every code-page string, and its bytes
// are kept even where the decoding loses information.
TEST(LnkCodec, CodePageIsPluggableAndRawBytesAreKept)
{
    // Decodes every byte above 0x7F to U+FFFD and encodes nothing but ASCII.
    class TAsciiOnly final : public ICodePage {
    public:
        std::u16string Decode(std::span<const std::uint8_t> bytes) const override
        {
            std::u16string s;
            for (std::uint8_t b : bytes)
                s.push_back(b < 0x80 ? char16_t(b) : u'\uFFFD');
            return s;
        }
        std::optional<std::vector<std::uint8_t>> Encode(std::u16string_view text) const override
        {
            std::vector<std::uint8_t> out;
            for (char16_t c : text) {
                if (c >= 0x80)
                    return std::nullopt;
                out.push_back(std::uint8_t(c));
            }
            return out;
        }
    } ascii;
    TShellLinkFile f;
    f.LinkInfo = MakeLocalLinkInfo(u"C:\\Caf\u00E9", DriveType::Fixed, 1, u"");  // 1252 bytes: E9
    f.Strings.Name = u"na\u00EFve";
    const auto bytes = Write(f);
    TReadOptions options;
    options.CodePage = &ascii;
    const TReadResult r = Read(bytes, options);
    ASSERT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(r.Value->LinkInfo->LocalBasePath.Text, u"C:\\Caf\uFFFD");
    EXPECT_EQ(r.Value->Strings.Name, u"na\uFFFDve");
    EXPECT_EQ(Write(*r.Value, &ascii), bytes);
}

namespace {

// A Unicode link with no target parts and the given StringData bytes: the header of
// an empty link, the string flags set, the strings, and the terminal block.
std::vector<std::uint8_t> WithStrings(std::uint32_t stringFlags, const std::vector<std::uint8_t> &strings)
{
    TShellLinkFile empty;
    empty.LinkFlags = LinkFlags::IsUnicode;
    std::vector<std::uint8_t> bytes = Write(empty);
    bytes.resize(Header::Size);
    Put32(bytes, 0x14, LinkFlags::IsUnicode | stringFlags);
    bytes.insert(bytes.end(), strings.begin(), strings.end());
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    return bytes;
}

// One counted string: a 16-bit count, then the characters of text; the count and the
// characters differ on purpose in the cases below.
void AddString(std::vector<std::uint8_t> &b, std::uint16_t count, std::u16string_view text)
{
    b.push_back(std::uint8_t(count));
    b.push_back(std::uint8_t(count >> 8));
    for (char16_t c : text) {
        b.push_back(std::uint8_t(c));
        b.push_back(std::uint8_t(c >> 8));
    }
}

}  // namespace

// Wine counts the terminating NUL of each string; the text is kept as stored and a
// warning names the field (the link object reads up to the NUL).
TEST(LnkCodec, CountsThatIncludeANulAreKeptWithAWarning)
{
    std::vector<std::uint8_t> s;
    AddString(s, 6, std::u16string(u"Notiz\0", 6));  // NAME_STRING "Notiz" + NUL, count 6
    AddString(s, 1, std::u16string(u"\0", 1));       // WORKING_DIR: empty, count 1
    const TReadResult r = ReadExact(WithStrings(LinkFlags::HasName | LinkFlags::HasWorkingDir, s));
    ASSERT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(*r.Value->Strings.Name, std::u16string(u"Notiz\0", 6));
    EXPECT_EQ(*r.Value->Strings.WorkingDir, std::u16string(u"\0", 1));
    ASSERT_EQ(r.Warnings.size(), 2u);
    EXPECT_EQ(r.Warnings[0], "StringData: NAME_STRING CountCharacters 0x6 includes a NUL at character 5 (offset 0x58)");
    EXPECT_EQ(r.Warnings[1], "StringData: WORKING_DIR CountCharacters 0x1 includes a NUL at character 0 (offset 0x5C)");
}

// A count past the end of the file in one of the first three strings: read as Windows
// reads it (260 characters at most, the next field right after) when that fits.
TEST(LnkCodec, OverlongCountsAreReadAsWindowsReadsThem)
{
    const std::u16string dir260 = u"C:\\" + std::u16string(257, u'd');
    struct TCase {
        const char *what;
        std::uint16_t workDirCount;
        std::u16string workDirStored;  // characters actually in the file
        bool ok;
        std::u16string arguments;  // expected when ok
        std::string message;       // expected warning (ok) or error
    };
    const std::string tooLong =
        "StringData: WORKING_DIR CountCharacters 0x69D needs 0xD3A bytes, only 0x218 left at offset 0x4C";
    const TCase cases[] = {
        // 1,693 characters counted, 260 stored, then the arguments a reader would miss.
        {"hidden arguments", 1693, dir260, true, u"-ruhe",
         tooLong
             + "; read as Windows reads it instead (NAME_STRING, RELATIVE_PATH and WORKING_DIR at most 260 "
               "characters each, the next field right after them), which ends at offset 0x262"},
        // Fewer than 260 characters stored: neither reading fits.
        {"cut short", 1693, dir260.substr(0, 100), false, u"",
         "StringData: WORKING_DIR CountCharacters 0x69D needs 0xD3A bytes, only 0xD8 left at offset 0x4C"},
        // A long count that fits is read as stored, without a warning.
        {"long but whole", 300, dir260 + std::u16string(40, u'e'), true, u"-ruhe", ""},
    };
    for (const TCase &c : cases) {
        std::vector<std::uint8_t> s;
        AddString(s, c.workDirCount, c.workDirStored);
        AddString(s, 5, u"-ruhe");
        const TReadResult r = ReadExact(WithStrings(LinkFlags::HasWorkingDir | LinkFlags::HasArguments, s));
        ASSERT_EQ(r.Ok(), c.ok) << c.what << ": " << r.Error;
        if (!c.ok) {
            EXPECT_EQ(r.Error, c.message) << c.what;
            continue;
        }
        EXPECT_EQ(*r.Value->Strings.Arguments, c.arguments) << c.what;
        EXPECT_EQ(r.Value->Strings.WorkingDir->size(), c.message.empty() ? 300u : 260u) << c.what;
        EXPECT_EQ(r.Warnings, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.what;
    }
}
