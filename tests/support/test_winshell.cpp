#include "support/WinShell.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "platform/kernel/Files.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkFormat.h"
#include "platform/shell/ShellLink.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShlObj.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/LnkSamples.h"

namespace {

// Windows path of a Linux path below the temporary root (drive C:).
QString WinPath(const TTempHome &temp, const QString &linuxPath)
{
    QString rel = linuxPath.mid(temp.Root().size());
    rel.replace('/', '\\');
    return QStringLiteral("C:") + rel;
}

class WinShellTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize()));
        LeakCheckedTest::SetUp();
        // A share //srv/Daten mounted at <root>/mnt/daten, and drive N: mapped to it.
        Temp.MakeDir("mnt/daten/Berichte");
        Temp.MakeFile("mnt/daten/Berichte/Juni.txt", "x");
        const QString mounts = Temp.MakeFile(
            "mounts", QString("//srv/Daten %1/mnt/daten cifs rw 0 0\n").arg(Temp.Root()).toUtf8());
        qputenv("VELTRANE_MOUNTS", mounts.toUtf8());
        Temp.MapDrive('N', Temp.Root() + "/mnt/daten");
        Links = WinPath(Temp, Temp.MakeDir("links"));
    }
    void TearDown() override
    {
        qunsetenv("VELTRANE_MOUNTS");
        LeakCheckedTest::TearDown();
        CoUninitialize();
    }
    QString Linux(const QString &windowsRelative) const
    {
        QString rel = windowsRelative;
        return Temp.Root() + '/' + rel.replace('\\', '/');
    }

    QString Links;  // C:\links
};

// Runs an outside reader and returns its standard output (empty when it failed).
QString RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The value of a "Label : value" line of lnkinfo or exiftool output.
QString Field(const QString &output, const QString &label)
{
    for (const QString &line : output.split('\n')) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon > 0 && line.left(colon).trimmed() == label)
            return line.mid(colon + 2);
    }
    return QStringLiteral("<no %1>").arg(label);
}

struct TTargetCase {
    const char *what;
    QString target;    // what CreateShortcut gets
    QString readBack;  // what ReadShortcut and the outside readers report
    bool network;
};

TEST_F(WinShellTest, OutsideReadersAgreeOnWhatWeWrite)
{
    const bool haveLnkinfo = !QStandardPaths::findExecutable("lnkinfo").isEmpty();
    const bool haveExiftool = !QStandardPaths::findExecutable("exiftool").isEmpty();
    if (!haveLnkinfo && !haveExiftool)
        GTEST_SKIP() << "neither lnkinfo (liblnk-utils) nor exiftool is installed";

    Temp.MakeFile("Programme/Werkzeug.exe", "MZ");
    Temp.MakeDir("Ablage/Fotos");
    Temp.MakeFile(QString::fromUtf8("Übersicht/Grüße €.txt"), "x");
    const TTargetCase cases[] = {
        {"file", "C:\\Programme\\Werkzeug.exe", "C:\\Programme\\Werkzeug.exe", false},
        {"folder", "C:\\Ablage\\Fotos", "C:\\Ablage\\Fotos", false},
        {"missing target", "C:\\Ablage\\fehlt.txt", "C:\\Ablage\\fehlt.txt", false},
        {"non-ASCII", QString::fromUtf8("C:\\Übersicht\\Grüße €.txt"), QString::fromUtf8("C:\\Übersicht\\Grüße €.txt"),
         false},
        {"UNC", "\\\\srv\\Daten\\Berichte\\Juni.txt", "\\\\srv\\Daten\\Berichte\\Juni.txt", true},
        {"drive mapped to a share", "N:\\Berichte\\Juni.txt", "\\\\srv\\Daten\\Berichte\\Juni.txt", true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString link = Links + QString("\\case%1.lnk").arg(++n);
        const QString args = QString::fromUtf8("--modus \"schnell\" ä");
        const QString workDir = QString::fromUtf8("C:\\Arbeitsordner Ü");
        const QString description = QString::fromUtf8("Beschreibung für %1").arg(c.what);
        CreateShortcut(link, c.target, args, workDir, description);
        const QString file = Linux(link.mid(3));
        ASSERT_TRUE(QFileInfo::exists(file));

        QString target, a, w, d;
        ASSERT_TRUE(ReadShortcut(link, target, a, w, d));
        EXPECT_EQ(target, c.readBack);
        EXPECT_EQ(a, args);
        EXPECT_EQ(w, workDir);
        EXPECT_EQ(d, description);

        if (haveLnkinfo) {
            const QString out = RunTool("lnkinfo", {file});
            EXPECT_EQ(Field(out, c.network ? "Network path" : "Local path"), c.readBack) << out.toStdString();
            EXPECT_EQ(Field(out, "Description"), description);
            EXPECT_EQ(Field(out, "Working directory"), workDir);
            EXPECT_EQ(Field(out, "Command line arguments"), args);
            EXPECT_EQ(Field(out, "Icon location"), c.target);
        }
        if (haveExiftool) {
            const QString out = RunTool("exiftool", {"-s", "-LNK:all", file});
            // exiftool misreads the share name, and decodes 8-bit LinkInfo paths as UTF-8
            // (see the samples' notes): compare the local path only where that is harmless.
            if (!c.network && QString(c.readBack).toLatin1() == c.readBack.toUtf8()) {
                EXPECT_EQ(Field(out, "LocalBasePath"), c.readBack) << out.toStdString();
            }
            EXPECT_EQ(Field(out, "Description"), description);
            EXPECT_EQ(Field(out, "WorkingDirectory"), workDir);
            EXPECT_EQ(Field(out, "CommandLineArguments"), args);
            EXPECT_EQ(Field(out, "IconFileName"), c.target);
        }
    }
}

TEST_F(WinShellTest, CreateFolderAndFileShortcutsWithDefaults)
{
    Temp.MakeFile("Daten/liste.txt", "abc");
    for (const QString &target : {QString("C:\\Daten"), QString("C:\\Daten\\liste.txt")}) {
        const QString link = Links + "\\Ziel.lnk";  // the second replaces the first without asking
        CreateShortcut(link, target, "", "", "");
        QString t = "x", a = "x", w = "x", d = "x";
        ASSERT_TRUE(ReadShortcut(link, t, a, w, d));
        EXPECT_EQ(t, target);
        EXPECT_EQ(a, "");  // empty fields read back empty, not "untouched"
        EXPECT_EQ(w, "");
        EXPECT_EQ(d, "");
    }
    EXPECT_EQ(QDir(Linux("links")).entryList(QDir::Files), QStringList{"Ziel.lnk"}) << "no temporary file left";
}

TEST_F(WinShellTest, TargetsAreStoredInTheirFullForm)
{
    Temp.MakeFile("Daten/x.txt");
    const std::pair<const char *, const char *> cases[] = {
        {"\\\\?\\C:\\Daten\\x.txt", "C:\\Daten\\x.txt"},    // long-path prefix
        {"c:/Daten/./x.txt", "C:\\Daten\\x.txt"},           // slashes, drive case, "."
        {"C:\\Daten\\sub\\..\\x.txt", "C:\\Daten\\x.txt"},  // ".."
        {"\\\\?\\UNC\\srv\\Daten\\Berichte\\Juni.txt", "\\\\srv\\Daten\\Berichte\\Juni.txt"},
    };
    for (const auto &[given, stored] : cases) {
        CreateShortcut(Links + "\\t.lnk", given, "", "", "");
        QString t, a, w, d;
        ASSERT_TRUE(ReadShortcut(Links + "\\t.lnk", t, a, w, d)) << given;
        EXPECT_EQ(t, QString(stored)) << given;
    }
}

TEST_F(WinShellTest, FailuresWriteNothingAndLeaveValues)
{
    CreateShortcut("C:\\gibtsnicht\\Neu.lnk", "C:\\home", "", "", "");
    EXPECT_FALSE(QFileInfo::exists(Linux("gibtsnicht")));
    CreateShortcut(Links + "\\bad|name.lnk", "C:\\home", "", "", "");
    CreateShortcut(Links + "\\leer.lnk", "", "", "", "");  // a target the shell refuses
    EXPECT_TRUE(QDir(Linux("links")).isEmpty());

    QString t = "T", a = "A", w = "W", d = "D";
    EXPECT_FALSE(ReadShortcut(Links + "\\fehlt.lnk", t, a, w, d));
    EXPECT_EQ(QStringList({t, a, w, d}), QStringList({"T", "A", "W", "D"}));
}

// WriteShortcut tells why nothing was written, in words a message box can show.
TEST_F(WinShellTest, WriteShortcutReportsTheReason)
{
    struct TCase {
        const char *what;
        QString linkFile, target;
        HRESULT result;
        const char *reason;
    };
    const TCase cases[] = {
        {"missing folder", "C:\\gibtsnicht\\Neu.lnk", "C:\\home", STG_E_PATHNOTFOUND,
         "Der Ordner wurde nicht gefunden."},
        {"forbidden name", Links + "\\bad|name.lnk", "C:\\home", STG_E_INVALIDNAME,
         "Der Name ist als Dateiname nicht zulässig."},
        {"empty target", Links + "\\leer.lnk", "", E_INVALIDARG, "Das Ziel ist kein gültiger Pfad."},
        {"a folder of that name", Links, "C:\\home", STG_E_ACCESSDENIED, "Zugriff verweigert"},
        {"a name of 256 bytes", Links + "\\" + QString(252, 'n') + ".lnk", "C:\\home",
         HResultFromWin32(kernel::ERROR_FILENAME_EXCED_RANGE), "Name zu lang."},
    };
    for (const TCase &c : cases) {
        const HRESULT hr = WriteShortcut(c.linkFile, c.target, "", "", "");
        EXPECT_EQ(hr, c.result) << c.what;
        EXPECT_TRUE(ShortcutFailureText(hr).startsWith(QString::fromUtf8(c.reason))) << c.what;
    }
    const HRESULT longArguments = WriteShortcut(Links + "\\lang.lnk", "C:\\home", QString(70000, 'a'), "", "");
    EXPECT_EQ(ShortcutFailureText(longArguments), "Argumente länger als 65.535 Zeichen.");
    EXPECT_TRUE(QDir(Linux("links")).isEmpty());
    EXPECT_EQ(WriteShortcut(Links + "\\gut.lnk", "C:\\home", "", "", ""), S_OK);
    EXPECT_TRUE(QFileInfo::exists(Linux("links/gut.lnk")));
    EXPECT_EQ(ShortcutFailureText(static_cast<HRESULT>(0x80004005)), "Fehlercode 0x80004005.");
}

// Saving over a symbolic link writes the file it names; the link stays.
TEST_F(WinShellTest, SavingOverASymbolicLinkWritesItsTarget)
{
    Temp.MakeDir("woanders");
    CreateShortcut("C:\\woanders\\ziel.lnk", "C:\\home", "", "", "");
    ASSERT_EQ(::symlink(Linux("woanders/ziel.lnk").toLocal8Bit().constData(),
                        Linux("links/zeiger.lnk").toLocal8Bit().constData()),
              0);
    CreateShortcut(Links + "\\zeiger.lnk", "C:\\mnt", "", "", "");
    EXPECT_TRUE(QFileInfo(Linux("links/zeiger.lnk")).isSymLink());
    QString t, a, w, d;
    ASSERT_TRUE(ReadShortcut("C:\\woanders\\ziel.lnk", t, a, w, d));
    EXPECT_EQ(t, "C:\\mnt");
}

namespace {

// A shortcut to C:\Daten\brief.txt whose StringData (flags and bytes) is given; the
// header, LinkInfo and terminal block come from the codec.
QByteArray LinkWithStrings(std::uint32_t stringFlags, const std::vector<std::uint8_t> &strings,
                           std::uint32_t showCommand = 1)
{
    lnk::TShellLinkFile f;
    f.LinkFlags = lnk::LinkFlags::IsUnicode;
    f.ShowCommand = showCommand;
    f.LinkInfo = lnk::MakeLocalLinkInfo(u"C:\\Daten\\brief.txt", lnk::DriveType::Fixed, 0x1234, u"");
    std::vector<std::uint8_t> bytes = lnk::Write(f);
    const std::uint32_t flags = bytes[0x14] | bytes[0x15] << 8 | bytes[0x16] << 16 | std::uint32_t(bytes[0x17]) << 24;
    const std::uint32_t withStrings = flags | stringFlags;
    for (int i = 0; i < 4; ++i)
        bytes[0x14 + i] = std::uint8_t(withStrings >> (8 * i));
    bytes.insert(bytes.end() - 4, strings.begin(), strings.end());  // before the terminal block
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// A 16-bit count, then the UTF-16 characters of text (count and text may differ).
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

// Wine counts each string's terminating NUL (an empty one has count 1); files that
// hide their arguments give the working folder a count past the end of the file.
TEST_F(WinShellTest, ReadsStringsAsWineAndWindowsWriteAndReadThem)
{
    using namespace lnk::LinkFlags;
    std::vector<std::uint8_t> wine;
    AddString(wine, 10, std::u16string(u"Kommentar\0", 10));
    AddString(wine, 9, std::u16string(u"C:\\Daten\0", 9));
    AddString(wine, 1, std::u16string(u"\0", 1));
    AddString(wine, 19, std::u16string(u"C:\\Daten\\brief.txt\0", 19));
    const QString wineFile = Temp.MakeFile(
        "links/wine.lnk", LinkWithStrings(HasName | HasWorkingDir | HasArguments | HasIconLocation, wine));

    std::vector<std::uint8_t> hidden;
    const std::u16string dir = u"C:\\" + std::u16string(257, u'd');  // 260 characters
    AddString(hidden, 1693, dir);
    AddString(hidden, 5, u"-ruhe");
    const QString hiddenFile = Temp.MakeFile("links/versteckt.lnk",
                                             LinkWithStrings(HasWorkingDir | HasArguments, hidden));

    QString t, a = "A", w, d;
    ASSERT_TRUE(ReadShortcut(WinPath(Temp, wineFile), t, a, w, d));
    EXPECT_EQ(QStringList({t, a, w, d}), QStringList({"C:\\Daten\\brief.txt", "", "C:\\Daten", "Kommentar"}));
    ComPtr<IShellLinkW> link;
    ASSERT_TRUE(
        SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())));
    ASSERT_EQ(link.As<IPersistFile>()->Load(WinPath(Temp, wineFile), STGM_READ), S_OK);
    QString icon;
    int index = -1;
    link->GetIconLocation(icon, &index);
    EXPECT_EQ(icon, "C:\\Daten\\brief.txt");

    t = a = w = d = QString();
    ASSERT_TRUE(ReadShortcut(WinPath(Temp, hiddenFile), t, a, w, d));
    EXPECT_EQ(a, "-ruhe");
    EXPECT_EQ(w, QString::fromStdU16String(dir));
}

// Show commands other than normal, maximised and minimised read as normal.
TEST_F(WinShellTest, StoredShowCommandsOtherThanTheThreeReadAsNormal)
{
    const std::pair<std::uint32_t, int> cases[] = {{0, 1}, {1, 1}, {2, 1},  {3, 3},         {4, 1},
                                                   {5, 1}, {7, 7}, {10, 1}, {0xFFFFFFFF, 1}};
    for (const auto &[stored, expected] : cases) {
        const QString file = Temp.MakeFile("links/show.lnk", LinkWithStrings(0, {}, stored));
        ComPtr<IShellLinkW> link;
        ASSERT_TRUE(SUCCEEDED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())));
        ASSERT_EQ(link.As<IPersistFile>()->Load(WinPath(Temp, file), STGM_READ), S_OK) << stored;
        int show = -1;
        EXPECT_EQ(link->GetShowCmd(&show), S_OK);
        EXPECT_EQ(show, expected) << "stored " << stored;
    }
}

TEST_F(WinShellTest, RelativeNamesAreTakenFromTheCurrentFolder)
{
    // A tree selection without a file-system path leaves the bare name.
    const QString before = kernel::GetCurrentDirectoryW();
    ASSERT_TRUE(kernel::SetCurrentDirectoryW(Links));
    CreateShortcut("Neu.lnk", "C:\\home", "", "", "");
    kernel::SetCurrentDirectoryW(before);
    EXPECT_TRUE(QFileInfo::exists(Linux("links/Neu.lnk")));
}

TEST_F(WinShellTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    // U+F0FF is how a Linux name byte 0xFF that is no UTF-8 shows in Windows paths.
    const QString link = Links + "\\a" + QChar(0xF0FF) + "b.lnk";
    CreateShortcut(link, "C:\\home", "", "", "");
    const QByteArray onDisk = QFile::encodeName(Linux("links"))
                              + "/a\xff"
                                "b.lnk";
    EXPECT_EQ(::access(onDisk.constData(), F_OK), 0);
    QString t;
    QString a, w, d;
    EXPECT_TRUE(ReadShortcut(link, t, a, w, d));
    EXPECT_EQ(t, "C:\\home");
    ::unlink(onDisk.constData());  // Qt's removal of the temporary folder cannot name it
}

// Random text of a given length from all planes (pairs for supplementary characters),
// without NUL and without lone surrogates.
QString RandomText(QRandomGenerator &rng, int length)
{
    QString s;
    while (s.size() < length) {
        char32_t c = rng.bounded(1, 0x110000);
        if ((c >= 0xD800 && c <= 0xDFFF) || (c > 0xFFFF && s.size() + 2 > length))
            continue;
        s += QString::fromUcs4(&c, 1);
    }
    return s;
}

TEST_F(WinShellTest, GeneratedFieldsRoundTripWhole)
{
    Temp.MakeFile("ziel.txt");
    QRandomGenerator rng(20261222);
    const int lengths[] = {0, 1, 2, 259, 260, 261, 517, 1000};
    for (int length : lengths) {
        for (int round = 0; round < 3; ++round) {
            const QString args = RandomText(rng, length), dir = RandomText(rng, length), desc = RandomText(rng, length);
            const QString link = Links + "\\rt.lnk";
            CreateShortcut(link, "C:\\ziel.txt", args, dir, desc);
            QString t, a = "?", w = "?", d = "?";
            ASSERT_TRUE(ReadShortcut(link, t, a, w, d)) << length;
            EXPECT_EQ(t, "C:\\ziel.txt");
            EXPECT_EQ(a, args) << length;
            EXPECT_EQ(w, dir) << length;
            EXPECT_EQ(d, desc) << length;
        }
    }
}

// The real Windows shortcuts read through the program's own path: target, arguments,
// working folder and comment as their manifest lists them.
TEST_F(WinShellTest, ReadsRealWindowsShortcuts)
{
    const QString dir = TestDataLnkDir();
    const QList<TManifestRow> rows = ReadLnkManifest(dir);
    ASSERT_FALSE(rows.isEmpty());
    Temp.MapDrive('T', dir);  // read in place through a drive letter of their own
    int read = 0;
    for (const TManifestRow &row : rows) {
        const QString name = row["file"];
        SCOPED_TRACE(name.toStdString());
        if (!row["byte_walk_errors"].isEmpty())
            continue;  // damaged on purpose: the codec's own tests cover those
        const QString link = "T:\\" + name;
        QString t, a = "?", w = "?", d = "?";
        ASSERT_TRUE(ReadShortcut(link, t, a, w, d));
        ++read;
        const QString network = row.Text("network_path");
        const QString local = row.Text("local_path");
        const QString expected = !network.isEmpty() ? network : local;
        // A list rooted at the user's own folders (desktop, documents) names them for
        // whoever reads it: here our home's folders, on the writer's machine its own.
        // What lies below that folder must agree.
        const QString home = WinPath(Temp, Temp.Home());
        if (!expected.isEmpty() && t.startsWith(home + '\\')) {
            const QString below = t.mid(home.size() + 1).section('\\', 1);
            EXPECT_TRUE(!below.isEmpty() && expected.endsWith('\\' + below, Qt::CaseInsensitive))
                << t.toStdString() << " vs " << expected.toStdString();
        } else if (!expected.isEmpty()) {
            EXPECT_EQ(t, expected);
        }
        for (const auto &[field, value] : {std::pair{"arguments", a}, {"working_dir", w}, {"description", d}}) {
            const QString cell = row.Text(field);
            if (!cell.isEmpty()) {
                EXPECT_EQ(value, cell) << field;
            }
        }
    }
    EXPECT_GT(read, 20);
}

}  // namespace
