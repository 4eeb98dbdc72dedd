/*
 * Checks the version-resource reader on three kinds of input: a PE file assembled in memory, the
 * probe executable built with the project, and damaged copies of both. The tests that go through
 * the Windows-style calls write files or take existing ones and name them by drive path, asking
 * for the size first and then the block. The others hand byte vectors straight to the finder and
 * query functions. Each damage test first proves that the undamaged input is accepted, so a later
 * refusal can only come from the change made. A last test checks the reported Windows version.
 */
#include "platform/kernel/Version.h"

#include <algorithm>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/kernel/OsVersion.h"
#include "tests/common/TempHome.h"
#include "tests/platform/kernel/test_version_image.h"

using namespace kernel;
using namespace versiontest;

namespace {

// The Windows path of a Linux path through Z: -> / of the test drive map.
QString ZPath(const QString &linuxPath)
{
    // Works on a copy, as replace changes its string in place: "/tmp/app.exe" becomes
    // "Z:\tmp\app.exe".
    return "Z:" + QString(linuxPath).replace('/', '\\');
}

// The view borrows the vector's memory, so the vector must outlive it and must not grow while it
// is in use.
std::span<const std::uint8_t> Span(const TBytes &b)
{
    return {b.data(), b.size()};
}

TBytes ReadVersionBlock(const QString &windowsPath)
{
    // The size call comes first because the block has to be allocated before it is filled; a size
    // of 0 means there is no resource, and the result is then an empty block, the same as for a
    // failed read.
    const std::uint32_t size = GetFileVersionInfoSizeW(windowsPath);
    TBytes block(size);
    if (size == 0 || !GetFileVersionInfoW(windowsPath, size, block.data()))
        return {};
    return block;
}

QString Text(const TBytes &block, const QString &path)
{
    // The marker keeps a string that is absent apart from one that is present but empty, which
    // comes back as "".
    return QueryVersionString(Span(block), path).value_or("<missing>");
}

// The first table gets the key 040904B0 from the layout's default language and code page.
// CompanyName occurs in both tables with different texts, so a lookup that picks the wrong table
// shows, and the empty Comments gives the case of a present but empty value.
TBlockLayout EnglishLayout()
{
    TBlockLayout layout;
    layout.Strings = {{u"CompanyName", u"Example Corp"}, {u"FileVersion", u"2.0.0.0"}, {u"Comments", u""}};
    layout.MoreTables = {{u"040704E4", {{u"CompanyName", u"Beispiel GmbH"}}}};
    return layout;
}

// Brings in Temp, with which tests create their files; tests that need only byte vectors use plain
// TEST.
class VersionTest : public TempHomeTest {};

}  // namespace

TEST_F(VersionTest, ReadsVersionBlockOfPeFile)
{
    const TBytes block = VersionBlock(EnglishLayout());
    const TBytes image = PeImage(block);
    // The length is passed explicitly because the image is full of zero bytes; without it
    // QByteArray would stop at the first one, right after "MZ".
    const QString exe = ZPath(
        Temp.MakeFile("app.exe", QByteArray(reinterpret_cast<const char *>(image.data()), qsizetype(image.size()))));

    // The size must be that of the block itself, not of the .rsrc section, which PeImage pads to a
    // multiple of 0x200.
    ASSERT_EQ(GetFileVersionInfoSizeW(exe), block.size());
    const TBytes read = ReadVersionBlock(exe);
    ASSERT_EQ(read, block);
    // One byte too few must make the call fail rather than deliver a cut block.
    TBytes small(block.size() - 1);
    EXPECT_FALSE(GetFileVersionInfoW(exe, std::uint32_t(small.size()), small.data()));

    const void *value = nullptr;
    std::uint32_t len = 0;
    // VerQueryValueW gets no buffer size, only the pointer, and its result points into the block,
    // so read has to stay alive while value is used.
    ASSERT_TRUE(VerQueryValueW(read.data(), "\\", &value, &len));
    // The fixed part is 13 fields of 4 bytes, 52 in all.
    EXPECT_EQ(len, 52u);
    const auto fixed = QueryFixedFileInfo(Span(read));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The high word is the major and the low word the minor number: 0x00020000 is 2.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);

    ASSERT_TRUE(VerQueryValueW(read.data(), "\\VarFileInfo\\Translation", &value, &len));
    ASSERT_EQ(len, 4u);
    const auto *t = static_cast<const std::uint8_t *>(value);
    // The words are put together from bytes, low byte first, so neither alignment nor host byte
    // order matters: 09 04 gives 0x0409.
    EXPECT_EQ(t[0] | t[1] << 8, 0x0409);
    EXPECT_EQ(t[2] | t[3] << 8, 0x04B0);

    ASSERT_TRUE(VerQueryValueW(read.data(), "\\StringFileInfo\\040904B0\\CompanyName", &value, &len));
    // For text the length counts characters, not bytes: 12 letters and the zero make 13, though
    // they take 26 bytes.
    EXPECT_EQ(len, 13u);  // "Example Corp" and its zero
    EXPECT_EQ(Text(read, "\\StringFileInfo\\040904B0\\CompanyName"), "Example Corp");
    EXPECT_EQ(Text(read, "\\stringfileinfo\\040904b0\\companyname"), "Example Corp");   // names ignore case
    EXPECT_EQ(Text(read, "\\StringFileInfo\\040704E4\\CompanyName"), "Beispiel GmbH");  // second table
    EXPECT_EQ(Text(read, "\\StringFileInfo\\040904B0\\Comments"), "");
    EXPECT_EQ(Text(read, "\\StringFileInfo\\040904B0\\ProductName"), "<missing>");
    // No table has this language, and the lookup must not fall back to another one.
    EXPECT_EQ(Text(read, "\\StringFileInfo\\041104B0\\CompanyName"), "<missing>");
}

TEST_F(VersionTest, ReadsResourceEmbeddedInOurExecutable)
{
    // With VELTRANE_BIN unset the path becomes "/veltrane_version_probe", which normally does not
    // exist, so the test is skipped rather than failed.
    const QString probe = qEnvironmentVariable("VELTRANE_BIN") + "/veltrane_version_probe";
    if (!QFileInfo::exists(probe))
        GTEST_SKIP() << "VELTRANE_BIN/veltrane_version_probe not built: " << probe.toStdString();
    const TBytes block = ReadVersionBlock(ZPath(probe));
    ASSERT_FALSE(block.empty());

    const auto fixed = QueryFixedFileInfo(Span(block));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    const void *value = nullptr;
    std::uint32_t len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), "\\VarFileInfo\\Translation", &value, &len));
    const auto *t = static_cast<const std::uint8_t *>(value);
    EXPECT_EQ(t[0] | t[1] << 8, 0x0407);
    // 1252 is 0x04E4, which together with language 0x0407 gives the table key 040704E4 used for
    // the strings below.
    EXPECT_EQ(t[2] | t[3] << 8, 1252);

    const struct {
        const char *Name;
        QString Expected;
    } cases[] = {
        {"CompanyName", "Zentrovia"},
        {"FileVersion", "2.0.0.0"},
        {"InternalName", QString::fromUtf8("Verknüpfung auf Datei oder Verzeichnis anlegen")},
        {"LegalCopyright", QString::fromUtf8("Copyright © 2026 Zentrovia")},
        {"ProductName", "Veltrane"},
        {"ProductVersion", "2.0.0.0"},
        {"OriginalFileName", "veltrane"},
        {"Comments", QString::fromUtf8("Prüfling")},  // given by the probe's STRINGS
    };
    // The name is streamed into the message, since all rows share one EXPECT and the failure would
    // otherwise not tell which string differs.
    for (const auto &c : cases)
        EXPECT_EQ(Text(block, QString("\\StringFileInfo\\040704E4\\") + c.Name), c.Expected) << c.Name;
}

TEST_F(VersionTest, FilesWithoutResourceHaveSizeZero)
{
    // Resolves the /proc link to the real path of the running test program, which is then named
    // through Z: like the other files.
    const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();  // an ELF without the section
    const QString cases[] = {
        ZPath(Temp.MakeFile("notes.txt", "MZ but nothing more")),
        ZPath(Temp.MakeFile("empty.exe")),
        ZPath(self),
        "C:\\missing.exe",
        "C:\\home",  // a folder
    };
    for (const QString &file : cases) {
        EXPECT_EQ(GetFileVersionInfoSizeW(file), 0u) << file.toStdString();
        // A real buffer of 64 bytes is passed, so the failure has to come from the file and not
        // from a missing buffer.
        TBytes buffer(64);
        EXPECT_FALSE(GetFileVersionInfoW(file, 64, buffer.data())) << file.toStdString();
    }
}

TEST(VersionReader, MalformedPeFilesGiveNoResource)
{
    using L = TPeLayout;
    // The intact image must be found first; otherwise every row below would pass for the wrong
    // reason.
    const TBytes good = PeImage(VersionBlock(EnglishLayout()));
    ASSERT_TRUE(FindVersionResource(Span(good)));

    // Each row overwrites one field: Value goes to offset At as 4 bytes if Wide is set, else as 2.
    // In directory entries the top bit of the offset marks a subdirectory, so 0x18 without it
    // turns the type entry into a data entry, and 0x80000048 turns the language entry into a
    // directory.
    const struct {
        const char *What;
        std::size_t At;
        std::uint32_t Value;
        bool Wide;
    } cases[] = {
        {"e_lfanew beyond the file", L::Lfanew, 0xFFFFFFF0u, true},
        {"PE signature broken", L::Pe, 0x00004551, true},
        {"optional header magic", L::Optional, 0x999, false},
        {"no resource directory slot", L::DirCount, 2, true},
        {"optional header too small for the slot", L::OptionalSize, 0x60, false},
        {"section count beyond the file", L::SectionCount, 0xFFFF, false},
        {"resource RVA outside every section", L::ResourceDir, 0x9000, true},
        {"section raw data beyond the file", L::SectionTable + 20, 0x7FFFFFF0u, true},
        {"type is not RT_VERSION", L::TypeEntry, 3, true},
        {"type entry without subdirectory", L::TypeEntry + 4, 0x18, true},
        {"type subdirectory beyond .rsrc", L::TypeEntry + 4, 0x8000FFF0u, true},
        {"entry counts beyond .rsrc", L::Raw + 14, 0xFFFF, false},
        {"language entry is a directory", L::LangDir + 20, 0x80000048u, true},
        {"data entry offset beyond .rsrc", L::LangDir + 20, 0x7FFFFFF0u, true},
        {"data RVA outside", L::DataEntry, 0x50000, true},
        {"data size beyond the section", L::DataEntry + 4, 0x10000, true},
        {"block length below a node header", L::Block, 4, false},
        {"block length beyond its data", L::Block, 0xFFFF, false},
    };
    for (const auto &c : cases) {
        // A fresh copy per row keeps the changes from adding up.
        TBytes bad = good;
        c.Wide ? Set32(bad, c.At, c.Value) : Set16(bad, c.At, std::uint16_t(c.Value));
        EXPECT_FALSE(FindVersionResource(Span(bad))) << c.What;
    }
    // Every shorter file, in an exact-size buffer: no resource until the block is
    // whole (only padding follows it), and never a read past the end.
    const std::size_t blockEnd = L::Block + VersionBlock(EnglishLayout()).size();
    // The block starts at 0x258 in the file, so blockEnd is 0x258 plus its size. From that length
    // on the resource must be found, although the section header still claims the padding that was
    // cut off.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const TBytes prefix(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(FindVersionResource(Span(prefix)).has_value(), n >= blockEnd) << "prefix " << n;
    }
}

TEST(VersionReader, MalformedBlocksFailLookups)
{
    TBlockLayout layout = EnglishLayout();
    const TBytes good = VersionBlock(layout);
    const QString name = "\\StringFileInfo\\040904B0\\CompanyName";
    ASSERT_TRUE(QueryVersionString(Span(good), name));

    // StringFileInfo starts after the root's header, key "VS_VERSION_INFO" (+zero, pad) and 52 bytes.
    const std::size_t stringInfo = 6 + 32 + 2 + 52;
    // Guards the offset worked out above: 6 + 32 + 2 + 52 is 92, and the key follows the node's
    // 6-byte header, so its first letter is at 98. If the builder's layout changes, the test stops
    // here instead of damaging some other field.
    ASSERT_EQ(good[stringInfo + 6], 'S');
    TBytes longChild = good;
    Set16(longChild, stringInfo, 0xF000);  // a child longer than its parent
    EXPECT_FALSE(QueryVersionString(Span(longChild), name));
    TBytes noZero = good;
    // Fills everything after the root's header with the unit 0x0041, which leaves no zero unit
    // anywhere. The block's size is even, so the last write still ends inside it.
    for (std::size_t i = 6; i < good.size(); i += 2)
        Set16(noZero, i, 'A');  // the root key never ends
    EXPECT_FALSE(VerQueryValue(Span(noZero), "\\", nullptr, nullptr));
    TBytes badSignature = good;
    // Offset 40 is the header, key and padding (6 + 32 + 2), where the fixed part begins with its
    // signature.
    Set32(badSignature, 40, 0x12345678);
    EXPECT_FALSE(QueryFixedFileInfo(Span(badSignature)));

    // A string whose value length runs past its node is cut at the node.
    layout.Strings = {{u"CompanyName", u"Example"}};
    TBytes overlong = VersionBlock(layout);
    const std::size_t valueLength = std::size_t(std::search(overlong.begin(), overlong.end(), "C\0o\0m", "C\0o\0m" + 6)
                                                - overlong.begin())
                                    - 4;
    // 0x7FFF characters would be 65,534 bytes, far more than the node holds; the expected text is
    // only what lies inside the node.
    Set16(overlong, valueLength, 0x7FFF);
    EXPECT_EQ(QueryVersionString(Span(overlong), name).value_or("<missing>"), "Example");

    // A string node not marked as text: its value length counts bytes, and the text is
    // read within them (the block ends right after it: an over-read would leave it).
    layout.Strings = {{u"CompanyName", u"Example"}};
    // Leaves out VarFileInfo, so the string tables are the last thing in the block.
    layout.WithTranslation = false;
    TBytes binary = VersionBlock(layout);
    const std::size_t key = std::size_t(std::search(binary.begin(), binary.end(), "C\0o\0m", "C\0o\0m" + 6)
                                        - binary.begin());
    // The key starts 6 bytes into its node, so key - 4 is the value length and key - 2 the type.
    // The 8 characters with the zero take 16 bytes; taken as a character count, 16 would reach
    // over 32 bytes.
    Set16(binary, key - 4, 16);  // "Example" and its zero in bytes
    Set16(binary, key - 2, 0);   // binary
    EXPECT_EQ(QueryVersionString(Span(binary), name).value_or("<missing>"), "Example");

    // In a prefix the root's length field promises more bytes than there are. The results are
    // ignored on purpose: the loop only exercises the bounds checks.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const TBytes prefix(good.begin(), good.begin() + std::ptrdiff_t(n));
        QueryVersionString(Span(prefix), name);  // must neither crash nor read past the end
        QueryFixedFileInfo(Span(prefix));
    }
}

TEST_F(VersionTest, MalformedElfFilesGiveNoResource)
{
    const QString probe = qEnvironmentVariable("VELTRANE_BIN") + "/veltrane_version_probe";
    QFile file(probe);
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "VELTRANE_BIN/veltrane_version_probe not built";
    const QByteArray bytes = file.readAll();
    const TBytes good(bytes.begin(), bytes.end());
    // Shows that the probe carries the resource, so the refusals below mean something.
    ASSERT_TRUE(FindElfVersionResource(Span(good)));

    // The offsets are those of the 64-bit ELF header: 4 class, 5 byte order, 0x28 section table
    // offset, 0x3A entry size, 0x3C entry count, 0x3E index of the name section. Width is the size
    // of the field in bytes.
    const struct {
        const char *What;
        std::size_t At, Width;
        std::uint64_t Value;
    } cases[] = {
        {"32-bit class", 4, 1, 1},
        {"big endian", 5, 1, 2},
        {"section table beyond the file", 0x28, 8, 0xFFFFFFFFFFFF0000ull},
        {"section header size too small", 0x3A, 2, 16},
        {"string table index out of range", 0x3E, 2, 0xFFF0},
        {"too many sections", 0x3C, 2, 0xFFFF},
    };
    for (const auto &c : cases) {
        // The value is written low byte first: 0xFFF0 with width 2 puts F0 at 0x3E and FF at 0x3F.
        TBytes bad = good;
        for (std::size_t i = 0; i < c.Width; ++i)
            bad[c.At + i] = std::uint8_t(c.Value >> (8 * i));
        EXPECT_FALSE(FindElfVersionResource(Span(bad))) << c.What;
    }
    // Shorter files lose the section table (at the end of the file): no resource.
    for (std::size_t n = 0; n < good.size(); n += (n < 512 ? 1 : 101)) {
        // Lengths up to 512 are tried one by one, which cuts the 64-byte ELF header at each byte;
        // after that, steps of 101 keep the run short. This goes through FindVersionResource, as
        // the PE tests do, while the rows above call the ELF finder directly.
        const TBytes prefix(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_FALSE(FindVersionResource(Span(prefix))) << "prefix " << n;
    }
}

// Whatever the host kernel (a release below 5 made the title lose its version), the
// platform answers as the Windows it stands in for.
TEST(OsVersion, AnswersAsWindows10Workstation)
{
    OSVERSIONINFOEXW info;
    // The caller has to state the structure's size before the call. 284 is five 32-bit fields
    // (20), 128 UTF-16 units (256) and 8 bytes of trailing fields.
    info.dwOSVersionInfoSize = 284;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwPlatformId, 2u);
    EXPECT_EQ(info.wProductType, 1);
    EXPECT_EQ(info.wSuiteMask, 0);
    EXPECT_EQ(info.szCSDVersion[0], u'\0');
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwBuildNumber, 19045u);

    OSVERSIONINFOEXW wrongSize;
    // 148 is 20 bytes of fields plus 128 one-byte characters, the size of the shorter ANSI
    // structure, which the wide call must refuse.
    wrongSize.dwOSVersionInfoSize = 148;
    EXPECT_FALSE(GetVersionExW(&wrongSize));
    EXPECT_FALSE(GetVersionExW(nullptr));
}
