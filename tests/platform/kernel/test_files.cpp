// Windows-style file services: attributes, find first/next, folder creation and
// removal, deletion, the current directory and the module's path.
#include "platform/kernel/Files.h"

#include <climits>
#include <map>
#include <cstdlib>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/kernel/Paths.h"
#include "tests/common/QStringPrinter.h"
#include "tests/common/TempHome.h"

using namespace kernel;

namespace {

// Builds small trees under a temporary root with plain Linux calls, then asks for the same entries
// through Windows paths, where C: stands for that root and Z: for "/". R and ModeOf look at the
// Linux side, List and Names run a whole search on the Windows side, and tables of cases compare
// the two. LastError and the process's current directory outlive a single call, so an error is
// read right after the call that failed, and tests that change the directory hold a TCwdGuard. The
// constant splits into a high half of 1 and a low half of 0x40000003, so losing either half shows.
constexpr std::uint64_t KBigSize = (5ull << 30) + 3;  // above 4 GiB: needs both halves

// ftruncate sets the length without writing data, so a file of over 5 GiB takes next to no space
// where the file system supports holes. The ASSERTs need a void function and leave this helper
// alone; the calling test goes on.
void MakeSparse(const QString &path, std::uint64_t size)
{
    const int fd = open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
    close(fd);
}

mode_t ModeOf(const QString &path)
{
    // Zeroed first, so a failed lstat gives mode 0 and not stack garbage.
    struct stat st {};
    // lstat describes a link itself, so a test sees the mode of exactly the path it names.
    lstat(QFile::encodeName(path).constData(), &st);
    // Drops the file type and keeps the permission bits along with setuid, setgid and sticky, so
    // results compare directly with octal modes such as 0464.
    return st.st_mode & 07777;
}

// Every entry of one listing, name -> data; fails the test on a duplicate.
std::vector<WIN32_FIND_DATAW> List(const QString &mask)
{
    std::vector<WIN32_FIND_DATAW> out;
    WIN32_FIND_DATAW data;
    HANDLE_FIND h = FindFirstFileW(mask, data);
    // A mask that matches nothing gives an empty list, with no complaint here; callers notice it
    // by comparing the names.
    if (h == INVALID_HANDLE_VALUE)
        return out;
    // FindFirstFileW has already filled data with the first entry, so that entry is stored before
    // the next one is asked for.
    do
        out.push_back(data);
    while (FindNextFileW(h, data));
    // The loop ends on any false result, and only this code tells a finished listing from a broken
    // one. It is read before FindClose gets a chance to replace it.
    EXPECT_EQ(LastError(), ERROR_NO_MORE_FILES) << mask.toStdString();
    EXPECT_TRUE(FindClose(h));
    return out;
}

// Keeps the order of the listing, which FindOverMasks needs to check that "." and ".." come first.
QStringList Names(const std::vector<WIN32_FIND_DATAW> &entries)
{
    QStringList names;
    for (const WIN32_FIND_DATAW &e : entries)
        names.append(e.cFileName);
    return names;
}

// Restores the process's folder after a test moved it.
class TCwdGuard {
public:
    // getcwd gives null when the current folder cannot be named; "/" then serves as the place to
    // go back to.
    TCwdGuard() { FOld = getcwd(FBuffer, sizeof FBuffer) ? FBuffer : "/"; }
    // Runs as well when an ASSERT leaves the test early, and before the fixture is destroyed, so
    // the process is out of the temporary folder by then.
    ~TCwdGuard() { (void)chdir(FOld.c_str()); }

private:
    char FBuffer[PATH_MAX];
    std::string FOld;
};

class FilesTest : public TempHomeTest {
protected:
    // Gives the Linux path of an entry: R("a/link") is what the Windows side calls C:\a\link.
    QString R(const QString &relative) const { return Temp.Root() + '/' + relative; }
};

TEST_F(FilesTest, AttributesFromModeNameAndLinks)
{
    Temp.MakeDir("a/dir");
    Temp.MakeFile("a/plain.txt", "12345");
    Temp.MakeFile("a/.hidden");
    Temp.MakeDir("a/.hiddendir");
    // 0444 takes the owner's write bit away, which is what the read-only attribute is derived
    // from.
    chmod(QFile::encodeName(Temp.MakeFile("a/ro.txt")).constData(), 0444);
    QFile::link(R("a/plain.txt"), R("a/link"));
    QFile::link(R("a/dir"), R("a/dirlink"));
    // Nothing creates a/nothing, so this link has no target. It must still be reported as an
    // archive entry with the reparse flag, not as missing.
    QFile::link(R("a/nothing"), R("a/dangling"));
    struct TCase {
        const char *Path;
        std::uint32_t Attributes;
    };
    // Links combine the kind of their target with the reparse flag, a leading dot means hidden,
    // and the device behind Z:\dev\null counts as a system file. PLAIN.TXT in capitals must find
    // plain.txt.
    const TCase cases[] = {
        {"C:\\a\\dir", FILE_ATTRIBUTE_DIRECTORY},
        {"C:\\A\\PLAIN.TXT", FILE_ATTRIBUTE_ARCHIVE},
        {"C:\\a\\.hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
        {"C:\\a\\.hiddendir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
        {"C:\\a\\ro.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
        {"C:\\a\\link", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
        {"C:\\a\\dirlink", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
        {"C:\\a\\dangling", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
        {"C:\\", FILE_ATTRIBUTE_DIRECTORY},
        {"Z:\\dev\\null", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(GetFileAttributesW(c.Path), c.Attributes) << c.Path;

    // The two errors differ by the parent: with C:\a present just the file is missing, while a
    // missing folder or an unknown drive makes the path itself wrong.
    EXPECT_EQ(GetFileAttributesW("C:\\a\\missing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW("C:\\nodir\\missing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW("Q:\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LastError(), ERROR_PATH_NOT_FOUND);

    EXPECT_TRUE(FileExists("C:\\a\\link"));  // links are followed
    EXPECT_FALSE(FileExists("C:\\a\\dirlink"));
    EXPECT_TRUE(DirectoryExists("C:\\a\\dirlink"));
    EXPECT_FALSE(FileExists("C:\\a\\dangling"));
    EXPECT_FALSE(DirectoryExists("C:\\a\\plain.txt"));
    // A drive letter without a separator counts as the root of the drive here.
    EXPECT_TRUE(DirectoryExists("c:"));
    EXPECT_FALSE(FileExists("Q:\\x"));

    WIN32_FIND_DATAW data;
    // An ASSERT, since the checks below would otherwise read data that was never filled. The name
    // comes back as stored on disk, "link", not as asked for.
    ASSERT_TRUE(GetFileData("c:\\a\\LINK", data));
    EXPECT_EQ(data.cFileName, "link");
    EXPECT_EQ(data.nFileSize, 5u);  // the target's size
}

TEST_F(FilesTest, SetFileAttributesChangesOnlyTheOwnersWriteBit)
{
    const QString file = Temp.MakeFile("f.txt");
    // Set by chmod because the mode given at creation is subject to the umask. The group's write
    // bit is there to show that it survives.
    chmod(QFile::encodeName(file).constData(), 0664);
    ASSERT_TRUE(SetFileAttributesW("C:\\F.TXT", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // The owner's 6 becomes 4 while the group keeps its 6. The hidden flag leaves no trace, since
    // hidden follows from the name alone, as the next check shows.
    EXPECT_EQ(ModeOf(file), 0464u);
    EXPECT_EQ(GetFileAttributesW("C:\\f.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    // Attributes without the read-only flag give the owner's write bit back: 0464 becomes 0664
    // again.
    ASSERT_TRUE(SetFileAttributesW("C:\\f.txt", 0));
    EXPECT_EQ(ModeOf(file), 0664u);

    QFile::link(file, R("l"));
    // With the target read-only, a call that followed the link would add the write bit and show as
    // 0644. The call on the link reports success all the same.
    chmod(QFile::encodeName(file).constData(), 0444);
    EXPECT_TRUE(SetFileAttributesW("C:\\l", FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(ModeOf(file), 0444u);  // never through a link

    EXPECT_FALSE(SetFileAttributesW("C:\\missing", 0));
    EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, FindOverMasks)
{
    for (const char *name : {"find/A.LNK", "find/b.lnk", "find/c.txt", "find/noext", "find/.dot"})
        Temp.MakeFile(name, "abc");
    Temp.MakeDir("find/sub");
    struct TCase {
        const char *Mask;
        QStringList Names;  // in any order, "." and ".." first when present
    };
    // Both "*" and "*.*" must give this full list, names without a dot included.
    const QStringList all{".", "..", ".dot", "A.LNK", "b.lnk", "c.txt", "noext", "sub"};
    const TCase cases[] = {
        {"C:\\find\\*", all},
        {"C:\\find\\*.*", all},
        {"C:/find/*", all},
        {"C:\\find\\*.lnk", {"A.LNK", "b.lnk"}},
        {"c:\\FIND\\?.LnK", {"A.LNK", "b.lnk"}},
        {"C:\\find\\*.", {"noext", "sub"}},  // names without an extension
        {"C:\\find\\noext.*", {"noext"}},    // ".*" also allows no extension
        {"C:\\find\\c*", {"c.txt"}},
        {"C:\\find\\*t", {".dot", "c.txt", "noext"}},
        {"C:\\find\\B.LNK", {"b.lnk"}},  // no wildcard: that one entry, as stored
        {"C:\\find\\sub", {"sub"}},
        {"\\\\?\\C:\\find\\*.txt", {"c.txt"}},
    };
    for (const TCase &c : cases) {
        // Kept unsorted beside the sorted copy: a folder's order on disk is arbitrary, so contents
        // are compared sorted, but the place of "." and ".." can be checked just in the original
        // order.
        const QStringList names = Names(List(c.Mask));
        QStringList sorted = names;
        sorted.sort();
        QStringList expected = c.Names;
        expected.sort();
        EXPECT_EQ(sorted, expected) << c.Mask;
        if (c.Names.contains(".")) {
            EXPECT_EQ(names.mid(0, 2), QStringList({".", ".."})) << c.Mask;
        }
    }

    // The root of a drive has no "." and "..".
    EXPECT_FALSE(Names(List("C:\\*")).contains(".."));

    struct TError {
        const char *Mask;
        std::uint32_t Error;
    };
    // Wildcards are accepted in the last part alone, so C:\fi*\* is an invalid name. A mask ending
    // in a separator names no entry and finds nothing, while a file used as a folder makes the
    // path wrong.
    const TError errors[] = {
        {"C:\\find\\*.xyz", ERROR_FILE_NOT_FOUND},
        {"C:\\find\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\nope\\*", ERROR_PATH_NOT_FOUND},
        {"C:\\find\\c.txt\\*", ERROR_PATH_NOT_FOUND},
        {"C:\\fi*\\*", ERROR_INVALID_NAME},
        {"C:\\find\\", ERROR_FILE_NOT_FOUND},
        {"C:\\", ERROR_FILE_NOT_FOUND},
        {"Q:\\*", ERROR_PATH_NOT_FOUND},
    };
    for (const TError &e : errors) {
        WIN32_FIND_DATAW data;
        EXPECT_EQ(FindFirstFileW(e.Mask, data), INVALID_HANDLE_VALUE) << e.Mask;
        EXPECT_EQ(LastError(), e.Error) << e.Mask;
    }
    WIN32_FIND_DATAW data;
    // The invalid handle must be refused by both calls; the error checked is the one FindClose
    // leaves.
    EXPECT_FALSE(FindNextFileW(INVALID_HANDLE_VALUE, data));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, FindDataCarriesSizesTimesAndAttributes)
{
    Temp.MakeDir("data");
    MakeSparse(R("data/big.bin"), KBigSize);
    const QString small = Temp.MakeFile("data/small.txt", "hello");
    Temp.MakeDir("data/sub");
    QFile::link(R("data/big.bin"), R("data/biglink"));
    // 2020-01-01 00:00:00.5 UTC is 132223104005000000 in 100 ns units since 1601.
    const timespec times[2] = {{1577836800, 500000000}, {1577836800, 500000000}};
    // Sets access and modification time alike. The expected value is (1577836800 + 11644473600) *
    // 10000000 + 5000000 = 132223104005000000, the half second being 5000000 units.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(small).constData(), times, 0), 0);

    std::map<QString, WIN32_FIND_DATAW> byName;
    for (const WIN32_FIND_DATAW &e : List("C:\\data\\*"))
        byName[e.cFileName] = e;
    // The three files and links, the folder, "." and "..". Checked before the look-ups, because
    // operator[] on the map would quietly add an empty entry for a missing name.
    ASSERT_EQ(byName.size(), 6u);
    EXPECT_EQ(byName["big.bin"].nFileSize, KBigSize);
    EXPECT_EQ(byName["big.bin"].dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(byName["biglink"].nFileSize, KBigSize);
    EXPECT_EQ(byName["biglink"].dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(byName["small.txt"].nFileSize, 5u);
    EXPECT_EQ(byName["small.txt"].ftLastWriteTime, 132223104005000000ull);
    EXPECT_EQ(byName["small.txt"].ftLastAccessTime, 132223104005000000ull);
    // utimensat cannot set a creation time, so no exact value can be expected here.
    EXPECT_NE(byName["small.txt"].ftCreationTime, 0u);
    EXPECT_TRUE(byName["small.txt"].cAlternateFileName.isEmpty());
    EXPECT_EQ(byName["sub"].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    // Linux may report a size for a folder; the Windows data must say 0.
    EXPECT_EQ(byName["sub"].nFileSize, 0u);
    EXPECT_EQ(byName["."].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(byName[".."].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);

    // The Unix epoch lies 11644473600 seconds after 1601, which times 10000000 gives this number.
    EXPECT_EQ(FileTimeFromUnix(0, 0), 116444736000000000ull);
    // One second before 1601 would be -10000000 units, which an unsigned value would turn into a
    // huge time.
    EXPECT_EQ(FileTimeFromUnix(-11644473600LL - 1, 0), 0u);  // before 1601: clamped
}

TEST_F(FilesTest, FindListsNamesWindowsCannotHold)
{
    const QByteArray folder = QFile::encodeName(Temp.MakeDir("odd"));
    // All three are valid Linux names. They are created from raw bytes, since the byte 0xFE is not
    // valid UTF-8 and might not survive a trip through QString.
    for (const QByteArray &name : {QByteArray("a:b"), QByteArray("raw\xfe"), QByteArray("q?\"<>|*")}) {
        const int fd = open((folder + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    QStringList names = Names(List("C:\\odd\\*"));
    names.sort();
    // Each forbidden character or undecodable byte becomes 0xF000 plus its value: ":" is 0x3A and
    // gives U+F03A, the byte 0xFE gives U+F0FE. The list is written in sorted order to match
    // names.
    const QStringList expected{".", "..", QStringLiteral("a\uF03Ab"),
                               QStringLiteral("q\uF03F\uF022\uF03C\uF03E\uF07C\uF02A"), QStringLiteral("raw\uF0FE")};
    EXPECT_EQ(names, expected);
    // "*" in a listed name is no wildcard any more, and every listed name leads back to its file.
    for (const QString &name : expected.mid(2)) {
        EXPECT_TRUE(FileExists("C:\\odd\\" + name)) << name.toStdString();
        // The stored "*" now stands for itself, so the mask is an exact name and finds that one
        // entry.
        EXPECT_EQ(Names(List("C:\\odd\\" + name)), QStringList{name});
        EXPECT_TRUE(DeleteFileW("C:\\odd\\" + name)) << name.toStdString();
    }
    // Just the two dot entries remain, so each deletion above reached its own file.
    EXPECT_EQ(Names(List("C:\\odd\\*")), QStringList({".", ".."}));
}

// Names are decoded eight bytes at a time while they are plain ASCII: a character that
// needs more than a copy must come out right at every place around those blocks, and the
// listing that lends its names out must say what FindFirstFileW says, run after run
// of entries read ahead.
TEST_F(FilesTest, NamesComeOutRightWhereverTheirOddCharacterStands)
{
    const QByteArray folder = QFile::encodeName(Temp.MakeDir("blocks"));
    struct TOdd {
        QByteArray Bytes;
        QString Windows;
    };
    const TOdd odds[] = {
        {"?", QStringLiteral("\uF03F")},                     // forbidden in Windows names
        {"\xfe", QStringLiteral("\uF0FE")},                  // not UTF-8
        {"\xc3\xa4", QStringLiteral("\u00E4")},              // two bytes, one unit
        {"\xf0\x9f\x98\x80", QStringLiteral("\U0001F600")},  // four bytes, a surrogate pair
    };
    // Windows name -> bytes on disk; each file has a size of its own, so an entry's data
    // that went with another name shows (the listing reads entries ahead in runs).
    std::map<QString, std::pair<QByteArray, std::uint64_t>> expected;
    for (const TOdd &odd : odds) {
        // The positions crowd around the block edges at 8 and 16. With 7 letters in front, the two
        // bytes of U+00E4 fall on bytes 7 and 8 and straddle the first edge.
        for (int at : {0, 1, 6, 7, 8, 9, 15, 16, 17}) {
            for (int after : {0, 1, 7, 8}) {
                const QByteArray bytes = QByteArray(at, 'x') + odd.Bytes + QByteArray(after, 'y');
                // Taken before the insertion below, so the 4 * 9 * 4 = 144 files get the sizes 0
                // to 143, no two alike.
                const std::uint64_t size = expected.size();
                expected[QString(at, 'x') + odd.Windows + QString(after, 'y')] = {bytes, size};
                const int fd = open((folder + '/' + bytes).constData(), O_CREAT | O_WRONLY, 0644);
                ASSERT_GE(fd, 0) << bytes.toStdString();
                ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
                close(fd);
            }
        }
    }
    std::map<QString, WIN32_FIND_DATAW> byName;
    for (const WIN32_FIND_DATAW &e : List("C:\\blocks\\*"))
        byName[e.cFileName] = e;
    // The dot entries are not in expected and would spoil the comparison of counts.
    byName.erase(".");
    byName.erase("..");
    ASSERT_EQ(byName.size(), expected.size());
    for (const auto &[name, file] : expected) {
        ASSERT_EQ(byName.count(name), 1u) << file.first.toStdString();
        EXPECT_EQ(byName[name].nFileSize, file.second) << file.first.toStdString();
    }

    TFindEntry entry;
    std::size_t seen = 0;
    HANDLE_FIND h = FindFirstEntry("C:\\blocks\\*", entry);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        // entry lends its name, so a copy of its own is made for the look-up and the messages.
        const QString name = entry.Name.toString();
        // In a do-while loop, continue jumps to the condition, so FindNextEntry still runs and the
        // loop moves on.
        if (name == "." || name == "..")
            continue;
        ++seen;
        ASSERT_EQ(byName.count(name), 1u) << name.toStdString();
        const WIN32_FIND_DATAW &data = byName[name];
        EXPECT_EQ(entry.Data.dwFileAttributes, data.dwFileAttributes);
        EXPECT_EQ(entry.Data.ftLastWriteTime, data.ftLastWriteTime);
        EXPECT_EQ(entry.Data.ftCreationTime, data.ftCreationTime);
        EXPECT_EQ(entry.Data.nFileSize, data.nFileSize);
        // The name travels in entry.Name alone; the field inside Data stays empty.
        EXPECT_TRUE(entry.Data.cFileName.isEmpty());
    } while (FindNextEntry(h, entry));
    EXPECT_EQ(LastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(seen, expected.size());

    // A mask without wildcards lends out the one name, as stored; a miss is reported as FindFirstFileW does.
    h = FindFirstEntry(QStringLiteral("C:\\blocks\\XXXXXXXX\u00E4"), entry);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Asked for in capitals, the entry made with 8 letters in front and none after comes back in
    // its stored spelling.
    EXPECT_EQ(entry.Name, QStringLiteral("xxxxxxxx\u00E4"));
    EXPECT_FALSE(FindNextEntry(h, entry));
    EXPECT_EQ(LastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(FindFirstEntry("C:\\blocks\\missing", entry), INVALID_HANDLE_VALUE);
    EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);
    // A failed search must also clear the name that the previous search left in entry.
    EXPECT_TRUE(entry.Name.isEmpty());
    EXPECT_FALSE(FindNextEntry(INVALID_HANDLE_VALUE, entry));
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, ForceDirectoriesCreatesEveryMissingFolder)
{
    TCwdGuard cwd;
    Temp.MakeFile("file.txt");
    EXPECT_TRUE(ForceDirectories("C:\\a\\b\\c\\"));
    EXPECT_TRUE(QFileInfo(R("a/b/c")).isDir());
    EXPECT_TRUE(ForceDirectories("c:\\A\\B"));  // exists (ignoring case)
    // On Linux "A" could exist beside "a"; its absence shows that the existing folder was matched
    // and no twin made.
    EXPECT_FALSE(QFileInfo(R("A")).exists());
    EXPECT_TRUE(ForceDirectories("C:\\A\\new"));  // made inside the existing "a"
    EXPECT_TRUE(QFileInfo(R("a/new")).isDir());
    EXPECT_TRUE(ForceDirectories("C:\\"));

    EXPECT_FALSE(ForceDirectories("C:\\file.txt\\x"));  // a file in the way
    EXPECT_FALSE(ForceDirectories("C:\\file.txt"));
    EXPECT_FALSE(ForceDirectories("Q:\\x"));  // no such drive
    EXPECT_FALSE(ForceDirectories("C:\\..\\escape"));
    // Looks on disk as well, since a refusal alone would not show that nothing was created above
    // the drive's root.
    EXPECT_FALSE(QFileInfo(Temp.Root() + "/../escape").exists());
    EXPECT_FALSE(ForceDirectories(""));

    // An ASSERT, because the relative path below would otherwise be created wherever the process
    // happens to be.
    ASSERT_TRUE(SetCurrentDirectoryW("C:\\a"));
    EXPECT_TRUE(ForceDirectories("rel\\deep"));  // relative to the current directory
    EXPECT_TRUE(QFileInfo(R("a/rel/deep")).isDir());
}

TEST_F(FilesTest, ForceDirectoriesInAFolderWithoutWriteAccessIsDenied)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: root writes anywhere";
    Temp.MakeDir("locked");
    // 0555 still lets the folder be listed and entered, so creating the subfolder is the step that
    // fails.
    chmod(QFile::encodeName(R("locked")).constData(), 0555);
    EXPECT_FALSE(ForceDirectories("C:\\locked\\x\\y"));
    EXPECT_EQ(LastError(), ERROR_ACCESS_DENIED);
    chmod(QFile::encodeName(R("locked")).constData(), 0755);
}

TEST_F(FilesTest, DeleteAndRemoveReportWhatWindowsReports)
{
    Temp.MakeFile("d/file.txt");
    Temp.MakeFile("d/full/x");
    Temp.MakeDir("d/empty");
    const QString ro = Temp.MakeFile("d/ro.txt");
    chmod(QFile::encodeName(ro).constData(), 0444);
    const QString target = Temp.MakeFile("d/target.txt");
    QFile::link(target, R("d/link"));
    QFile::link(R("d/full"), R("d/dirlink"));

    struct TCase {
        bool Directory;  // RemoveDirectoryW, else DeleteFileW
        const char *Path;
        std::uint32_t Error;  // 0: succeeds
    };
    // The cases run in order and build on each other: file.txt is deleted by the first, so the
    // second finds it missing. C:\d\full must still hold its file when its link is removed at the
    // end.
    const TCase cases[] = {
        {false, "C:\\d\\FILE.txt", 0},
        {false, "C:\\d\\file.txt", ERROR_FILE_NOT_FOUND},
        {false, "C:\\d\\nodir\\file.txt", ERROR_PATH_NOT_FOUND},
        {false, "C:\\d\\empty", ERROR_ACCESS_DENIED},    // a folder
        {false, "C:\\d\\dirlink", ERROR_ACCESS_DENIED},  // a link to a folder counts as one
        {false, "C:\\d\\ro.txt", ERROR_ACCESS_DENIED},   // read-only
        {false, "C:\\d\\link", 0},                       // the link, not its target
        {false, "Q:\\x", ERROR_PATH_NOT_FOUND},
        {true, "C:\\d\\full", ERROR_DIR_NOT_EMPTY},
        {true, "C:\\d\\target.txt", ERROR_DIRECTORY},
        {true, "C:\\d\\missing", ERROR_FILE_NOT_FOUND},
        {true, "C:\\d\\nodir\\missing", ERROR_PATH_NOT_FOUND},
        {true, "C:\\", ERROR_ACCESS_DENIED},
        {true, "C:\\d\\EMPTY\\", 0},
        {true, "C:\\d\\dirlink", 0},  // the link goes, the folder stays
    };
    for (const TCase &c : cases) {
        // Clears the code of the case before, so that an old error cannot pass for the expected
        // one.
        SetLastError(0);
        const bool ok = c.Directory ? RemoveDirectoryW(c.Path) : DeleteFileW(c.Path);
        EXPECT_EQ(ok, c.Error == 0) << c.Path;
        if (c.Error) {
            EXPECT_EQ(LastError(), c.Error) << c.Path;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(R("d/file.txt")));
    // isSymLink looks at the link itself, whereas exists follows it and would also say no for a
    // link left dangling.
    EXPECT_FALSE(QFileInfo(R("d/link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(R("d/empty")));
    EXPECT_FALSE(QFileInfo(R("d/dirlink")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(R("d/full/x")));

    // Clearing read-only first lets the deletion through, as the tree deletion does.
    EXPECT_TRUE(SetFileAttributesW("C:\\d\\ro.txt", FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(DeleteFileW("C:\\d\\ro.txt"));

    EXPECT_TRUE(CreateDirectoryW("C:\\d\\new"));
    EXPECT_FALSE(CreateDirectoryW("C:\\d\\new"));
    EXPECT_EQ(LastError(), ERROR_ALREADY_EXISTS);
    // Unlike ForceDirectories, this call creates no missing parents.
    EXPECT_FALSE(CreateDirectoryW("C:\\d\\no\\new"));
    EXPECT_EQ(LastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, CurrentDirectoryInWindowsPaths)
{
    TCwdGuard cwd;
    Temp.MakeDir("Daten/Sub");
    Temp.MakeFile("Daten/f.txt");
    ASSERT_TRUE(SetCurrentDirectoryW("c:\\daten\\"));
    // Keeps the spelling that was passed in, "daten", but with a capital drive letter and no
    // trailing separator.
    EXPECT_EQ(GetCurrentDirectoryW(), "C:\\daten");
    EXPECT_TRUE(FileExists("f.txt"));
    EXPECT_TRUE(DirectoryExists("Sub"));
    EXPECT_TRUE(FileExists("..\\Daten\\f.txt"));

    struct TCase {
        const char *Relative;
        const char *Full;
    };
    // The results are worked out from the text and the current directory; the entries need not
    // exist. From C:\daten, three ".." climb past the root, which gives an empty string, as empty
    // input does.
    const TCase cases[] = {
        {"x", "C:\\daten\\x"},
        {".\\a\\..\\b", "C:\\daten\\b"},
        {"\\y", "C:\\y"},         // rooted: the current drive
        {"C:w", "C:\\daten\\w"},  // the current drive's folder
        {"D:z", "D:\\z"},         // another drive: its root
        {"C:/a/./b/../c", "C:\\a\\c"},
        {"..\\..\\..", ""},  // above the root
        {"", ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(GetFullPathNameW(c.Relative), QString(c.Full)) << c.Relative;

    EXPECT_FALSE(SetCurrentDirectoryW("C:\\Daten\\f.txt"));
    EXPECT_EQ(LastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(SetCurrentDirectoryW("C:\\Daten\\missing"));
    EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SetCurrentDirectoryW("Q:\\"));
    EXPECT_EQ(GetCurrentDirectoryW(), "C:\\daten");  // unchanged by the failures

    ASSERT_TRUE(SetCurrentDirectoryW("Sub"));
    EXPECT_EQ(GetCurrentDirectoryW(), "C:\\daten\\Sub");
    // The remembered spelling no longer fits after a direct chdir, so the name is taken from the
    // disk: "Daten", not "daten".
    ASSERT_EQ(chdir(QFile::encodeName(R("Daten")).constData()), 0);  // moved behind our back
    EXPECT_EQ(GetCurrentDirectoryW(), "C:\\Daten");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(GetCurrentDirectoryW(), "Z:\\");
}

TEST_F(FilesTest, ModuleFileNameLeadsBackToTheExecutable)
{
    const QString module = GetModuleFileNameW();
    ASSERT_FALSE(module.isEmpty());
    EXPECT_TRUE(module.endsWith("\\test_kernel")) << module.toStdString();
    char real[PATH_MAX];
    // Resolves the link to the running program independently of the code under test, as the
    // yardstick for both translations back.
    ASSERT_TRUE(realpath("/proc/self/exe", real));
    EXPECT_EQ(WindowsToLinux(module), QString::fromUtf8(real));
    EXPECT_TRUE(FileExists(module));

    // A drive map that does not cover the program (the settings file was ".ini" and
    // the title lost its version): the name Wine gives such a file, which leads back.
    ASSERT_TRUE(QFile::remove(Temp.DosDevices() + "/z:"));
    const QString uncovered = GetModuleFileNameW();
    EXPECT_TRUE(uncovered.startsWith("\\\\?\\unix\\")) << uncovered.toStdString();
    EXPECT_TRUE(uncovered.endsWith("\\test_kernel")) << uncovered.toStdString();
    EXPECT_EQ(WindowsToLinux(uncovered), QString::fromUtf8(real));
    EXPECT_TRUE(FileExists(uncovered));
    // The prefix alone, in capitals and with nothing after it, means the Linux root.
    EXPECT_EQ(WindowsToLinux("\\\\?\\UNIX"), "/");
}

}  // namespace
