// Drive map, SMB mounts, translation between Windows and Linux paths, volumes.
#include "platform/kernel/Paths.h"

#include <atomic>
#include <cstring>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "platform/kernel/Files.h"
#include "tests/common/QStringPrinter.h"
#include "tests/common/TempHome.h"

using namespace kernel;

namespace {

// Restores one environment variable that TTempHome does not manage.
class TEnvGuard {
public:
    explicit TEnvGuard(const char *name) : FName(name)
    {
        if (qEnvironmentVariableIsSet(name))
            FOld = qgetenv(name);
    }
    ~TEnvGuard()
    {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    std::optional<QByteArray> FOld;
};

void WriteFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

QString DriveRoot(QChar letter)
{
    for (const TDrive &drive : DriveMap()) {
        if (drive.Letter == letter)
            return drive.LinuxRoot;
    }
    return {};
}

class PathsTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        Temp.MakeDir("Daten/Sub");
        Temp.MakeFile("Daten/Brief.TXT", "x");
        Temp.MakeFile("amb/Foo");
        Temp.MakeFile("amb/FOO");
        Temp.MakeFile("odd/a:b?c");
        Temp.MakeDir("mnt/smb/sub");
        Temp.MakeDir("mnt/sp ace");
        Temp.MapDrive('D', Temp.Root() + "/d-drive");
        // Octal escapes as the kernel writes them; an NFS mount, a non-UNC source and an
        // escaped NUL (which no real mount point holds) are ignored.
        WriteFile(Temp.Root() + "/mounts", "/dev/vda / ext4 rw 0 0\n"
                                           "//srv/Daten "
                                               + Temp.Root().toUtf8()
                                               + "/mnt/smb cifs rw,vers=3.0 0 0\n"
                                                 "//srv/with\\040space "
                                               + Temp.Root().toUtf8()
                                               + "/mnt/sp\\040ace smb3 rw 0 0\n"
                                                 "srv:/export "
                                               + Temp.Root().toUtf8()
                                               + "/mnt/nfs nfs4 rw 0 0\n"
                                                 "garbage cifs\n"
                                                 "//srv/nul "
                                               + Temp.Root().toUtf8() + "/mnt/a\\000b cifs rw 0 0\n");
        qputenv("VELTRANE_MOUNTS", (Temp.Root() + "/mounts").toUtf8());
    }
    QString R(const QString &relative) const { return relative.isEmpty() ? Temp.Root() : Temp.Root() + '/' + relative; }
};

TEST_F(PathsTest, WindowsToLinuxTranslatesAndRefuses)
{
    struct TCase {
        const char16_t *Windows;
        std::optional<QString> Linux;  // relative to the temporary root; nullopt: refused
    };
    const QString forbidden = QStringLiteral("odd/a:b?c");
    const TCase cases[] = {
        {u"C:\\Daten\\Sub", "Daten/Sub"},
        {u"c:\\daten\\sub", "Daten/Sub"},  // drive letter and names ignoring case
        {u"C:/Daten/Sub/", "Daten/Sub"},   // forward slashes, trailing separator
        {u"C:\\Daten\\Sub\\", "Daten/Sub"},
        {u"C:", ""},  // the drive alone is its root
        {u"C:\\", ""},
        {u"C:\\\\Daten\\\\\\Sub", "Daten/Sub"},  // doubled separators
        {u"\\\\?\\C:\\Daten\\brief.txt", "Daten/Brief.TXT"},
        {u"C:\\Daten\\.\\Sub\\..\\Brief.txt", "Daten/Brief.TXT"},
        {u"C:\\DATEN\\neu\\datei.txt", "Daten/neu/datei.txt"},  // missing parts kept as written
        {u"C:\\amb\\Foo", "amb/Foo"},                           // an exact match wins over others
        {u"C:\\amb\\foo", std::nullopt},                        // two matches ignoring case, none exact
        {u"C:\\odd\\a\uF03Ab\uF03Fc", forbidden},
        {u"C:\\odd\\A\uF03AB\uF03FC", forbidden},
        {u"C:\\odd\\x\uF02F..\uF02Fy", QStringLiteral("odd/x\uF02F..\uF02Fy")},  // never a separator
        {u"D:\\", "d-drive"},
        {u"d:\\x", "d-drive/x"},
        {u"\\\\srv\\Daten\\sub", "mnt/smb/sub"},
        {u"\\\\SRV\\daten", "mnt/smb"},  // server and share ignoring case
        {u"\\\\?\\UNC\\srv\\Daten\\sub\\x", "mnt/smb/sub/x"},
        {u"//srv/Daten/sub", "mnt/smb/sub"},
        {u"\\\\srv\\with space\\a", "mnt/sp ace/a"},
        {u"C:\\..", std::nullopt},  // above the drive's folder
        {u"C:\\Daten\\..\\..\\etc", std::nullopt},
        {u"\\\\srv\\Daten\\..", std::nullopt},  // above the share's folder
        {u"Daten\\Sub", std::nullopt},          // relative
        {u"C:Daten", std::nullopt},             // relative to the drive's current folder
        {u"\\Daten", std::nullopt},
        {u"", std::nullopt},
        {u"Q:\\x", std::nullopt},             // unknown drive
        {u"\\\\other\\Daten", std::nullopt},  // share not mounted
        {u"\\\\srv\\export", std::nullopt},   // NFS is no SMB share
        {u"\\\\srv", std::nullopt},
        {u"\\\\?\\GLOBALROOT\\x", std::nullopt},
    };
    for (const TCase &c : cases) {
        const QString windows = QString::fromUtf16(c.Windows);
        const std::optional<QString> linux = WindowsToLinux(windows);
        if (c.Linux)
            EXPECT_EQ(linux.value_or("<none>"), R(*c.Linux)) << windows.toStdString();
        else
            EXPECT_FALSE(linux) << windows.toStdString() << " -> " << linux->toStdString();
    }
    EXPECT_FALSE(WindowsToLinux(QStringLiteral("C:\\a") + QChar(0) + "b"));
}

// A folder's names for case folding are kept between look-ups: an entry made later is
// still found, in a folder changed just now and in one unchanged for long, and
// look-ups in more folders than are kept stay right.
TEST_F(PathsTest, CaseFoldingSeesNewEntriesAndManyFolders)
{
    Temp.MakeDir("frisch");
    Temp.MakeDir("alt");
    for (const char *folder : {"frisch", "alt"}) {
        const QString windows = QStringLiteral("C:\\") + folder + QStringLiteral("\\NEU.txt");
        if (QByteArray(folder) == "alt") {
            // Unchanged for an hour: its listing is trusted until the folder changes.
            const QByteArray linux = R(QString::fromLatin1(folder)).toUtf8();
            const timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
            ASSERT_EQ(utimes(linux.constData(), old), 0);
        }
        EXPECT_EQ(WindowsToLinux(windows).value_or("<none>"), R(QString::fromLatin1(folder) + "/NEU.txt")) << folder;
        Temp.MakeFile(QString::fromLatin1(folder) + "/neu.TXT", "x");
        EXPECT_EQ(WindowsToLinux(windows).value_or("<none>"), R(QString::fromLatin1(folder) + "/neu.TXT")) << folder;
    }
    // Every hundredth folder holds the file; the others keep the name as written.
    constexpr int Folders = 4200;
    for (int i = 0; i < Folders; ++i) {
        if (i % 100 == 0)
            Temp.MakeFile(QStringLiteral("viele/%1/Datei").arg(i), "x");
        else
            Temp.MakeDir(QStringLiteral("viele/%1").arg(i));
    }
    int found = 0;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < Folders; ++i)
            found += WindowsToLinux(QStringLiteral("C:\\viele\\%1\\DATEI").arg(i))
                     == R(QStringLiteral("viele/%1/").arg(i) + (i % 100 == 0 ? "Datei" : "DATEI"));
    EXPECT_EQ(found, 2 * Folders);
}

// The one parser of Windows paths under each of its options. The file system uses the
// defaults; the shell's namespace sets both (its splitting is this parser).
TEST(ParseWindowsPath, EachOptionChangesOnlyItsOwnCases)
{
    struct TCase {
        const char16_t *Input;
        // Under: the defaults, ServerAlone, DotDotStopsAtRoot, both (the shell's).
        // The formatted result, with a trailing '\' when the text ended in one; "-": refused.
        const char16_t *Results[4];
    };
    const TCase cases[] = {
        {u"C:\\a\\b", {u"C:\\a\\b", u"C:\\a\\b", u"C:\\a\\b", u"C:\\a\\b"}},
        {u"c:/a/./b/", {u"C:\\a\\b\\", u"C:\\a\\b\\", u"C:\\a\\b\\", u"C:\\a\\b\\"}},
        {u"C:", {u"C:\\", u"C:\\", u"C:\\", u"C:\\"}},
        // The device prefix names the drive, never a server called ".".
        {u"\\\\.\\C:\\a", {u"C:\\a", u"C:\\a", u"C:\\a", u"C:\\a"}},
        {u"\\\\?\\C:\\a", {u"C:\\a", u"C:\\a", u"C:\\a", u"C:\\a"}},
        {u"\\\\?\\unc\\srv\\sh\\a", {u"\\\\srv\\sh\\a", u"\\\\srv\\sh\\a", u"\\\\srv\\sh\\a", u"\\\\srv\\sh\\a"}},
        {u"\\\\srv\\sh", {u"\\\\srv\\sh", u"\\\\srv\\sh", u"\\\\srv\\sh", u"\\\\srv\\sh"}},
        // ".." above the root.
        {u"C:\\..", {u"-", u"-", u"C:\\", u"C:\\"}},
        {u"C:\\a\\..\\..\\b", {u"-", u"-", u"C:\\b", u"C:\\b"}},
        {u"\\\\srv\\sh\\..", {u"-", u"-", u"\\\\srv\\sh", u"\\\\srv\\sh"}},
        // A server without a share.
        {u"\\\\srv", {u"-", u"\\\\srv", u"-", u"\\\\srv"}},
        {u"\\\\srv\\", {u"-", u"\\\\srv", u"-", u"\\\\srv"}},
        {u"\\\\?\\UNC\\srv", {u"-", u"\\\\srv", u"-", u"\\\\srv"}},
        {u"\\\\srv\\\\x", {u"-", u"-", u"-", u"-"}},  // an empty share with a path below it
        // Never a path, whatever the options.
        {u"\\\\", {u"-", u"-", u"-", u"-"}},
        {u"C:a", {u"-", u"-", u"-", u"-"}},  // relative to the drive's current folder
        {u"a\\b", {u"-", u"-", u"-", u"-"}},
        {u"\\a", {u"-", u"-", u"-", u"-"}},
        {u"1:\\a", {u"-", u"-", u"-", u"-"}},
        {u"\\\\?\\GLOBALROOT\\x", {u"-", u"-", u"-", u"-"}},
    };
    const TWindowsPathOptions options[4] = {
        {}, {.ServerAlone = true}, {.DotDotStopsAtRoot = true}, {.ServerAlone = true, .DotDotStopsAtRoot = true}};
    for (const TCase &c : cases) {
        const QString input = QString::fromUtf16(c.Input);
        for (int i = 0; i < 4; ++i) {
            const std::optional<TWindowsPath> parsed = ParseWindowsPath(input, options[i]);
            QString got = QStringLiteral("-");
            if (parsed)
                got = FormatWindowsPath(*parsed) + (parsed->TrailingSeparator ? QStringLiteral("\\") : QString());
            EXPECT_EQ(got, QString::fromUtf16(c.Results[i])) << input.toStdString() << " under option set " << i;
        }
    }
    EXPECT_FALSE(ParseWindowsPath(QStringLiteral("C:\\a") + QChar(0), options[3]));
}

TEST_F(PathsTest, LinuxToWindowsChoosesDeepestDrive)
{
    Temp.MapDrive('F', R("d-drive"));  // same folder as D: -- the lower letter wins
    Temp.MapDrive('G', R("Daten"));
    struct TCase {
        QString Linux;
        std::optional<QString> Windows;
    };
    const TCase cases[] = {
        {R(""), "C:\\"},
        {R("Daten"), "G:\\"},  // G:'s folder lies deeper than C:'s
        {R("Daten/Sub/x.txt"), "G:\\Sub\\x.txt"},
        {R("d-drive/x"), "D:\\x"},
        {R("./amb/../odd//a:b?c"), QStringLiteral("C:\\odd\\a\uF03Ab\uF03Fc")},
        {R("amb") + "/../../..", "Z:\\"},  // above the temporary root only "/" (Z:) covers it
        {"/usr/bin", "Z:\\usr\\bin"},
        {"relative/path", std::nullopt},
        {"", std::nullopt},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(LinuxToWindows(c.Linux), c.Windows) << c.Linux.toStdString();
}

TEST_F(PathsTest, LinuxToWindowsFallsBackToShares)
{
    // A drive map without drives: only the mount table covers paths.
    Temp.MakeDir("nodrives");
    qputenv("VELTRANE_DOSDEVICES", R("nodrives").toUtf8());
    EXPECT_TRUE(DriveMap().isEmpty());
    EXPECT_EQ(LinuxToWindows(R("mnt/smb/sub/x")), QString("\\\\srv\\Daten\\sub\\x"));
    EXPECT_EQ(LinuxToWindows(R("mnt/smb")), QString("\\\\srv\\Daten"));
    EXPECT_EQ(LinuxToWindows(R("mnt/sp ace")), QString("\\\\srv\\with space"));
    EXPECT_FALSE(LinuxToWindows(R("Daten")));
    EXPECT_FALSE(WindowsToLinux("C:\\"));
}

TEST_F(PathsTest, NamesThatAreNotUtf8SurviveTheRoundTrip)
{
    const QByteArray bytes = QFile::encodeName(R("odd")) + "/bad\xff\xc3(.txt";
    WriteFile(LinuxPathFromBytes(bytes), "x");
    EXPECT_EQ(LinuxPathToBytes(LinuxPathFromBytes(bytes)), bytes);
    const std::optional<QString> windows = LinuxToWindows(LinuxPathFromBytes(bytes));
    ASSERT_TRUE(windows);
    EXPECT_EQ(*windows, QStringLiteral("C:\\odd\\bad\uF0FF\uF0C3(.txt"));
    const std::optional<QString> back = WindowsToLinux(windows->toLower());
    ASSERT_TRUE(back);
    EXPECT_EQ(LinuxPathToBytes(*back), bytes);
    EXPECT_TRUE(FileExists(*windows));
    // Valid UTF-8 stays as it is, including characters outside the BMP.
    const QString text = QStringLiteral("C:\\Daten\\Grüße \U0001F600");
    EXPECT_EQ(LinuxPathToBytes(*WindowsToLinux(text)), QFile::encodeName(R(QStringLiteral("Daten/Grüße \U0001F600"))));
}

TEST_F(PathsTest, DriveMapReadsDosDevicesAndFollowsChanges)
{
    QFile::link(R("Daten"), Temp.DosDevices() + "/c::");          // a raw device entry
    QFile::link(R("does-not-exist"), Temp.DosDevices() + "/y:");  // dangling
    QFile::link(R("Daten"), Temp.DosDevices() + "/X:");           // upper case accepted
    WriteFile(Temp.DosDevices() + "/w:", "not a folder");
    QString letters;
    for (const TDrive &drive : DriveMap())
        letters += drive.Letter;
    EXPECT_EQ(letters, "CDXZ");
    EXPECT_EQ(DriveRoot('X'), R("Daten"));
    EXPECT_EQ(DriveRoot('Z'), "/");

    Temp.MapDrive('H', R("Daten/Sub"));
    EXPECT_EQ(WindowsToLinux("H:\\x"), R("Daten/Sub/x"));
    QFile::remove(Temp.DosDevices() + "/h:");
    EXPECT_FALSE(WindowsToLinux("H:\\x"));
    Temp.MapDrive('D', R("amb"));  // re-pointed
    EXPECT_EQ(WindowsToLinux("D:\\foo"), std::nullopt);
    EXPECT_EQ(WindowsToLinux("D:\\FOO"), R("amb/FOO"));
}

TEST_F(PathsTest, DriveMapFallsBackToWinePrefixThenBuiltIn)
{
    Temp.MakeDir("prefix/drive_c/windows");
    Temp.MakeDir("prefix/dosdevices");
    QFile::link("../drive_c", R("prefix/dosdevices/c:"));  // relative, as Wine writes it
    qunsetenv("VELTRANE_DOSDEVICES");
    qputenv("WINEPREFIX", R("prefix").toUtf8());
    EXPECT_EQ(DriveRoot('C'), R("prefix/drive_c"));
    EXPECT_EQ(WindowsToLinux("C:\\WINDOWS\\x"), R("prefix/drive_c/windows/x"));
    EXPECT_EQ(LinuxToWindows(R("prefix/drive_c/windows")), QString("C:\\windows"));

    qunsetenv("WINEPREFIX");
    const QList<TDrive> builtIn = DriveMap();
    ASSERT_EQ(builtIn.size(), 1);
    EXPECT_EQ(builtIn[0].Letter, 'C');
    EXPECT_EQ(builtIn[0].LinuxRoot, "/");
    EXPECT_EQ(WindowsToLinux("C:\\usr"), QString("/usr"));

    qputenv("VELTRANE_DOSDEVICES", R("missing").toUtf8());  // set but absent: no drives
    EXPECT_TRUE(DriveMap().isEmpty());
}

TEST_F(PathsTest, SmbMountsFromTableAndGvfs)
{
    TEnvGuard runtime("XDG_RUNTIME_DIR");
    const QString gvfs = R("run/gvfs/smb-share:domain=W,server=nas,share=m%C3%BCsik,user=u");
    QDir().mkpath(gvfs);
    QDir().mkpath(R("run/gvfs/sftp:host=other"));
    qputenv("XDG_RUNTIME_DIR", R("run").toUtf8());

    const QList<TSmbMount> mounts = SmbMounts();
    ASSERT_EQ(mounts.size(), 3);
    EXPECT_EQ(mounts[0].Server, "srv");
    EXPECT_EQ(mounts[0].Share, "Daten");
    EXPECT_EQ(mounts[0].MountPoint, R("mnt/smb"));
    EXPECT_EQ(mounts[1].Share, "with space");
    EXPECT_EQ(mounts[1].MountPoint, R("mnt/sp ace"));
    EXPECT_EQ(mounts[2].Server, "nas");
    EXPECT_EQ(mounts[2].Share, QStringLiteral("müsik"));
    EXPECT_EQ(mounts[2].MountPoint, gvfs);
    EXPECT_EQ(WindowsToLinux(QStringLiteral("\\\\NAS\\Müsik\\a")), gvfs + "/a");
}

TEST_F(PathsTest, MountTableListsEveryMountWithItsType)
{
    // Every well-formed line in order, escapes resolved; "garbage cifs" and the escaped NUL are no mounts.
    QStringList lines;
    for (const TMount &mount : MountTable())
        lines << mount.Source + ' ' + mount.MountPoint + ' ' + mount.Type;
    EXPECT_EQ(lines,
              QStringList({"/dev/vda / ext4", "//srv/Daten " + R("mnt/smb") + " cifs",
                           "//srv/with space " + R("mnt/sp ace") + " smb3", "srv:/export " + R("mnt/nfs") + " nfs4"}));
}

// The kernel's table is kept between calls; every mount and unmount, and a move to
// another mount namespace, shows at the next call.
TEST_F(PathsTest, TheKernelsMountTableIsReadAgainAfterEveryChange)
{
    qunsetenv("VELTRANE_MOUNTS");
    if (getuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    const QString point = Temp.MakeDir("hier");
    const auto listed = [&] {
        for (const TMount &mount : MountTable()) {
            if (mount.MountPoint == point)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(listed());  // read, and kept, in the namespace the process began in
    // CTest runs each case in a process of its own: the mounts go away with it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
    const QByteArray target = QFile::encodeName(point);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(mount("veltrane", target.constData(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
        EXPECT_TRUE(listed()) << "round " << round;
        ASSERT_EQ(umount(target.constData()), 0);
        EXPECT_FALSE(listed()) << "round " << round;
    }
}

TEST_F(PathsTest, MountOfAFolderInsideAShare)
{
    Temp.MakeDir("mnt/deep");
    WriteFile(Temp.Root() + "/mounts2", "//srv/Daten/Projekte/2024 " + R("mnt/deep").toUtf8() + " cifs rw 0 0\n");
    qputenv("VELTRANE_MOUNTS", (Temp.Root() + "/mounts2").toUtf8());
    EXPECT_EQ(SmbMounts().value(0).Path, "Projekte\\2024");
    EXPECT_EQ(WindowsToLinux("\\\\srv\\daten\\projekte\\2024\\x"), R("mnt/deep/x"));
    EXPECT_FALSE(WindowsToLinux("\\\\srv\\Daten\\Projekte"));  // the share itself is not mounted
    EXPECT_FALSE(WindowsToLinux("\\\\srv\\Daten\\Projekte\\2024\\..\\2023"));
    const std::optional<TVolumeInfo> volume = VolumeOf("\\\\srv\\Daten\\Projekte\\2024\\x");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->Root, "\\\\srv\\Daten\\");
    EXPECT_EQ(volume->NetName, "\\\\srv\\Daten");
}

TEST_F(PathsTest, AMountTableThatIsAFifoIsNotWaitedOn)
{
    const QByteArray fifo = QFile::encodeName(Temp.Root() + "/mounts-fifo");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    qputenv("VELTRANE_MOUNTS", fifo);
    auto mounts = std::async(std::launch::async, [] { return SmbMounts(); });
    if (mounts.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "waited on the FIFO";
        if (const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
    }
    EXPECT_TRUE(mounts.get().isEmpty());
}

TEST_F(PathsTest, VolumeOfLocalDrives)
{
    const std::optional<TVolumeInfo> c = VolumeOf("c:\\Daten\\Brief.txt");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Root, "C:\\");
    EXPECT_NE(c->DriveType, DRIVE_REMOTE);
    EXPECT_NE(c->DriveType, DRIVE_NO_ROOT_DIR);
    EXPECT_TRUE(c->NetName.isEmpty());
    EXPECT_TRUE(c->DeviceName.isEmpty());
    EXPECT_EQ(VolumeOf("C:\\")->SerialNumber, c->SerialNumber);  // stable across calls
    EXPECT_EQ(VolumeOf("D:\\")->SerialNumber, c->SerialNumber);  // same Linux file system
    EXPECT_EQ(GetDriveTypeW("C:\\"), c->DriveType);

    struct statfs fs;
    if (statfs("/dev/shm", &fs) == 0 && fs.f_type == 0x01021994) {
        QTemporaryDir shm("/dev/shm/veltrane-XXXXXX");
        ASSERT_TRUE(shm.isValid());
        Temp.MapDrive('R', shm.path());
        const std::optional<TVolumeInfo> r = VolumeOf("R:\\");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->DriveType, DRIVE_RAMDISK);
        EXPECT_NE(r->SerialNumber, c->SerialNumber);
    }

    Temp.MapDrive('M', R("gone"));
    EXPECT_EQ(GetDriveTypeW("M:\\"), c->DriveType);
    QDir(R("gone")).removeRecursively();
    EXPECT_EQ(GetDriveTypeW("M:\\"), DRIVE_NO_ROOT_DIR);  // its link now dangles
    EXPECT_EQ(GetDriveTypeW("Q:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_FALSE(VolumeOf("Q:\\"));
    EXPECT_FALSE(VolumeOf("relative"));
}

TEST_F(PathsTest, VolumeOfDrivesAndPathsOnShares)
{
    Temp.MapDrive('S', R("mnt/smb"));
    Temp.MapDrive('T', R("mnt/smb/sub"));
    struct TCase {
        const char *Path;
        const char *Root;
        const char *NetName;
        const char *DeviceName;
    };
    const TCase cases[] = {
        {"S:\\x", "S:\\", "\\\\srv\\Daten", "S:"},
        {"T:\\", "T:\\", "\\\\srv\\Daten\\sub", "T:"},  // a drive on a folder inside the share
        {"\\\\SRV\\daten\\sub\\x", "\\\\srv\\Daten\\", "\\\\srv\\Daten", ""},
        {"\\\\srv\\with space", "\\\\srv\\with space\\", "\\\\srv\\with space", ""},
    };
    for (const TCase &c : cases) {
        const std::optional<TVolumeInfo> volume = VolumeOf(c.Path);
        ASSERT_TRUE(volume) << c.Path;
        EXPECT_EQ(volume->Root, QString(c.Root)) << c.Path;
        EXPECT_EQ(volume->DriveType, DRIVE_REMOTE) << c.Path;
        EXPECT_EQ(volume->NetName, QString(c.NetName)) << c.Path;
        EXPECT_EQ(volume->DeviceName, QString(c.DeviceName)) << c.Path;
        EXPECT_TRUE(volume->Label.isEmpty()) << c.Path;
    }
    EXPECT_EQ(GetDriveTypeW("S:\\"), DRIVE_REMOTE);
    EXPECT_FALSE(VolumeOf("\\\\srv\\unknown\\x"));
    EXPECT_EQ(GetDriveTypeW("\\\\srv\\unknown\\"), DRIVE_NO_ROOT_DIR);
}

TEST_F(PathsTest, TranslationIsSafeWhileTheMapChanges)
{
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    const QString expected = R("Daten/Sub");
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            for (int n = 0; n < 300; ++n) {
                if (WindowsToLinux("c:\\daten\\SUB") != expected
                    || LinuxToWindows(expected) != QString("C:\\Daten\\Sub"))
                    ++wrong;
            }
        });
    }
    for (int n = 0; n < 50; ++n) {
        Temp.MapDrive('K', R("amb"));  // covers neither path, so the results stay
        QFile::remove(Temp.DosDevices() + "/k:");
    }
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
