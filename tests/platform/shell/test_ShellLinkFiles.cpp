// Shortcut files as the file system gives them: a FIFO or device under a .lnk name
// is refused at once, and saving replaces a file without losing what the user set
// or leaving anything behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <QDir>
#include <QFile>

#include "ShellTestSupport.h"
#include "platform/kernel/FileWrite.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellLink.h"
#include "tests/common/KillDuringSaves.h"

namespace {

QByteArray ReadAll(const QByteArray &path)
{
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs load() on a thread; when it has not returned after a few seconds it is
// waiting on the FIFO at fifoPath, which is then opened for writing to let it go.
HRESULT WithoutWaitingOn(const QByteArray &fifoPath, const std::function<HRESULT()> &load)
{
    auto done = std::async(std::launch::async, load);
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "waited on the FIFO " << fifoPath.constData();
        const int fd = ::open(fifoPath.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    return done.get();
}

class ShellLinkFiles : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitialize()));
    }
    void TearDown() override
    {
        CoUninitialize();
        ShellTest::TearDown();
    }
    static ComPtr<IShellLinkW> NewLink()
    {
        ComPtr<IShellLinkW> link;
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()),
                  S_OK);
        return link;
    }
};

TEST_F(ShellLinkFiles, LoadRefusesWhatIsNoRegularFileWithoutWaiting)
{
    const QByteArray root = QFile::encodeName(Temp.Root());
    ASSERT_EQ(::mkfifo(root + "/x.lnk", 0600), 0);
    ASSERT_EQ(::symlink("x.lnk", root + "/link-to-pipe.lnk"), 0);
    Temp.MakeDir("folder.lnk");
    for (const char *name : {"x.lnk", "link-to-pipe.lnk", "folder.lnk"}) {
        SCOPED_TRACE(name);
        ComPtr<IShellLinkW> link = NewLink();
        const HRESULT hr = WithoutWaitingOn(
            root + "/x.lnk", [&] { return link.As<IPersistFile>()->Load(QStringLiteral("C:\\") + name, STGM_READ); });
        EXPECT_EQ(hr, STG_E_ACCESSDENIED);
    }
    ComPtr<IShellLinkW> link = NewLink();
    EXPECT_EQ(link.As<IPersistFile>()->Load(QStringLiteral("C:\\missing.lnk"), STGM_READ), STG_E_FILENOTFOUND);
}

// The files of the temporary root other than `expected`.
QStringList Leftovers(const QString &root, const QStringList &expected)
{
    QStringList names = QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : expected)
        names.removeAll(e);
    return names;
}

TEST_F(ShellLinkFiles, SavingOverAFileKeepsWhatTheUserSet)
{
    const QByteArray root = QFile::encodeName(Temp.Root());
    ComPtr<IShellLinkW> link = NewLink();
    ASSERT_EQ(link->SetPath(QStringLiteral("C:\\")), S_OK);
    ComPtr<IPersistFile> file = link.As<IPersistFile>();
    ASSERT_EQ(file->Save(QStringLiteral("C:\\own.lnk"), FALSE), S_OK);
    const QByteArray original = ReadAll(root + "/own.lnk");

    // Mode, owner and group stay (another owner only where this process may give it).
    ASSERT_EQ(::chmod(root + "/own.lnk", 0604), 0);
    const bool isRoot = ::geteuid() == 0;
    if (isRoot) {
        ASSERT_EQ(::chown(root + "/own.lnk", 12345, 23456), 0);
    }
    ASSERT_EQ(link->SetDescription(QStringLiteral("neu")), S_OK);
    ASSERT_EQ(file->Save(QStringLiteral("C:\\own.lnk"), FALSE), S_OK);
    struct stat info {};
    ASSERT_EQ(::stat(root + "/own.lnk", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    if (isRoot) {
        EXPECT_EQ(info.st_uid, 12345u);
        EXPECT_EQ(info.st_gid, 23456u);
    }
    EXPECT_NE(ReadAll(root + "/own.lnk"), original);

    // A read-only shortcut is refused and stays as it was.
    const QByteArray before = ReadAll(root + "/own.lnk");
    ASSERT_EQ(::chmod(root + "/own.lnk", 0444), 0);
    ASSERT_EQ(link->SetDescription(QStringLiteral("nicht")), S_OK);
    EXPECT_EQ(file->Save(QStringLiteral("C:\\own.lnk"), FALSE), STG_E_ACCESSDENIED);
    EXPECT_EQ(ReadAll(root + "/own.lnk"), before);

    // A hard-linked shortcut is written in place: both names show the new content.
    ASSERT_EQ(::link(root + "/own.lnk", root + "/other.lnk"), 0);
    ASSERT_EQ(::chmod(root + "/own.lnk", 0644), 0);
    ASSERT_EQ(file->Save(QStringLiteral("C:\\other.lnk"), FALSE), S_OK);
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(root + "/own.lnk", &a), 0);
    ASSERT_EQ(::stat(root + "/other.lnk", &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
    EXPECT_NE(ReadAll(root + "/own.lnk"), before);

    // A FIFO under the name is neither opened nor replaced.
    ASSERT_EQ(::mkfifo(root + "/pipe.lnk", 0600), 0);
    EXPECT_EQ(file->Save(QStringLiteral("C:\\pipe.lnk"), FALSE), STG_E_ACCESSDENIED);
    ASSERT_EQ(::lstat(root + "/pipe.lnk", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Leftovers(Temp.Root(), {"own.lnk", "other.lnk", "pipe.lnk"}), QStringList());
}

TEST_F(ShellLinkFiles, NamesUpToTheLimitAreSaved)
{
    ComPtr<IShellLinkW> link = NewLink();
    ASSERT_EQ(link->SetPath(QStringLiteral("C:\\")), S_OK);
    for (const int length : {200, 246, 255}) {
        const QString name = QString(length - 4, u'n') + ".lnk";
        EXPECT_EQ(link.As<IPersistFile>()->Save("C:\\" + name, FALSE), S_OK) << length;
        EXPECT_EQ(Leftovers(Temp.Root(), {name}), QStringList()) << length;
        QFile::remove(Temp.Root() + '/' + name);
    }
    EXPECT_EQ(link.As<IPersistFile>()->Save("C:\\" + QString(252, u'n') + ".lnk", FALSE),
              HResultFromWin32(kernel::ERROR_FILENAME_EXCED_RANGE));  // 256 bytes: the name is too long
}

TEST_F(ShellLinkFiles, KilledSavesLeaveNoTemporaryFile)
{
    ComPtr<IShellLinkW> link = NewLink();
    ASSERT_EQ(link->SetPath(QStringLiteral("C:\\")), S_OK);
    ASSERT_EQ(link->SetDescription(QString(30000, u'x')), S_OK);  // a bigger file: kills land while it is written
    ComPtr<IPersistFile> file = link.As<IPersistFile>();
    ASSERT_EQ(file->Save(QStringLiteral("C:\\x.lnk"), FALSE), S_OK);
    const QByteArray whole = ReadAll(QFile::encodeName(Temp.Root() + "/x.lnk"));
    const int killed = KillDuringSaves(200, [&](int) { file->Save(QStringLiteral("C:\\x.lnk"), FALSE); });
    EXPECT_GT(killed, 150);
    kernel::SetStaleTemporaryAgeForTesting(0);  // the next save clears them: here at once
    ASSERT_EQ(file->Save(QStringLiteral("C:\\x.lnk"), FALSE), S_OK);
    kernel::SetStaleTemporaryAgeForTesting(-1);
    EXPECT_EQ(Leftovers(Temp.Root(), {"x.lnk"}), QStringList());
    EXPECT_EQ(ReadAll(QFile::encodeName(Temp.Root() + "/x.lnk")), whole);
}

TEST_F(ShellLinkFiles, StringsThatBeginWithU_FEFFReadBackWhole)
{
    // U+FEFF is text inside a shortcut (its strings carry no byte-order mark).
    const QString description = QStringLiteral("\uFEFFBeschreibung"), arguments = QStringLiteral("\uFEFF\uFEFF-x");
    ComPtr<IShellLinkW> link = NewLink();
    ASSERT_EQ(link->SetPath(QStringLiteral("C:\\")), S_OK);
    ASSERT_EQ(link->SetDescription(description), S_OK);
    ASSERT_EQ(link->SetArguments(arguments), S_OK);
    ASSERT_EQ(link.As<IPersistFile>()->Save(QStringLiteral("C:\\bom.lnk"), FALSE), S_OK);

    ComPtr<IShellLinkW> read = NewLink();
    ASSERT_EQ(read.As<IPersistFile>()->Load(QStringLiteral("C:\\bom.lnk"), 0), S_OK);
    QString text;
    ASSERT_EQ(read->GetDescription(text), S_OK);
    EXPECT_EQ(text, description);
    ASSERT_EQ(read->GetArguments(text), S_OK);
    EXPECT_EQ(text, arguments);
}

TEST_F(ShellLinkFiles, TargetsBeyondTheFormatsLimitsAreRefusedByName)
{
    ComPtr<IShellLinkW> link = NewLink();
    QString deep = QStringLiteral("C:");
    while (deep.size() < 30000)
        deep += QStringLiteral("\\Ordner mit einem langen Namen");  // its items: more than 64 KB
    EXPECT_EQ(link->SetPath(deep), HResultFromWin32(kernel::ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(link->SetPath(QStringLiteral("C:\\") + QString(33000, u'a')),
              HResultFromWin32(kernel::ERROR_FILENAME_EXCED_RANGE));
    // Strings: their count has 16 bits.
    EXPECT_EQ(link->SetArguments(QString(65535, u'a')), S_OK);
    EXPECT_EQ(link->SetArguments(QString(70000, u'a')), HResultFromWin32(122));
    QString arguments;
    ASSERT_EQ(link->GetArguments(arguments), S_OK);
    EXPECT_EQ(arguments.size(), 65535);
    ASSERT_EQ(link->SetPath(QStringLiteral("C:\\kurz")), S_OK);
    QString kept;
    ASSERT_EQ(link->GetPath(kept, nullptr, 0), S_OK);
    EXPECT_EQ(kept, QStringLiteral("C:\\kurz"));  // a refused target leaves the link as it was
}

}  // namespace
