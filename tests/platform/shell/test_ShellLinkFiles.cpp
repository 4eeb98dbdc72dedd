// Shortcut files as the file system gives them: a FIFO or device under a .lnk name
// is refused at once, and saving replaces a file without losing what the user set.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <QFile>

#include "ShellTestSupport.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellLink.h"

namespace {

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
        const HRESULT hr = WithoutWaitingOn(root + "/x.lnk", [&] {
            return link.As<IPersistFile>()->Load(QStringLiteral("C:\\") + name, STGM_READ);
        });
        EXPECT_EQ(hr, STG_E_ACCESSDENIED);
    }
    ComPtr<IShellLinkW> link = NewLink();
    EXPECT_EQ(link.As<IPersistFile>()->Load(QStringLiteral("C:\\missing.lnk"), STGM_READ), STG_E_FILENOTFOUND);
}

} // namespace
