#include "support/WinApiUtils.h"

#include <QFileInfo>

#include "tests/common/TempHome.h"
#include "tests/platform/kernel/test_version_image.h"

using namespace versiontest;

namespace {

class WinApiUtilsTest : public TempHomeTest {
protected:
    // The query is set globally and outlives a test, so without this reset a later test would
    // still see the faked system.
    void TearDown() override { SetOsVersionQuery(nullptr); }

    // Writes a PE file holding the block; returns its Windows path.
    QString PeFile(const QString &name, const TBlockLayout &layout)
    {
        // The image contains zero bytes, so the size is passed explicitly; a plain C string
        // conversion would cut the file at the first zero.
        const TBytes image = PeImage(VersionBlock(layout));
        Temp.MakeFile(name, QByteArray(reinterpret_cast<const char *>(image.data()), qsizetype(image.size())));
        return "C:\\" + name;
    }

    // Every field starts non-empty, so a test can tell a field that was cleared from one that was
    // left alone.
    static TVersionInfo Filled() { return {"company", "description", "version", "internal", "copyright", "comments"}; }
    // Same order as the initialiser in Filled; the expected lists in the tests rely on it.
    static std::vector<QString> Fields(const TVersionInfo &i)
    {
        return {i.Company, i.Description, i.Version, i.InternalName, i.Copyright, i.Comments};
    }
};

// Stand-in queries for the platform branches.
kernel::OSVERSIONINFOEXW FakeVersion;
// Copies the global at call time, so changing FakeVersion later takes effect without installing
// the query again.
bool FakeQuery(kernel::OSVERSIONINFOEXW *info)
{
    *info = FakeVersion;
    return true;
}

}  // namespace

TEST_F(WinApiUtilsTest, ReadsOnlyTheNamesThatArePresent)
{
    TBlockLayout layout;
    // Differs from the default 040904B0 block, so a reader with that name fixed would not find
    // these strings.
    layout.Language = 0x0407;
    layout.CodePage = 0x04E4;
    layout.Strings = {{u"FileVersion", u"2.0.0.0"}, {u"LegalCopyright", u"Copyright © 2026 Zentrovia"}};
    TVersionInfo info = Filled();
    ASSERT_TRUE(ReadVersionInfo(PeFile("a.exe", layout), info));
    EXPECT_EQ(Fields(info),
              (std::vector<QString>{"", "", "2.0.0.0", "", QString::fromUtf8("Copyright © 2026 Zentrovia"), ""}));
}

TEST_F(WinApiUtilsTest, UsesTheBlockOfTheFirstTranslation)
{
    TBlockLayout layout;  // English, code page 1200: block 040904B0
    layout.Strings = {{u"CompanyName", u"Example Corp"},   {u"FileDescription", u"Tool"},
                      {u"FileVersion", u"1.2.3.4"},        {u"InternalName", u"tool"},
                      {u"LegalCopyright", u"(c) Example"}, {u"Comments", u"none"},
                      {u"ProductName", u"Example Tool"}};
    // A second table with other values for the same names: a reader that took the wrong table or
    // merged both would return the German texts.
    layout.MoreTables = {{u"040704E4", {{u"CompanyName", u"Beispiel GmbH"}, {u"Comments", u"keine"}}}};
    TVersionInfo info;
    ASSERT_TRUE(ReadVersionInfo(PeFile("en.exe", layout), info));
    EXPECT_EQ(Fields(info), (std::vector<QString>{"Example Corp", "Tool", "1.2.3.4", "tool", "(c) Example", "none"}));

    // The German table stays in the layout, so the empty result also shows that nothing is
    // borrowed from it.
    layout.Strings.clear();  // a translation whose block holds no names at all: still true
    info = Filled();
    EXPECT_TRUE(ReadVersionInfo(PeFile("bare.exe", layout), info));
    EXPECT_EQ(Fields(info), std::vector<QString>(6));
}

TEST_F(WinApiUtilsTest, FailsWithoutResourceOrTranslation)
{
    TVersionInfo info = Filled();
    EXPECT_FALSE(ReadVersionInfo(QString("C:\\") + QFileInfo(Temp.MakeFile("plain.exe", "MZ")).fileName(), info));
    EXPECT_EQ(Fields(info), std::vector<QString>(6));
    info = Filled();
    EXPECT_FALSE(ReadVersionInfo("C:\\missing.exe", info));
    EXPECT_EQ(Fields(info), std::vector<QString>(6));

    TBlockLayout layout;
    // The strings are still in the file, but nothing names the block that holds them.
    layout.WithTranslation = false;
    layout.Strings = {{u"FileVersion", u"2.0.0.0"}};
    info = Filled();
    EXPECT_FALSE(ReadVersionInfo(PeFile("notrans.exe", layout), info));
}

TEST_F(WinApiUtilsTest, ReadsOurOwnExecutable)
{
    // Built with the kernel tests, as the program is: veltrane_embed_version.
    const QString file = qEnvironmentVariable("VELTRANE_BIN") + "/veltrane_version_probe";
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << "VELTRANE_BIN/veltrane_version_probe not built";
    TVersionInfo info;
    // Z: stands for the Linux root, so /a/b becomes Z:\a\b. The replacement works on a copy
    // because file is const.
    ASSERT_TRUE(ReadVersionInfo("Z:" + QString(file).replace('/', '\\'), info));
    EXPECT_EQ(info.Company, "Zentrovia");
    EXPECT_EQ(info.Version, "2.0.0.0");
    EXPECT_EQ(info.InternalName, QString::fromUtf8("Verknüpfung auf Datei oder Verzeichnis anlegen"));
}

TEST_F(WinApiUtilsTest, RefusesOperatingSystemsBeforeMajorVersion5)
{
    FakeVersion = {};
    FakeVersion.dwPlatformId = 2;
    FakeVersion.dwMajorVersion = 4;
    SetOsVersionQuery(&FakeQuery);
    TBlockLayout layout;
    layout.Strings = {{u"FileVersion", u"2.0.0.0"}};
    TVersionInfo info = Filled();
    EXPECT_FALSE(ReadVersionInfo(PeFile("a.exe", layout), info));
    EXPECT_EQ(Fields(info), Fields(Filled()));  // untouched

    // The fake query is still installed and info still holds the filled values, so only the major
    // version decides the different outcome.
    FakeVersion.dwMajorVersion = 5;
    EXPECT_TRUE(ReadVersionInfo(PeFile("a.exe", layout), info));
    EXPECT_EQ(info.Version, "2.0.0.0");
}

TEST_F(WinApiUtilsTest, MapsEachPlatformOfTheQuery)
{
    struct TCase {
        const char *What;
        std::uint32_t PlatformId, Major, Minor, BuildNumber;
        TOsVersion Expected;
    };
    // For Win32s, 310 div 100 gives major 3 and 310 mod 100 gives minor 10, the reverse of the 95
    // family's split. An unknown id keeps the caller's numbers and service pack, while suite mask
    // and product type are still filled in.
    const TCase cases[] = {
        {"NT", 2, 10, 0, 19045, {2, 10, 0, 19045, 0x100, 1, "SP1"}},
        // high word 0x040A: major 1034 mod 100, minor 1034 div 100
        {"95 family", 1, 0, 0, 0x040A0457, {1, 34, 10, 0x0457, 0x100, 1, "SP1"}},
        // low word 0x0136 = 310: major 3, minor 10; build from the high word
        {"Win32s", 0, 0, 0, 0x00070136, {0, 3, 10, 7, 0x100, 1, ""}},
        {"unknown id", 9, 6, 1, 0, {42, 42, 42, 42, 0x100, 1, "old"}},
    };
    for (const TCase &c : cases) {
        FakeVersion = {};
        FakeVersion.dwPlatformId = c.PlatformId;
        FakeVersion.dwMajorVersion = c.Major;
        FakeVersion.dwMinorVersion = c.Minor;
        FakeVersion.dwBuildNumber = c.BuildNumber;
        FakeVersion.wSuiteMask = 0x100;
        FakeVersion.wProductType = 1;
        // Four units: the three characters and the terminating zero.
        std::copy_n(u"SP1", 4, FakeVersion.szCSDVersion);
        SetOsVersionQuery(&FakeQuery);
        // The 42s and "old" mark what GetOsVersion did not write.
        TOsVersion os{42, 42, 42, 42, 0, 0, "old"};
        GetOsVersion(os);
        EXPECT_EQ(os.Platform, c.Expected.Platform) << c.What;
        EXPECT_EQ(os.Major, c.Expected.Major) << c.What;
        EXPECT_EQ(os.Minor, c.Expected.Minor) << c.What;
        EXPECT_EQ(os.Build, c.Expected.Build) << c.What;
        EXPECT_EQ(os.SuiteMask, c.Expected.SuiteMask) << c.What;
        EXPECT_EQ(os.ProductType, c.Expected.ProductType) << c.What;
        EXPECT_EQ(os.ServicePack, c.Expected.ServicePack) << c.What;
    }

    FakeVersion = {};
    FakeVersion.dwPlatformId = 2;
    // With all 128 units filled, the expected 127 characters show that reading stops before the
    // last unit instead of running past the array.
    std::fill(std::begin(FakeVersion.szCSDVersion), std::end(FakeVersion.szCSDVersion), u'x');  // no zero
    TOsVersion os;
    GetOsVersion(os);
    EXPECT_EQ(os.ServicePack, QString(127, 'x'));

    SetOsVersionQuery(nullptr);  // the real query: this kernel, NT platform, workstation
    GetOsVersion(os);
    EXPECT_EQ(os.Platform, 2);
    EXPECT_GE(os.Major, 3);
    EXPECT_EQ(os.ProductType, 1);
    EXPECT_TRUE(os.ServicePack.isEmpty());
}
