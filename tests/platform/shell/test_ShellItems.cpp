// Item layouts: what we write reads back, what Windows wrote resolves.

#include <ctime>

#include <QDir>
#include <QFile>

#include "ShellTestSupport.h"
#include "platform/kernel/Files.h"
#include "platform/shell/ShellItems.h"
#include "tests/common/LnkSamples.h"

using namespace shellitem;

namespace {

std::uint16_t U16(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

std::uint64_t FileTimeOf(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return kernel::FileTimeFromUnix(timegm(&tm), 0);
}

}  // namespace

TEST(ShellItems, FileItemIsWrittenAsWindows10WritesItAndReadsBack)
{
    TFileItemData data;
    data.Name = QStringLiteral("Größe Datei 2.txt");
    data.Size = 5000;
    data.Attributes = 0x21;
    data.Modified = FileTimeOf(2008, 9, 12, 20, 27, 18);
    data.Created = FileTimeOf(2001, 1, 2, 3, 4, 6);
    data.Accessed = FileTimeOf(2020, 12, 31, 23, 59, 58);
    const std::vector<std::uint8_t> bytes = MakeFileItem(data);

    ASSERT_EQ(U16(bytes, 0), bytes.size());
    EXPECT_EQ(bytes[2], ClassFile);
    // The modification time in FAT form: date first, then time.
    EXPECT_EQ(U16(bytes, 8), 0x392C);
    EXPECT_EQ(U16(bytes, 10), 0xA369);
    const std::size_t ext = U16(bytes, bytes.size() - 2);
    ASSERT_LT(ext + 8, bytes.size());
    EXPECT_EQ(ext % 2, 0u);
    EXPECT_EQ(U16(bytes, ext + 2), 9);
    EXPECT_EQ(U16(bytes, ext + 4) | (std::uint32_t(U16(bytes, ext + 6)) << 16), FileExtSignature);
    EXPECT_EQ(U16(bytes, ext), bytes.size() - ext);

    const std::optional<TShellItem> item = ParseItem(bytes);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Kind, TItemKind::FileSystem);
    EXPECT_FALSE(item->IsFolder);
    EXPECT_EQ(item->Name, data.Name);
    EXPECT_EQ(item->ShortName, QStringLiteral("GR__ED~1.TXT"));
    EXPECT_EQ(item->Size, 5000u);
    EXPECT_EQ(item->Attributes, 0x21);
    EXPECT_EQ(item->ExtVersion, 9);
    EXPECT_EQ(FileTimeFromDosDateTime(item->Modified), data.Modified);
    EXPECT_EQ(FileTimeFromDosDateTime(item->Created), data.Created);
    EXPECT_EQ(FileTimeFromDosDateTime(item->Accessed), data.Accessed);
}

// The packed form against the C library's calendar, across the whole FAT range and
// just outside it: leap days, century years, odd seconds, the last second of a day.
TEST(ShellItems, DosDateTimesFollowTheCalendar)
{
    std::tm start{};
    start.tm_mday = 1;
    start.tm_year = 80;
    const std::int64_t first = std::int64_t(timegm(&start));
    const std::int64_t last = first + std::int64_t(128) * 366 * 86400;
    int checked = 0;
    for (std::int64_t t = first - 3 * 86400; t < last; t += 86400 * 7 + 3671) {
        for (const std::int64_t seconds : {t, t - t % 86400 + 86399}) {
            const std::time_t value = std::time_t(seconds);
            std::tm tm{};
            ASSERT_TRUE(gmtime_r(&value, &tm));
            const TDosDateTime dos = DosDateTimeFromFileTime(kernel::FileTimeFromUnix(seconds, 0));
            if (tm.tm_year < 80 || tm.tm_year > 207) {
                EXPECT_FALSE(dos.IsSet()) << seconds;
                continue;
            }
            EXPECT_EQ(dos.Date, ((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday) << seconds;
            EXPECT_EQ(dos.Time, (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)) << seconds;
            ++checked;
        }
    }
    EXPECT_GT(checked, 10000);
    EXPECT_EQ(DosDateTimeFromFileTime(FileTimeOf(2024, 2, 29, 23, 59, 59)).Date, (44 << 9) | (2 << 5) | 29);
    EXPECT_EQ(DosDateTimeFromFileTime(FileTimeOf(2100, 3, 1, 0, 0, 1)).Date, (120 << 9) | (3 << 5) | 1);
    EXPECT_FALSE(DosDateTimeFromFileTime(FileTimeOf(1979, 12, 31, 23, 59, 59)).IsSet());
    EXPECT_FALSE(DosDateTimeFromFileTime(FileTimeOf(2108, 1, 1, 0, 0, 0)).IsSet());
}

TEST(ShellItems, RootDriveAndNetworkItemsReadBack)
{
    const auto root = ParseItem(MakeRootItem(CLSID_MyComputer, 0x50));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Kind, TItemKind::Root);
    EXPECT_EQ(root->Clsid, CLSID_MyComputer);
    EXPECT_EQ(root->SortIndex, 0x50);
    EXPECT_EQ(MakeRootItem(CLSID_MyComputer, 0x50).size(), RootItemSize);

    const std::vector<std::uint8_t> driveBytes = MakeDriveItem('d');
    EXPECT_EQ(driveBytes.size(), DriveItemSize);
    EXPECT_EQ(ParseItem(driveBytes)->DriveLetter, QChar('D'));

    const auto share = ParseItem(MakeNetworkItem(TNetType::Share, QStringLiteral("\\\\srv\\Qualité")));
    ASSERT_TRUE(share);
    EXPECT_EQ(share->Kind, TItemKind::Network);
    EXPECT_EQ(share->NetType, std::uint8_t(TNetType::Share));
    EXPECT_EQ(share->Location, QStringLiteral("\\\\srv\\Qualité"));
    EXPECT_EQ(ParseItem(MakeNetworkItem(TNetType::Server, QStringLiteral("\\\\srv")))->Location,
              QStringLiteral("\\\\srv"));
}

TEST(ShellItems, EveryTruncationOfAnItemStaysInsideItsBytes)
{
    const std::vector<std::uint8_t> full = MakeFileItem({QStringLiteral("Ein langer Name.docx"), false, 12});
    for (std::size_t length = 2; length <= full.size(); ++length) {
        // An exact-size buffer whose cb claims just that length.
        std::vector<std::uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(length));
        cut[0] = static_cast<std::uint8_t>(length);
        cut[1] = static_cast<std::uint8_t>(length >> 8);
        const std::optional<TShellItem> item = ParseItem(cut);
        ASSERT_TRUE(item) << length;
        if (length < full.size()) {
            EXPECT_NE(item->Name, QStringLiteral("Ein langer Name.docx")) << length;
        }
    }
    // A cb larger than the bytes is refused.
    std::vector<std::uint8_t> lying = full;
    lying[0] = static_cast<std::uint8_t>(full.size() + 1);
    EXPECT_FALSE(ParseItem(lying));
}

TEST(ShellItems, ShortNames)
{
    const struct {
        const char *Long;
        const char *Short;
    } cases[] = {
        {"test", "test"},  // fits: kept as written
        {"a.txt", "a.txt"},
        {"WindowsPowerShell", "WINDOW~1"},
        {"Program Files (x86)", "PROGRA~1"},
        {"notepad.html", "NOTEPA~1.HTM"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {".bashrc", "BASHRC~1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShortNameFor(QString::fromUtf8(c.Long)), QString::fromUtf8(c.Short)) << c.Long;
}

// The LinkTargetIDList of every real sample that names a drive path or a UNC path
// resolves to the path its MANIFEST lists.
TEST(ShellItems, ListsFromWindowsShortcutsResolveToTheirPaths)
{
    const QString dir = TestDataLnkDir();
    const QList<TManifestRow> rows = ReadLnkManifest(dir);
    ASSERT_FALSE(rows.isEmpty());
    int resolved = 0;
    const long blocks = LiveMallocBlocks();
    for (const TManifestRow &row : rows) {
        QFile file(dir + '/' + row["file"]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray bytes = file.readAll();
        if (bytes.size() < 0x4E || !(bytes[0x14] & 0x01))
            continue;  // no LinkTargetIDList
        const std::size_t size = std::uint8_t(bytes[0x4C]) | (std::uint8_t(bytes[0x4D]) << 8);
        ASSERT_LE(0x4E + qsizetype(size), bytes.size());
        const auto *start = reinterpret_cast<const std::uint8_t *>(bytes.constData()) + 0x4E;
        TIDListPtr list(ILCreateFromBytes({start, size}));
        ASSERT_TRUE(list) << row["file"].toStdString();
        const std::optional<TShellItem> first = ReadFirstItem(list.get());
        ASSERT_TRUE(first);
        if (first->Kind != TItemKind::Root)
            continue;
        QString path;
        const bool hasPath = SHGetPathFromIDListW(list.get(), path);
        const QString local = row["local_path"], network = row["network_path"];
        const std::optional<TShellItem> second = ReadFirstItem(ILGetNext(list.get()));
        const bool driveList = first->Clsid == CLSID_MyComputer && second && second->Kind == TItemKind::Drive;
        if (driveList && local.size() > 2 && local[1] == ':') {
            EXPECT_TRUE(hasPath) << row["file"].toStdString();
            EXPECT_EQ(path, local) << row["file"].toStdString();
            ++resolved;
        } else if (first->Clsid == CLSID_NetworkPlaces && network.startsWith(QLatin1String("\\\\"))) {
            // Windows keeps the server's and share's spelling of the moment; names compare ignoring case.
            EXPECT_EQ(path.compare(network, Qt::CaseInsensitive), 0)
                << row["file"].toStdString() << ": " << path.toStdString();
            ++resolved;
        }
    }
    EXPECT_GE(resolved, 10);  // of the 22 samples in tests/data
    EXPECT_EQ(LiveMallocBlocks(), blocks);
}

namespace {

// The item's name read alone against its full parse: the same name, or nothing for
// an item that is no file-system item.
void ExpectNameAloneAsParsed(std::span<const std::uint8_t> bytes, const std::string &what)
{
    const std::optional<TShellItem> parsed = ParseItem(bytes);
    const std::optional<QString> name = FileItemName(bytes);
    ASSERT_EQ(name.has_value(), parsed && parsed->Kind == TItemKind::FileSystem) << what;
    if (name) {
        EXPECT_EQ(*name, parsed->Name) << what;
    }
}

std::vector<std::uint8_t> WithCb(std::vector<std::uint8_t> bytes)
{
    bytes[0] = std::uint8_t(bytes.size());
    bytes[1] = std::uint8_t(bytes.size() >> 8);
    return bytes;
}

}  // namespace

// Names are read without the rest of the item for every item listed; the forms Windows
// wrote over the years, damaged items and other kinds must give what the parse gives.
TEST(ShellItems, AnItemsNameReadAloneIsItsParsedName)
{
    const std::vector<std::uint8_t> ours = MakeFileItem({QStringLiteral("Ein langer Name.docx"), false, 12});
    for (std::size_t length = 2; length <= ours.size(); ++length)
        ExpectNameAloneAsParsed(WithCb({ours.begin(), ours.begin() + std::ptrdiff_t(length)}),
                                "cut to " + std::to_string(length));
    EXPECT_EQ(FileItemName(ours), QStringLiteral("Ein langer Name.docx"));
    EXPECT_FALSE(FileItemName(MakeRootItem(CLSID_MyComputer, 0x50)));
    EXPECT_FALSE(FileItemName(MakeDriveItem('c')));
    EXPECT_FALSE(FileItemName(MakeNetworkItem(TNetType::Share, QStringLiteral("\\\\srv\\a"))));

    // Before extension blocks: the long ANSI name, then the short one.
    std::vector<std::uint8_t> old(FileNameOffset, 0);
    old[2] = ClassFile;
    for (const char c : std::string("Langer Name.txt\0LANGER~1.TXT", 29))
        old.push_back(std::uint8_t(c));
    old.push_back(0);
    ExpectNameAloneAsParsed(WithCb(old), "without block");
    EXPECT_EQ(FileItemName(WithCb(old)), QStringLiteral("Langer Name.txt"));

    // Unicode primary name, with and without a block.
    std::vector<std::uint8_t> wide(FileNameOffset, 0);
    wide[2] = ClassFile | FileUnicodeName;
    for (const char16_t c : std::u16string(u"Straße"))
        wide.insert(wide.end(), {std::uint8_t(c), std::uint8_t(c >> 8)});
    wide.insert(wide.end(), {0, 0});
    ExpectNameAloneAsParsed(WithCb(wide), "unicode, no block");
    EXPECT_EQ(FileItemName(WithCb(wide)), QStringLiteral("Straße"));

    // A block found through the trailing offset after foreign bytes, and a block of
    // version 0 before it that holds no name.
    const std::size_t ext = U16(ours, ours.size() - 2);
    std::vector<std::uint8_t> shifted(ours.begin(), ours.begin() + std::ptrdiff_t(ext));
    // 20 bytes shaped as a block of version 0 whose signature is not yet set.
    const std::vector<std::uint8_t> junk = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    shifted.insert(shifted.end(), junk.begin(), junk.end());
    const std::size_t movedAt = shifted.size();
    shifted.insert(shifted.end(), ours.begin() + std::ptrdiff_t(ext), ours.end());
    shifted[shifted.size() - 2] = std::uint8_t(movedAt);
    shifted[shifted.size() - 1] = std::uint8_t(movedAt >> 8);
    ExpectNameAloneAsParsed(WithCb(shifted), "block after foreign bytes");
    EXPECT_EQ(FileItemName(WithCb(shifted)), QStringLiteral("Ein langer Name.docx"));
    std::vector<std::uint8_t> versionZero = shifted;
    for (std::size_t i = 0; i < 4; ++i)
        versionZero[ext + ExtSignatureOffset + i] = std::uint8_t(FileExtSignature >> (8 * i));
    ExpectNameAloneAsParsed(WithCb(versionZero), "version-0 block first");

    // Every item Windows wrote into the samples' lists.
    const QString dir = TestDataLnkDir();
    int fileItems = 0;
    for (const TManifestRow &row : ReadLnkManifest(dir)) {
        QFile file(dir + '/' + row["file"]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (bytes.size() < 0x4E || !(bytes[0x14] & 0x01))
            continue;
        const std::size_t size = std::uint8_t(bytes[0x4C]) | (std::uint8_t(bytes[0x4D]) << 8);
        const auto *start = reinterpret_cast<const std::uint8_t *>(bytes.constData()) + 0x4E;
        TIDListPtr list(ILCreateFromBytes({start, std::min(size, std::size_t(bytes.size() - 0x4E))}));
        for (PCUIDLIST_RELATIVE item = list.get(); item && !ILIsEmpty(item); item = ILGetNext(item)) {
            const auto *p = reinterpret_cast<const std::uint8_t *>(item);
            const std::span<const std::uint8_t> one(p, std::size_t(p[0] | (p[1] << 8)));
            ExpectNameAloneAsParsed(one, row["file"].toStdString());
            fileItems += FileItemName(one).has_value();
        }
    }
    EXPECT_GE(fileItems, 20);
}

// A long name is looked for several units at a time up to its first zero unit: every
// length, and a zero at every place, give the name up to there; units with one zero
// byte (U+0100, U+2000) end nothing.
TEST(ShellItems, ALongNameEndsAtItsFirstZeroUnitWhereverItStands)
{
    const QString full = QString::fromUtf16(u"A\u0100b\u2000c\u00ffD\u0a00e\u0001f\u0100gh\u3000ijklmnopq");
    for (qsizetype length = 1; length <= full.size(); ++length) {
        const QString name = full.left(length);
        const std::vector<std::uint8_t> item = MakeFileItem({name, false, 1});
        EXPECT_EQ(FileItemName(item), name) << "length " << length;
        const std::size_t nameAt = U16(item, item.size() - 2) + ExtLongNameV9;
        for (qsizetype zero = 1; zero < length; ++zero) {
            std::vector<std::uint8_t> cut = item;
            cut[nameAt + 2 * std::size_t(zero)] = cut[nameAt + 2 * std::size_t(zero) + 1] = 0;
            EXPECT_EQ(FileItemName(cut), name.left(zero)) << "length " << length << ", zero at " << zero;
        }
    }
}
