#include "support/FileUtils.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "platform/framework/SysUtils.h"
#include "tests/common/TempHome.h"

namespace {

struct TComposeCase {
    const char *path, *name, *ext, *expected;
};

TEST(FileUtils, ComposeFileName)
{
    const TComposeCase cases[] = {
        {"C:\\Links", "Neu", "lnk", "C:\\Links\\Neu.lnk"},         // plain
        {"C:\\Links\\", "Neu", ".lnk", "C:\\Links\\Neu.lnk"},      // trailing delimiter, ext with dot
        {"C:\\Links", "v1.2 Neu", "lnk", "C:\\Links\\v1.2 Neu"},   // a dot anywhere: no extension
        {"C:\\Links", "\\Other\\Neu", "lnk", "\\Other\\Neu.lnk"},  // leading backslash: absolute
        {"C:\\Links", "D:Neu", "lnk", "D:Neu.lnk"},                // drive colon: absolute
        {"", "Neu", "lnk", "Neu.lnk"},                             // no folder: relative name
        {"C:\\Links", "", "lnk", "C:\\Links\\.lnk"},               // empty name
        {"C:\\Links", "Neu", "", "C:\\Links\\Neu"},                // no extension
        {"C:\\Zentrovia", "a.b", "ini", "C:\\Zentrovia\\a.b"},     // executable a.b.exe
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComposeFileName(c.path, c.name, c.ext), QString(c.expected))
            << c.path << " | " << c.name << " | " << c.ext;
}

// The cut is made at the last dot, but only if no backslash follows it: a.tar.gz loses just .gz,
// while a.b\c stays whole. A name that starts with its only dot, such as .profile, is all
// extension and leaves an empty string.
TEST(FileUtils, StripExtension)
{
    const std::pair<const char *, const char *> cases[] = {
        {"a.tar.gz", "a.tar"},
        {"2.0.0.0", "2.0.0"},
        {"2", "2"},            // a version without any dot is used whole
        {"a.b\\c", "a.b\\c"},  // the last dot lies in a folder part
        {".profile", ""},      // the only dot first
        {"C:\\dir\\veltrane", "C:\\dir\\veltrane"},
        {"C:veltrane.exe", "C:veltrane"},  // drive colons are no delimiters here
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(StripExtension(in), QString(out)) << in;
}

TEST(FileUtils, DelimiterPrefixAndRegularEntries)
{
    EXPECT_EQ(AddPathDelimiter(""), "");
    EXPECT_EQ(AddPathDelimiter("C:\\a"), "C:\\a\\");
    EXPECT_EQ(AddPathDelimiter("C:\\a\\"), "C:\\a\\");

    // For a share, one of the two leading backslashes gives way to the prefix: \\srv\share\x
    // becomes \\?\UNC\srv\share\x. Relative names and paths with a single leading backslash come
    // back unchanged, but an empty path yields the bare prefix.
    const std::pair<const char *, const char *> prefixes[] = {
        {"\\\\?\\C:\\a", "\\\\?\\C:\\a"},  // already prefixed
        {"\\\\?\\UNC\\srv\\sh", "\\\\?\\UNC\\srv\\sh"},
        {"\\\\srv\\share\\x", "\\\\?\\UNC\\srv\\share\\x"},  // UNC, inserted once
        {"C:\\a", "\\\\?\\C:\\a"},
        {"", "\\\\?\\"},
        {"rel\\a", "rel\\a"},
        {"\\a", "\\a"},
    };
    for (const auto &[in, out] : prefixes)
        EXPECT_EQ(AddLongPathPrefix(in), QString(out)) << in;
    // A prefixed path itself begins with two backslashes, so the second call has to recognise the
    // prefix before it looks for a share; otherwise UNC would be inserted twice.
    EXPECT_EQ(AddLongPathPrefix(AddLongPathPrefix("\\\\srv\\s")), "\\\\?\\UNC\\srv\\s");

    EXPECT_FALSE(IsRegularEntry("."));
    EXPECT_FALSE(IsRegularEntry(".."));
    EXPECT_TRUE(IsRegularEntry("..."));
    EXPECT_TRUE(IsRegularEntry(".hidden"));
    // The second argument is a set of single leading characters, not a prefix: ~tmp is refused
    // although it does not start with ~$.
    EXPECT_FALSE(IsRegularEntry("~tmp", "~$"));
    EXPECT_TRUE(IsRegularEntry("tmp", "~$"));
}

TEST(SysUtils, FileNameParts)
{
    // A colon ends the folder part as a backslash does, so C:b.txt splits into C: and b.txt. The
    // path keeps its final delimiter, which makes path plus file name the original string in each
    // row.
    struct {
        const char *name, *path, *file, *ext;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\", "b.txt", ".txt"},
        {"C:b.txt", "C:", "b.txt", ".txt"},
        {"C:\\a.d\\b", "C:\\a.d\\", "b", ""},
        {"b", "", "b", ""},
        {"\\\\srv\\sh\\x.tar.gz", "\\\\srv\\sh\\", "x.tar.gz", ".gz"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), QString(c.path)) << c.name;
        EXPECT_EQ(ExtractFileName(c.name), QString(c.file)) << c.name;
        EXPECT_EQ(ExtractFileExt(c.name), QString(c.ext)) << c.name;
    }
    EXPECT_EQ(ChangeFileExt("C:\\a\\b.txt", ""), "C:\\a\\b");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:"), "C:\\");
}

TEST(SysUtils, EscapeControlsForMessages)
{
    // The texts are char16_t literals so that \x85 is one UTF-16 unit, the control character
    // itself, and not a stray byte of UTF-8. A control character turns into \x and two lowercase
    // hex digits, so a line feed, value 10, shows as \x0a. The range ends at 9f: a0, the no-break
    // space, stays.
    struct {
        const char16_t *text, *shown;
    } cases[] = {
        {u"Zeile\nZwei\r", u"Zeile\\x0aZwei\\x0d"},      // line breaks of their own
        {u"a\x1b[2Jb\tc", u"a\\x1b[2Jb\\x09c"},          // a terminal's escape, a tab
        {u"\x7f\x85\x9f", u"\\x7f\\x85\\x9f"},           // DEL and the C1 controls
        {u"Grüße\xa0\u20ac\\x", u"Grüße\xa0\u20ac\\x"},  // printable text stays, backslashes too
    };
    for (const auto &c : cases)
        EXPECT_EQ(EscapeControls(QString::fromUtf16(c.text)), QString::fromUtf16(c.shown));
}

// A folder tree under the temporary C: drive; paths are given relative to its root.
class FolderTree : public TempHomeTest {
public:
    // The body runs before the base class destructor. An immutable file cannot be deleted, so the
    // flag has to come off before the temporary folder can be cleared.
    ~FolderTree() override
    {
        for (const QString &file : FImmutable)
            SetImmutable(file, false);
        // MNT_DETACH takes the mount out of the tree at once, even if something on it is still in
        // use; a plain unmount would fail as busy then.
        for (const QString &mount : FMounts)
            umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
    }

    // Works on a copy because QString::replace changes the string in place. top/sub becomes
    // C:\top\sub, the same entry that Linux() names.
    static QString Win(const QString &relative) { return "C:\\" + QString(relative).replace('/', '\\'); }
    QString Linux(const QString &relative) const { return Temp.Root() + '/' + relative; }
    // QFileInfo::exists follows links and reports false for one whose target is gone, so a
    // dangling link needs the separate check to count as present.
    bool Exists(const QString &relative) const { return QFileInfo::exists(Linux(relative)) || IsLink(relative); }
    bool IsLink(const QString &relative) const { return QFileInfo(Linux(relative)).isSymLink(); }
    void File(const QString &relative, qsizetype size = 0) { Temp.MakeFile(relative, QByteArray(size, 'x')); }
    void Dir(const QString &relative) { Temp.MakeDir(relative); }
    // Mode 0555 takes the write bit from everyone. On a folder this keeps ordinary users from
    // adding or removing entries, so its contents must be made first.
    void ReadOnly(const QString &relative) { chmod(QFile::encodeName(Linux(relative)).constData(), 0555); }
    void Fifo(const QString &relative) { mkfifo(QFile::encodeName(Linux(relative)).constData(), 0644); }
    void Link(const QString &relative, const QString &target)
    {
        // The target need not exist, which is how the dangling link is made. A failed ASSERT
        // leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(QFile::link(target, Linux(relative))) << qPrintable(relative);
    }

    // A file that not even root may delete; false when the file system refuses the flag.
    bool Lock(const QString &relative)
    {
        File(relative);
        if (!SetImmutable(Linux(relative), true))
            return false;
        FImmutable.append(Linux(relative));
        return true;
    }

    // A fresh tmpfs at the (new) folder; false when mounting is not allowed here.
    bool Mount(const QString &relative)
    {
        Dir(relative);
        // The new mount hides whatever the folder held, so files meant to lie on it have to be
        // created after this call.
        if (mount("veltrane-test", QFile::encodeName(Linux(relative)).constData(), "tmpfs", 0, "size=1m") != 0)
            return false;
        FMounts.append(Linux(relative));
        return true;
    }

private:
    static bool SetImmutable(const QString &linux, bool on)
    {
        // O_NOFOLLOW makes the open fail on a link instead of changing the flag of its target. A
        // read-only descriptor is enough for the flag calls.
        const int fd = open(QFile::encodeName(linux).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // The other flags read above are written back unchanged. If reading failed, flags was
        // still 0, and the && below keeps that from being written over the real ones.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    }

    QStringList FImmutable;
    QStringList FMounts;
};

TEST_F(FolderTree, DeleteDirectoryResetsAttributesOfEveryKindOfEntry)
{
    const struct {
        const char *what;
        std::function<void(FolderTree &)> make;
    } cases[] = {
        {"read-only file",
         [](FolderTree &t) {
             t.File("top/sub/ro.txt", 10);
             t.ReadOnly("top/sub/ro.txt");
         }},
        {"hidden file", [](FolderTree &t) { t.File("top/sub/.versteckt"); }},
        {"read-only hidden file in a hidden folder",
         [](FolderTree &t) {
             t.File("top/.sub/.ro");
             t.ReadOnly("top/.sub/.ro");
         }},
        {"read-only folder",
         [](FolderTree &t) {
             t.File("top/sub/ro/x.txt");
             t.ReadOnly("top/sub/ro");
         }},
        {"pipe (a system entry)",
         [](FolderTree &t) {
             t.Dir("top/sub");
             t.Fifo("top/sub/pipe");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.make(*this);
        // Proves that the case built something: DeleteDirectory also returns true for a missing
        // folder, so an empty setup would pass unnoticed.
        ASSERT_GT(CountFiles(Win("top"), true), 0);
        EXPECT_TRUE(DeleteDirectory(Win("top")));
        EXPECT_FALSE(Exists("top"));
    }
}

TEST_F(FolderTree, LockedFileThreeLevelsDownKeepsOnlyTheFoldersAboveIt)
{
    // Root may delete anything in any folder, so the file is made immutable instead.
    File("top/eins.txt");
    File("top/a/zwei.txt");
    File("top/a/b/.drei");
    File("top/a/b/c/frei.txt");
    File("top/a/b/nachbar/vier.txt");
    File("top/a/b/nachbar/tief/fuenf.txt");
    Dir("top/leer");
    if (!Lock("top/a/b/c/gesperrt"))
        GTEST_SKIP() << "the file system here refuses the immutable flag (FS_IOC_SETFLAGS): " << std::strerror(errno);

    int dirs = 0, files = 0, errors = 0;
    DeleteTree(Win("top"), QString(), dirs, files, errors);
    EXPECT_EQ(files, 6);
    EXPECT_EQ(dirs, 3);    // leer, nachbar, nachbar/tief
    EXPECT_EQ(errors, 4);  // the locked file, then b, a and top that are not empty
    const QStringList remaining = {"top", "top/a", "top/a/b", "top/a/b/c", "top/a/b/c/gesperrt"};
    for (const QString &path : remaining)
        EXPECT_TRUE(Exists(path)) << qPrintable(path);
    for (const char *path :
         {"top/eins.txt", "top/a/zwei.txt", "top/a/b/.drei", "top/a/b/c/frei.txt", "top/a/b/nachbar", "top/leer"})
        EXPECT_FALSE(Exists(path)) << path;
    EXPECT_FALSE(DeleteDirectory(Win("top")));

    // The counters are added to, never reset.
    DeleteTree(Win("top"), QString(), dirs, files, errors);
    EXPECT_EQ(errors, 8);
}

TEST_F(FolderTree, EmptyOrMissingStartFolder)
{
    Dir("leer");
    EXPECT_TRUE(DeleteDirectory(Win("leer")));
    EXPECT_FALSE(Exists("leer"));
    EXPECT_TRUE(DeleteDirectory(Win("fehlt")));  // nothing to delete, nothing failed

    int dirs = 0, files = 0, errors = 0;
    File("datei.txt");
    DeleteTree(Win("datei.txt"), QString(), dirs, files, errors);  // not a folder
    DeleteTree(Win("fehlt"), QString(), dirs, files, errors);
    EXPECT_EQ(dirs + files + errors, 0);
    EXPECT_TRUE(Exists("datei.txt"));
}

TEST_F(FolderTree, CountFilesCountsFilesNeverFolders)
{
    File("top/a.txt", 3);
    File("top/.versteckt", 4);
    Fifo("top/pipe");
    File("top/sub/b.txt", 5);
    File("top/sub/deeper/.c", 6);
    Dir("top/sub/leer");
    Dir("nurordner/x/y");

    struct {
        const char *dir;
        bool recursive;
        int count;
    } cases[] = {
        {"top", false, 3},  // a.txt, the hidden file and the pipe
        {"top", true, 5},   // and the files in all subfolders
        {"top/sub", false, 1}, {"top/sub/leer", true, 0}, {"nurordner", true, 0},  // folders are never counted
        {"fehlt", true, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CountFiles(Win(c.dir), c.recursive), c.count) << c.dir << " recursive " << c.recursive;

    // Starts from values other than 0 to show that the results are added. Only sub is scanned:
    // b.txt with 5 bytes and .c with 6 give 111, and two files bring the count to 3; a.txt and
    // .versteckt above it stay out.
    std::int64_t size = 100;
    int count = 1;  // added to, not reset
    ScanDirectory(Win("top"), "sub", true, size, count);
    EXPECT_EQ(size, 100 + 5 + 6);
    EXPECT_EQ(count, 1 + 2);
}

TEST_F(FolderTree, PathsLongerThan260Characters)
{
    QString deep = "top";
    for (int level = 0; level < 6; ++level)
        deep += '/' + QString(60, QChar('a' + level));
    File(deep + "/unten.txt", 7);
    File(deep + "/.auch");
    File("top/oben.txt");
    ASSERT_GT(Win(deep).size(), 260);

    EXPECT_EQ(CountFiles(Win(deep), false), 2);
    EXPECT_EQ(CountFiles(Win("top"), true), 3);
    EXPECT_TRUE(DeleteDirectory(Win("top")));
    EXPECT_FALSE(Exists("top"));
}

TEST_F(FolderTree, LinksAreRemovedNeverFollowed)
{
    File("draussen/eins.txt");
    File("draussen/unter/zwei.txt");
    File("top/echt/drei.txt");
    Link("top/ordnerlink", Linux("draussen"));
    Link("top/echt/dateilink", Linux("draussen/eins.txt"));
    Link("top/kaputt", Linux("gibtsnicht"));
    Link("startlink", Linux("draussen"));

    // Through the link there would be two more.
    EXPECT_EQ(CountFiles(Win("top"), true), 3);  // drei.txt, dateilink, kaputt

    // A link to a folder is counted among the folders when deleted, while a link to a file or to
    // nothing is counted as a file. CountFiles agrees: it leaves ordnerlink out but includes
    // kaputt.
    int dirs = 0, files = 0, errors = 0;
    DeleteTree(Win("top"), QString(), dirs, files, errors);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(files, 3);
    EXPECT_EQ(dirs, 3);  // ordnerlink, echt, top
    EXPECT_FALSE(Exists("top"));

    // A start folder that is a link: only the link goes.
    EXPECT_TRUE(DeleteDirectory(Win("startlink")));
    EXPECT_FALSE(Exists("startlink"));

    for (const char *kept : {"draussen/eins.txt", "draussen/unter/zwei.txt"})
        EXPECT_TRUE(QFileInfo(Linux(kept)).isFile()) << kept;
}

TEST_F(FolderTree, MountPointsAreLeftAlone)
{
    File("top/eigen/a.txt");
    if (!Mount("top/eingehaengt"))
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Created after the mount, so both files lie on the tmpfs and not in the folder beneath it.
    File("top/eingehaengt/fremd.txt");
    File("top/eingehaengt/unter/fremd2.txt");

    EXPECT_EQ(CountFiles(Win("top"), true), 1);
    EXPECT_EQ(CountFiles(Win("top/eingehaengt"), true), 2);  // chosen as the start: its own tree

    int dirs = 0, files = 0, errors = 0;
    DeleteTree(Win("top"), QString(), dirs, files, errors);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(dirs, 1);    // eigen
    EXPECT_EQ(errors, 2);  // the mount point, and top that is not empty
    EXPECT_FALSE(Exists("top/eigen"));
    EXPECT_TRUE(QFileInfo(Linux("top/eingehaengt/fremd.txt")).isFile());
    EXPECT_TRUE(QFileInfo(Linux("top/eingehaengt/unter/fremd2.txt")).isFile());
}

}  // namespace
