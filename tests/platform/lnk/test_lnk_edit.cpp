// The lossless edit of a read file, and the code-page choice it relies on.

#include <random>
#include <string>
#include <vector>

#include <QDir>

#include <gtest/gtest.h>

#include "platform/bytes/CodePage.h"
#include "platform/lnk/LnkCodePages.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkEdit.h"
#include "platform/lnk/LnkFormat.h"
#include "platform/lnk/LnkLayout.h"
#include "platform/lnk/LnkWindowsReading.h"
#include "platform/lnk/PropertyStore.h"
#include "tests/common/LnkSamples.h"
#include "tests/common/TempHome.h"
#include "tests/platform/lnk/LnkTestUtil.h"

using namespace lnk;

namespace {

// A file with every kind of structure an edit must keep: ID list, LinkInfo, strings,
// target-describing blocks, a property store, an unknown block and trailing bytes.
TShellLinkFile RichFile()
{
    TShellLinkFile f;
    // No flag for the ID list, LinkInfo or the strings is set here. The tests take the file as
    // Encode reads it back, so the flags they see are those of the written bytes.
    f.LinkFlags = LinkFlags::IsUnicode;
    // One item and an end mark: 0x14, 0x00 is the item's size of 20, low byte first and counting
    // its own two bytes, and the last two zeros end the list, 22 bytes in all.
    f.IDList = std::vector<std::uint8_t>{0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69,
                                         0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D, 0x00, 0x00};
    f.LinkInfo = MakeLocalLinkInfo(u"C:\\Alt\\prog.exe", DriveType::Fixed, 0x1234, u"SYS");
    f.Strings.Name = u"Kommentar";
    f.Strings.Arguments = u"-x";
    TTrackerBlock tracker;
    tracker.MachineID.Text = u"rechner";
    // The order of the blocks matters: NewTargetDropsOnlyTheBlocksOfTheOldOne expects the first
    // two to go and finds the kept ones by the indexes 2 and 3.
    f.ExtraBlocks.push_back(tracker);
    f.ExtraBlocks.push_back(TKnownFolderBlock{{1, 2, 3}, 0});
    // A store without a single property is enough for the AppUserModelID case below to be refused.
    f.ExtraBlocks.push_back(TPropertyStoreBlock{{0, 0, 0, 0}});
    f.ExtraBlocks.push_back(TRawBlock{0xA0000077, {1, 2, 3, 4, 5, 6, 7, 8}});
    f.TrailingBytes = {0xDE, 0xAD};
    return f;
}

// ApplyEdit takes a file's bytes and its parsed form side by side. This keeps the two together,
// with File read from just these Bytes.
struct TInput {
    std::vector<std::uint8_t> Bytes;
    TShellLinkFile File;
};

// Writes the file and reads it back with the same code page, so 8-bit strings come back as they
// went in. If reading fails, the failure is recorded and File stays at its default, since the
// fatal ASSERT macros cannot be used in a function that returns a value.
TInput Encode(const TShellLinkFile &file, const ICodePage *codePage = nullptr)
{
    TInput in;
    in.Bytes = Write(file, codePage);
    TReadOptions options;
    options.CodePage = codePage;
    const TReadResult read = Read(in.Bytes, options);
    EXPECT_TRUE(read.Ok()) << read.Error;
    if (read.Ok())
        in.File = *read.Value;
    return in;
}

// An absent range gives an empty vector, so a part missing on both sides compares equal, while one
// missing on a single side differs from a part with content.
std::vector<std::uint8_t> Part(const std::vector<std::uint8_t> &b, const std::optional<TRange> &r)
{
    return r ? std::vector<std::uint8_t>(b.begin() + std::ptrdiff_t(r->Offset), b.begin() + std::ptrdiff_t(r->End()))
             : std::vector<std::uint8_t>{};
}

TEST(LnkEdit, StringEditKeepsEveryOtherByte)
{
    const TInput in = Encode(RichFile());
    TLinkEdit edit;
    // The index is the string's place in the file: 0 name, 1 relative path, 2 working folder, 3
    // arguments.
    edit.Strings[3] = u"--neu";       // the arguments
    edit.Strings[2] = u"C:\\Arbeit";  // a working folder the file did not have
    const TEditResult out = ApplyEdit(in.Bytes, in.File, edit);
    ASSERT_TRUE(out.Ok()) << out.Error;
    // Changes are told in the order of the strings in the file, so index 2 comes before 3 although
    // it was set last.
    EXPECT_EQ(out.Changes, (std::vector<std::string>{"WORKING_DIR: set", "COMMAND_LINE_ARGUMENTS: set"}));
    // Offsets after the strings differ between input and output: the new folder adds a 2-byte
    // count and 9 UTF-16 characters, 20 bytes, and "--neu" is 3 characters longer than "-x", 6
    // bytes, so the blocks move by 26. Each layout is therefore taken from its own bytes, and
    // parts are compared by content.
    const auto a = LayoutOf(in.Bytes), b = LayoutOf(out.Bytes);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Part(in.Bytes, a->IDList), Part(out.Bytes, b->IDList));
    EXPECT_EQ(Part(in.Bytes, a->LinkInfo), Part(out.Bytes, b->LinkInfo));
    EXPECT_EQ(Part(in.Bytes, a->Strings[0]), Part(out.Bytes, b->Strings[0]));
    // Fatal, because the loop uses the indexes of a's blocks for b as well.
    ASSERT_EQ(a->Blocks.size(), b->Blocks.size());
    for (std::size_t i = 0; i < a->Blocks.size(); ++i)
        EXPECT_EQ(Part(in.Bytes, a->Blocks[i].Bytes), Part(out.Bytes, b->Blocks[i].Bytes)) << i;
    EXPECT_EQ(Part(in.Bytes, a->Rest), Part(out.Bytes, b->Rest));
    const TReadResult back = Read(out.Bytes);
    ASSERT_TRUE(back.Ok());
    EXPECT_EQ(back.Value->Strings.WorkingDir, u"C:\\Arbeit");
    EXPECT_TRUE(back.Value->LinkFlags & LinkFlags::HasWorkingDir);

    // Removing a string clears its flag; an edit that changes nothing gives the input back.
    TLinkEdit remove;
    // An entry that is set but holds no string asks for removal. That differs from an entry left
    // alone, which keeps the string, so assigning a plain std::nullopt here would not do the same.
    remove.Strings[0] = std::optional<std::u16string>();
    const TEditResult removed = ApplyEdit(in.Bytes, in.File, remove);
    ASSERT_TRUE(removed.Ok()) << removed.Error;
    EXPECT_FALSE(Read(removed.Bytes).Value->Strings.Name);
    EXPECT_EQ(ApplyEdit(in.Bytes, in.File, TLinkEdit{}).Bytes, in.Bytes);
}

TEST(LnkEdit, NewTargetDropsOnlyTheBlocksOfTheOldOne)
{
    const TInput in = Encode(RichFile());
    TLinkEdit edit;
    TLinkTarget target;
    // Two zero bytes are a list without items, which is accepted as a target's ID list.
    target.IDList = std::vector<std::uint8_t>{0x00, 0x00};
    target.LinkInfo = MakeNetworkLinkInfo(u"\\\\neu\\daten", u"", u"prog.exe");
    target.FileSize = 77;
    edit.Target = target;
    const TEditResult out = ApplyEdit(in.Bytes, in.File, edit);
    ASSERT_TRUE(out.Ok()) << out.Error;
    const TReadResult back = Read(out.Bytes);
    ASSERT_TRUE(back.Ok());
    // The path is put together from the share and the suffix with a backslash between them.
    EXPECT_EQ(NetworkPath(*back.Value->LinkInfo), u"\\\\neu\\daten\\prog.exe");
    EXPECT_EQ(back.Value->FileSize, 77u);
    // Tracker and KnownFolder named the old target; the rest is kept.
    ASSERT_EQ(back.Value->ExtraBlocks.size(), 2u);
    // Compared with the blocks as read from the input, so their data is covered as well as their
    // kind and order.
    EXPECT_EQ(back.Value->ExtraBlocks[0], in.File.ExtraBlocks[2]);
    EXPECT_EQ(back.Value->ExtraBlocks[1], in.File.ExtraBlocks[3]);
    EXPECT_EQ(back.Value->TrailingBytes, in.File.TrailingBytes);
    EXPECT_EQ(back.Value->Strings, in.File.Strings);
    EXPECT_EQ(out.Changes, (std::vector<std::string>{"LinkTargetIDList and LinkInfo: made for the new target",
                                                     "Tracker block: removed, it described the old target",
                                                     "KnownFolder block: removed, it described the old target"}));
}

// Each case changes one thing in a fresh edit and expects the exact message, no bytes and no list
// of changes: an edit is carried out whole or not at all.
TEST(LnkEdit, RefusesWhatCannotBeWrittenWithoutLoss)
{
    TShellLinkFile ansi;  // an 8-bit file in Windows-1252
    ansi.Strings.Name = u"alt";
    const TInput ansiIn = Encode(ansi);
    ASSERT_FALSE(ansiIn.File.IsUnicode());
    const TInput rich = Encode(RichFile());
    struct TCase {
        const char *What;
        // A pointer to ansiIn or rich, which both have to outlive the loop over the cases.
        const TInput *In;
        TLinkEdit Edit;
        std::string Error;
    };
    std::vector<TCase> cases;
    auto add = [&](const char *what, const TInput &in, const std::string &error, auto change) {
        TLinkEdit e;
        change(e);
        cases.push_back({what, &in, e, error});
    };
    // U+041F is a Cyrillic letter and Windows-1252 has none. The IsUnicode flag covers all strings
    // of a file at once, so one string alone cannot be stored as UTF-16.
    add("a character the code page lacks", ansiIn,
        "NAME_STRING holds characters the file's code page cannot store, and making the file Unicode would "
        "rewrite all of its strings",
        [](TLinkEdit &e) { e.Strings[0] = u"\u041F"; });
    // 261 is the first length over the limit of 260.
    add("a name Windows reads in part", rich,
        "NAME_STRING of 261 characters: Windows reads at most 260 and would take the rest as the next field",
        [](TLinkEdit &e) { e.Strings[0] = std::u16string(261, u'x'); });
    add("a relative path Windows reads in part", rich,
        "RELATIVE_PATH of 300 characters: Windows reads at most 260 and would take the rest as the next field",
        [](TLinkEdit &e) { e.Strings[1] = std::u16string(300, u'x'); });
    // The count is 16 bits wide, so 65535 is its largest value and 65536 would wrap to 0.
    // Arguments are not held to the 260 characters that limit the name and the relative path.
    add("arguments over the count's range", rich,
        "COMMAND_LINE_ARGUMENTS of 65536 characters is over the 65535 its count holds",
        [](TLinkEdit &e) { e.Strings[3] = std::u16string(65536, u'x'); });
    add("an AppUserModelID beside a property store", rich,
        "the file has a property store already, and changing one would rewrite it",
        [](TLinkEdit &e) { e.AppUserModelID = u"A.B"; });
    // With the closing null, 259 characters fill a buffer of 260, so 260 characters is the first
    // length that does not fit.
    add("an environment target over its buffer", rich,
        "the environment target is longer than the 259 characters its block holds",
        [](TLinkEdit &e) { e.EnvironmentTarget = std::u16string(260, u'x'); });
    add("an ID list that does not hold together", rich, "the new target's ID list does not hold together",
        [](TLinkEdit &e) {
            // Gives the edit a target first, because the next line writes through it.
            e.Target = TLinkTarget{};
            // The item claims 5 bytes, but the list ends right after its size, with no data and no
            // end mark.
            e.Target->IDList = std::vector<std::uint8_t>{0x05, 0x00};
        });
    for (const TCase &c : cases) {
        const TEditResult out = ApplyEdit(c.In->Bytes, c.In->File, c.Edit);
        EXPECT_EQ(out.Error, c.Error) << c.What;
        EXPECT_TRUE(out.Bytes.empty()) << c.What;
        EXPECT_TRUE(out.Changes.empty()) << c.What;
    }
}

TEST(LnkEdit, EightBitFileKeepsItsCodePage)
{
    const ICodePage *cp1251 = CodePageByNumber(1251);
    ASSERT_NE(cp1251, nullptr);
    TShellLinkFile f;
    f.Strings.Name = u"\u0421\u0442\u0430\u0440\u044B\u0439";
    const TInput in = Encode(f, cp1251);
    ASSERT_FALSE(in.File.IsUnicode());
    TLinkEdit edit;
    edit.Strings[3] = u"/\u043D\u043E\u0432\u044B\u0439";
    // The edit needs the same table as Write and Read. The expected bytes below, such as 0xED for
    // the first letter after the slash, are Windows-1251 values.
    const TEditResult out = ApplyEdit(in.Bytes, in.File, edit, cp1251);
    ASSERT_TRUE(out.Ok()) << out.Error;
    const auto layout = LayoutOf(out.Bytes);
    ASSERT_TRUE(layout && layout->Strings[3]);
    // Count 6, then "/" and the five Windows-1251 bytes of "новый".
    EXPECT_EQ(Part(out.Bytes, layout->Strings[3]),
              (std::vector<std::uint8_t>{0x06, 0x00, '/', 0xED, 0xEE, 0xE2, 0xFB, 0xE9}));
    EXPECT_EQ(Part(out.Bytes, layout->Strings[0]), Part(in.Bytes, LayoutOf(in.Bytes)->Strings[0]));
}

TEST(LnkEdit, EnvironmentTargetAndAppUserModelID)
{
    TShellLinkFile f;
    f.LinkFlags = LinkFlags::IsUnicode;
    // The local path lies on C: while the variable given below expands to D:\Programme, so the
    // command line at the end shows which of the two sources was used.
    f.LinkInfo = MakeLocalLinkInfo(u"C:\\Program Files\\App\\app.exe", DriveType::Fixed, 1, u"");
    const TInput in = Encode(f);
    TLinkEdit edit;
    edit.EnvironmentTarget = u"%ProgramFiles%\\App\\app.exe";
    edit.AppUserModelID = u"Firma.App";
    const TEditResult out = ApplyEdit(in.Bytes, in.File, edit);
    ASSERT_TRUE(out.Ok()) << out.Error;
    const TReadResult back = Read(out.Bytes);
    ASSERT_TRUE(back.Ok());
    EXPECT_TRUE(back.Value->LinkFlags & LinkFlags::HasExpString);
    ASSERT_EQ(back.Value->ExtraBlocks.size(), 2u);
    const auto *env = std::get_if<TEnvironmentBlock>(&back.Value->ExtraBlocks[0]);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->Unicode.Text, u"%ProgramFiles%\\App\\app.exe");
    EXPECT_EQ(env->Ansi.Text, u"%ProgramFiles%\\App\\app.exe");
    const auto *store = std::get_if<TPropertyStoreBlock>(&back.Value->ExtraBlocks[1]);
    ASSERT_NE(store, nullptr);
    const auto storages = ParsePropertyStore(store->Data);
    ASSERT_TRUE(storages && storages->size() == 1);
    EXPECT_EQ((*storages)[0].FormatID, AppUserModelFormat);
    ASSERT_EQ((*storages)[0].Values.size(), 1u);
    EXPECT_EQ((*storages)[0].Values[0].Id, AppUserModelIDProperty);
    EXPECT_EQ((*storages)[0].Values[0].Text, u"Firma.App");

    // The Windows reading takes the environment target first and expands it.
    TWindowsReadingInput input;
    input.Variable = [](std::u16string_view name) -> std::optional<std::u16string> {
        if (name == u"ProgramFiles")
            return u"D:\\Programme";
        return std::nullopt;
    };
    const TWindowsReading windows = ReadAsWindows(out.Bytes, *back.Value, *CodePageByNumber(1252), input);
    EXPECT_EQ(windows.TargetSource, "EnvironmentVariables block");
    EXPECT_EQ(windows.CommandLine, u"D:\\Programme\\App\\app.exe");
}

TEST(LnkCodePages, ExpandEnvironmentStrings)
{
    // The lookup knows A alone. nullopt stands for an undefined variable, whose text is to stay as
    // written.
    auto variable = [](std::u16string_view name) -> std::optional<std::u16string> {
        if (name == u"A")
            return u"x";
        return std::nullopt;
    };
    // In "%B%\%A%" a '%' after B that opened a new name would make "\" the name and leave A
    // unfound. In "%%A%" the first '%' is kept and the second opens A, which gives "%x".
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"%A%\\b", u"x\\b"}, {u"%B%\\%A%", u"%B%\\x"},  // unknown stays, its closing '%' does not open a name
        {u"100%", u"100%"},                              // a lone '%'
        {u"%%A%", u"%x"},                                // an empty name is no variable
        {u"%A", u"%A"},
    };
    for (const auto &[in, want] : cases)
        EXPECT_EQ(ExpandEnvironmentStrings(in, variable), want) << ToUtf8(in);
}

TEST(LnkCodePages, ChoiceFromLinkInfoAndIDListLongNames)
{
    // LinkInfo's 8-bit path with its Unicode copy, written in Windows-1253 (Greek).
    const std::u16string path = u"C:\\\u0391\u03C1\u03C7\u03B5\u03AF\u03B1\\a.txt";
    TShellLinkFile f;
    f.LinkFlags = LinkFlags::IsUnicode;
    f.LinkInfo = MakeLocalLinkInfo(path, DriveType::Fixed, 1, u"", CodePageByNumber(1253));
    // The copy is added by hand, as the path already fits Windows-1253. It is what the 8-bit path
    // gets compared with when the code page is chosen.
    f.LinkInfo->LocalBasePathUnicode = path;
    const TInput in = Encode(f, CodePageByNumber(1253));
    const TCodePageChoice choice = ChooseCodePage(in.File);
    EXPECT_EQ(choice.Number, 1253u);
    EXPECT_EQ(choice.Reason, "matches LinkInfo's LocalBasePathUnicode");

    // Pure ASCII: nothing to compare, the default is said.
    const TInput plain = Encode(RichFile());
    EXPECT_EQ(ChooseCodePage(plain.File).Number, 1252u);
    EXPECT_EQ(ChooseCodePage(plain.File).Compared, 0u);

    // Every table decodes and encodes its bytes back to themselves.
    for (std::uint32_t number : KnownCodePages()) {
        const ICodePage *page = CodePageByNumber(number);
        ASSERT_NE(page, nullptr) << number;
        std::vector<std::uint8_t> all;
        // The round trip holds only if each of the 255 bytes decodes to a character of its own.
        // Two bytes sharing one would encode to the same byte, so positions a code page leaves
        // undefined need distinct characters too.
        for (int b = 1; b < 256; ++b)
            all.push_back(std::uint8_t(b));
        const auto back = page->Encode(page->Decode(all));
        ASSERT_TRUE(back) << number;
        EXPECT_EQ(*back, all) << number;
    }
}

TEST(LnkCodePages, LongNamesOfTheIDListOfARealSample)
{
    const QString dir = TestDataLnkDir();
    ASSERT_FALSE(ReadLnkManifest(dir).isEmpty());
    const std::vector<std::uint8_t> bytes = ReadBytes((dir + "/plaso-02.lnk").toStdString());
    const TReadResult read = Read(bytes);
    ASSERT_TRUE(read.Ok() && read.Value->IDList);
    EXPECT_EQ(
        IDListLongNames(*read.Value->IDList),
        (std::vector<std::u16string>{u"Program Files (x86)", u"Nero", u"Nero 9", u"Nero InfoTool", u"InfoTool.exe"}));

    // The same list beside an 8-bit LocalBasePath in Windows-1251 whose names it holds.
    TShellLinkFile f = *read.Value;
    std::vector<std::uint8_t> list = *f.IDList;
    const std::u16string path = u"C:\\Program Files (x86)\\Nero\\Nero 9\\Nero InfoTool\\InfoTool.exe";
    f.LinkInfo = MakeLocalLinkInfo(path, DriveType::Fixed, 1, u"");
    // Swap one long name for a Cyrillic one of the same length, in place.
    const std::u16string nero = u"Nero", cyr = u"\u041D\u0435\u0440\u043E";
    for (std::size_t i = 0; i + 8 <= list.size(); ++i) {
        if (list[i] == 'N' && list[i + 1] == 0 && list[i + 2] == 'e' && list[i + 4] == 'r' && list[i + 6] == 'o'
            && list[i + 8] == 0) {
            // Each character takes two bytes, low byte first, so U+041D becomes 0x1D, 0x04. As the
            // name keeps its length, the item sizes in the list stay right.
            for (std::size_t k = 0; k < 4; ++k) {
                list[i + 2 * k] = std::uint8_t(cyr[k] & 0xFF);
                list[i + 2 * k + 1] = std::uint8_t(cyr[k] >> 8);
            }
            break;
        }
    }
    f.IDList = list;
    std::u16string cyrPath = path;
    // The backslashes on both sides pick the folder "Nero" and not "Nero 9" or "Nero InfoTool".
    // The + 1 steps over the first one, so four letters are replaced and the separators stay.
    cyrPath.replace(cyrPath.find(u"\\Nero\\") + 1, 4, cyr);
    f.LinkInfo = MakeLocalLinkInfo(cyrPath, DriveType::Fixed, 1, u"", CodePageByNumber(1251));
    // Without a Unicode copy in LinkInfo, the names in the ID list are what is left to compare the
    // 8-bit path with.
    ASSERT_FALSE(f.LinkInfo->LocalBasePathUnicode);
    const TInput in = Encode(f, CodePageByNumber(1251));
    // Read without a code page, unlike the read inside Encode, so the choice gets no hint of 1251
    // from the decoding.
    TShellLinkFile as1252 = *Read(in.Bytes).Value;
    const TCodePageChoice choice = ChooseCodePage(as1252);
    EXPECT_EQ(choice.Number, 1251u);
    EXPECT_EQ(choice.Reason, "matches the long names in the ID list");
}

TEST(LnkEdit, DamagedSamplesNeverBreakTheLayoutWindowsReadingOrEdit)
{
    const QString dir = TestDataLnkDir();
    ASSERT_FALSE(ReadLnkManifest(dir).isEmpty());
    // A fixed seed gives the same damage on each run, so a failure can be repeated from the file
    // name and round it reports.
    std::mt19937 random(16);
    int readable = 0;
    for (const QString &name : QDir(dir).entryList({"*.lnk"}, QDir::Files, QDir::Name)) {
        const std::vector<std::uint8_t> original = ReadBytes((dir + "/" + name).toStdString());
        for (int round = 0; round < 150; ++round) {
            std::vector<std::uint8_t> bytes = original;
            // A few bytes changed, sometimes the end cut off.
            for (int k = 0; k < 1 + round % 4; ++k)
                bytes[random() % bytes.size()] = std::uint8_t(random());
            // Every fifth round also shortens the file, with a floor of 0x4C (76) bytes.
            if (round % 5 == 0)
                bytes.resize(std::max<std::size_t>(0x4C, random() % bytes.size()));
            const TExactBuffer exact(bytes);
            const TReadResult read = Read(exact.Span());
            // Refusing a damaged file is a fine result. The checks below hold for whatever Read
            // accepts.
            if (!read.Ok())
                continue;
            ++readable;
            ASSERT_TRUE(LayoutOf(exact.Span())) << name.toStdString() << " round " << round;
            const TWindowsReading windows = ReadAsWindows(exact.Span(), *read.Value, *CodePageByNumber(1252));
            // A reading that gives no offset counts as 0 and passes; one that does must not point
            // past the end of the data.
            EXPECT_LE(windows.ExtraDataOffset.value_or(0), bytes.size());
            ChooseCodePage(*read.Value);
            TLinkEdit edit;
            edit.Strings[0] = u"neu";
            const TEditResult out = ApplyEdit(exact.Span(), *read.Value, edit);
            // The edit may be refused, but bytes that it does return must be readable and carry
            // the new name.
            if (out.Ok()) {
                const TReadResult back = Read(out.Bytes);
                ASSERT_TRUE(back.Ok()) << name.toStdString() << " round " << round;
                EXPECT_EQ(back.Value->Strings.Name, u"neu");
            }
        }
    }
    // Guards against a loop that proves nothing because nearly every damaged file was refused by
    // Read.
    EXPECT_GT(readable, 100);
}

}  // namespace
