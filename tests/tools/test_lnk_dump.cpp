// Text and JSON renderings of decoded shortcut files.

#include "platform/lnk/LnkDump.h"

#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include "platform/lnk/LnkFormat.h"

using namespace lnk;

namespace {

QString Q(const std::u16string &s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

QJsonObject ParseJson(const std::string &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << json;
    return doc.object();
}

TEST(LnkDump, JsonQuote)
{
    struct TCase {
        std::u16string In;
        std::string Out;
    };
    const TCase cases[] = {
        {u"", "\"\""},
        {u"C:\\a \"b\"", "\"C:\\\\a \\\"b\\\"\""},                             // backslash and quote
        {u"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},                                // short escapes
        {std::u16string(u"\x0001\x001F\x007F", 3), "\"\\u0001\\u001f\x7f\""},  // other controls; DEL is legal
        {std::u16string(1, u'\0'), "\"\\u0000\""},                             // NUL inside a string
        {u"Grüße €", "\"Gr\xC3\xBC\xC3\x9F"
                     "e \xE2\x82\xAC\""},           // two- and three-byte UTF-8
        {u"\xD83D\xDE00", "\"\xF0\x9F\x98\x80\""},  // a surrogate pair is one code point
        {u"a\xD83D", "\"a\\ud83d\""},               // lone high surrogate at the end
        {u"\xDE00z", "\"\\ude00z\""},               // lone low surrogate
        {u"\xDE00\xD83D", "\"\\ude00\\ud83d\""},    // a pair in the wrong order
        {u"\x2028\x2029", "\"\\u2028\\u2029\""},    // line separators
    };
    for (const TCase &c : cases)
        EXPECT_EQ(JsonQuote(c.In), c.Out) << ToUtf8(c.In);
}

TEST(LnkDump, Utf8Conversions)
{
    EXPECT_EQ(ToUtf8(u"a\xD800"
                     "b"),
              "a\xEF\xBF\xBD"
              "b");  // lone surrogate -> U+FFFD
    const std::pair<std::string, std::u16string> decodes[] = {
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"a\xFF"
         "b",
         u"a\xFFFD"
         "b"},                                    // a byte that starts nothing
        {"\xC0\xAF", u"\xFFFD\xFFFD"},            // overlong '/'
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},  // an encoded surrogate
        {"\xE2\x82", u"\xFFFD\xFFFD"},            // cut short
    };
    for (const auto &[in, out] : decodes)
        EXPECT_EQ(FromUtf8(in), out) << in;
}

TEST(LnkDump, FileTimes)
{
    const std::pair<std::uint64_t, const char *> cases[] = {
        {0, "1601-01-01T00:00:00.0000000Z"},
        {116444736000000000ull, "1970-01-01T00:00:00.0000000Z"},
        {125963423999999999ull, "2000-02-29T23:59:59.9999999Z"},  // leap day, last tick
        {128657248371010000ull, "2008-09-12T20:27:17.1010000Z"},
        {157520160000000000ull, "2100-03-01T00:00:00.0000000Z"},   // 2100 has no 29 February
        {0x7FFFFFFFFFFFFFFFull, "30828-09-14T02:48:05.4775807Z"},  // the largest Windows accepts
        {0xFFFFFFFFFFFFFFFFull, "60056-05-28T05:36:10.9551615Z"},
    };
    for (const auto &[fileTime, iso] : cases)
        EXPECT_EQ(FileTimeToIso8601(fileTime), iso) << fileTime;
}

TEST(LnkDump, NamesOfFlagsAndKeys)
{
    EXPECT_EQ(LinkFlagNames(0x10000081), (std::vector<std::string>{"HasLinkTargetIDList", "IsUnicode", "0x10000000"}));
    EXPECT_EQ(FileAttributeNames(0x30),
              (std::vector<std::string>{"FILE_ATTRIBUTE_DIRECTORY", "FILE_ATTRIBUTE_ARCHIVE"}));
    const std::pair<std::uint16_t, const char *> keys[] = {
        {0x0000, ""},  {0x0641, "Ctrl+Alt+A"}, {0x0170, "Shift+F1"}, {0x0287, "Ctrl+F24"}, {0x0490, "Alt+NumLock"},
        {0x0035, "5"}, {0x01BA, "Shift+0xBA"},
    };
    for (const auto &[value, text] : keys)
        EXPECT_EQ(HotKeyText(value), text) << value;
}

// A file with a field of every kind the renderer handles specially.
TShellLinkFile SampleFile()
{
    TShellLinkFile f;
    f.LinkFlags = LinkFlags::IsUnicode | LinkFlags::HasArguments | LinkFlags::HasName;
    f.HotKey = 0x0641;
    f.ShowCommand = 5;  // not one of the three the format names
    f.IDList = std::vector<std::uint8_t>{0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69,
                                         0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D, 0x00, 0x00};
    f.Strings.Arguments = u"-a \"q\"\n\x001B[31mred\x202E\xD83D\xDE00\xD800";
    f.Strings.Name = u"";
    TLinkInfo info;
    info.Network = TNetworkLink{};
    info.Network->NetName.Text = u"\\\\srv\\share";
    info.Network->NetworkProviderType = NetworkProvider::Lanman;
    info.CommonPathSuffix.Text = u"dir\\x.txt";
    f.LinkInfo = info;
    TTrackerBlock tracker;
    tracker.MachineID.Text = u"pc-1";
    tracker.DroidFile = {0xb5, 0x05, 0x87, 0x95, 0x19, 0x0d, 0xdf, 0x11,
                         0x9f, 0xe4, 0x70, 0x5a, 0xb6, 0x16, 0xa5, 0xf3};
    f.ExtraBlocks.push_back(tracker);
    // One storage holding one time (id 14), then the same bytes with a wrong version.
    std::vector<std::uint8_t> store = {
        0x31, 0x00, 0x00, 0x00, '1',  'S',  'P',  'S',  // size, version
        0x30, 0xF1, 0x25, 0xB7, 0xEF, 0x47, 0x1A, 0x10, 0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC,  // FormatID
        0x15, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00,                    // size, id, reserved
        0x40, 0x00, 0x00, 0x00, 0xD0, 0xE9, 0xEE, 0xF2, 0x15, 0x15, 0xC9, 0x01,  // VT_FILETIME
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};                         // terminators
    f.ExtraBlocks.push_back(TPropertyStoreBlock{store});
    store[4] = '2';
    f.ExtraBlocks.push_back(TPropertyStoreBlock{store});
    f.ExtraBlocks.push_back(TRawBlock{0xA0000077, {0xDE, 0xAD, 0xBE, 0xEF}});  // unknown signature
    f.ExtraBlocks.push_back(TRawBlock{ExtraData::SigTracker, {0x01, 0x02}});   // known one, wrong size
    f.TrailingBytes = {1, 2, 3};
    return f;
}

TEST(LnkDump, JsonHoldsEveryPart)
{
    TDumpContext context;
    context.TargetPath = u"";  // a virtual target: the link object reports an empty path
    context.IDListPath = u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
    context.IDListItemPaths = {u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"};
    context.Warnings = {"ExtraData: a warning at offset 0x99"};
    const TShellLinkFile file = SampleFile();
    const QJsonObject root = ParseJson(DumpJson(file, context));

    const QJsonObject header = root["ShellLinkHeader"].toObject();
    EXPECT_EQ(header["LinkFlags"].toObject()["Value"].toString(), "0x000000A4");
    EXPECT_EQ(header["HotKey"].toObject()["Name"].toString(), "Ctrl+Alt+A");
    EXPECT_EQ(header["ShowCommand"].toObject()["Value"].toInt(), 5);
    EXPECT_TRUE(header["ShowCommand"].toObject()["Name"].isNull());
    EXPECT_EQ(header["CreationTime"].toString(), "1601-01-01T00:00:00.0000000Z");

    EXPECT_EQ(root["Target"].toObject()["Path"].toString(), "");
    EXPECT_TRUE(root["Target"].toObject()["UncPath"].isNull());

    const QJsonObject idList = root["LinkTargetIDList"].toObject();
    EXPECT_EQ(idList["IDListSize"].toInt(), 22);
    const QJsonObject item = idList["Items"].toArray().at(0).toObject();
    EXPECT_EQ(item["ItemIDSize"].toInt(), 20);
    EXPECT_EQ(item["Class"].toString(), "0x1F");
    EXPECT_EQ(item["Path"].toString(), Q(*context.IDListPath));

    const QJsonObject linkInfo = root["LinkInfo"].toObject();
    EXPECT_TRUE(linkInfo["VolumeID"].isNull());
    const QJsonObject net = linkInfo["CommonNetworkRelativeLink"].toObject();
    EXPECT_EQ(net["NetName"].toString(), "\\\\srv\\share");
    EXPECT_EQ(net["NetworkProviderType"].toObject()["Name"].toString(), "WNNC_NET_LANMAN");
    EXPECT_EQ(net["CommonNetworkRelativeLinkFlags"].toObject()["Names"].toArray().at(0).toString(), "ValidNetType");

    // Strings come back exactly, controls and non-BMP included; the lone surrogate is
    // escaped, and Qt's parser keeps it as the unit it was.
    const QJsonObject strings = root["StringData"].toObject();
    EXPECT_EQ(strings["COMMAND_LINE_ARGUMENTS"].toString(), Q(*file.Strings.Arguments));
    EXPECT_EQ(strings["NAME_STRING"].toString(), "");
    EXPECT_TRUE(strings["NAME_STRING"].isString());
    EXPECT_TRUE(strings["WORKING_DIR"].isNull());

    const QJsonArray blocks = root["ExtraData"].toArray();
    ASSERT_EQ(blocks.size(), 5);
    const QJsonObject tracker = blocks[0].toObject();
    EXPECT_EQ(tracker["Block"].toString(), "TrackerDataBlock");
    EXPECT_EQ(tracker["BlockSize"].toInt(), 96);
    EXPECT_EQ(tracker["MachineID"].toString(), "pc-1");
    EXPECT_EQ(tracker["Droid"].toObject()["ObjectID"].toString(), "958705b5-0d19-11df-9fe4-705ab616a5f3");
    EXPECT_EQ(tracker["Droid"].toObject()["MacAddress"].toString(), "70:5a:b6:16:a5:f3");
    EXPECT_FALSE(tracker["DroidBirth"].toObject().contains("MacAddress"));  // a nil id names no machine
    const QJsonObject property = blocks[1].toObject()["PropertyStore"].toArray().at(0).toObject();
    EXPECT_EQ(property["FormatID"].toString(), "b725f130-47ef-101a-a5f1-02608c9eebac");
    const QJsonObject time = property["Values"].toArray().at(0).toObject();
    EXPECT_EQ(time["Id"].toInt(), 14);
    EXPECT_EQ(time["Type"].toObject()["Name"].toString(), "VT_FILETIME");
    EXPECT_EQ(time["Value"].toString(), "2008-09-12T20:27:17.1010000Z");
    // A store the parser cannot read is shown as its bytes.
    EXPECT_TRUE(blocks[2].toObject()["PropertyStore"].isNull());
    EXPECT_TRUE(blocks[2].toObject()["Data"].toString().startsWith("3100000032535053"));
    const QJsonObject unknown = blocks[3].toObject();
    EXPECT_EQ(unknown["Block"].toString(), "UnknownDataBlock");
    EXPECT_EQ(unknown["BlockSignature"].toString(), "0xA0000077");
    EXPECT_EQ(unknown["BlockSize"].toInt(), 12);
    EXPECT_EQ(unknown["Data"].toString(), "deadbeef");
    EXPECT_EQ(blocks[4].toObject()["Block"].toString(), "TrackerDataBlock (not decoded)");

    EXPECT_EQ(root["TrailingBytes"].toInt(), 3);
    EXPECT_EQ(root["Warnings"].toArray().at(0).toString(), "ExtraData: a warning at offset 0x99");
}

TEST(LnkDump, TextKeepsOneFieldPerLineAndNoControls)
{
    const std::string text = DumpText(SampleFile());
    // The newline, the escape and the direction override are shown, not sent; the
    // lone surrogate, which UTF-8 cannot hold, becomes U+FFFD.
    EXPECT_NE(text.find("  COMMAND_LINE_ARGUMENTS: \"-a \"q\"\\n\\x1B[31mred\\u202E\xF0\x9F\x98\x80\xEF\xBF\xBD\"\n"),
              std::string::npos)
        << text;
    for (char c : text)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos);  // no raw U+202E
    EXPECT_NE(text.find("  HotKey: 0x0641 (Ctrl+Alt+A)\n"), std::string::npos);
    EXPECT_NE(text.find("  ShowCommand: 5 (unknown)\n"), std::string::npos);
    EXPECT_NE(text.find("  BlockSignature: 0xA0000077\n"), std::string::npos);
    EXPECT_NE(text.find("  Data: 4 bytes\n    00000000  DE AD BE EF"), std::string::npos) << text;
    EXPECT_NE(text.find("LinkTargetIDList:\n  IDListSize: 22\n  Path: (none)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Target:"), std::string::npos);  // no context: no resolved target
}

}  // namespace
