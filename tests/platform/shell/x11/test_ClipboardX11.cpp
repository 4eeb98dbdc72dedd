// Cut, copy and paste through the X clipboard with xclip on the other side, as a
// file manager would be.

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "platform/shell/Clipboard.h"
#include "platform/shell/ContextMenu.h"
#include "platform/shell/ShlObj.h"
#include "tests/common/QStringPrinter.h"
#include "tests/common/ShellVerb.h"
#include "tests/common/TempHome.h"
#include "tests/common/WaitFor.h"

namespace {

// Only a display made by xvfb-run for this test: never the user's clipboard.
bool OnOwnDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("XAUTHORITY").contains("xvfb-run.");
}

class ClipboardX11Test : public TempHomeTest {
protected:
    void SetUp() override
    {
        if (!OnOwnDisplay())
            GTEST_SKIP() << "needs a display of its own (xvfb-run)";
        if (QStandardPaths::findExecutable("xclip").isEmpty())
            GTEST_SKIP() << "xclip is not installed";
    }

    // Runs xclip to read one target while this process keeps serving the clipboard.
    QByteArray ReadWithXclip(const char *target)
    {
        QProcess xclip;
        xclip.start("xclip", {"-o", "-selection", "clipboard", "-t", target});
        EXPECT_TRUE(WaitFor([&] { return xclip.state() == QProcess::NotRunning; }));
        return xclip.readAllStandardOutput();
    }

    HRESULT Invoke(const QString &item, const char *verb) { return InvokeShellVerb(item, verb, CMIC_MASK_FLAG_NO_UI); }
};

TEST_F(ClipboardX11Test, CopiedItemsReachAnOutsideTool)
{
    const QString file = Temp.MakeFile("work/Bericht 1.txt");
    const QByteArray uri = "file://" + QFile::encodeName(file).toPercentEncoding("/");
    ASSERT_EQ(Invoke(QStringLiteral("C:\\work\\Bericht 1.txt"), "copy"), S_OK);
    EXPECT_EQ(ReadWithXclip("x-special/gnome-copied-files"), "copy\n" + uri);
    EXPECT_EQ(ReadWithXclip("text/uri-list"), uri + "\r\n");
    EXPECT_EQ(ReadWithXclip("application/x-kde-cutselection"), "0");
    ASSERT_EQ(Invoke(QStringLiteral("C:\\work\\Bericht 1.txt"), "cut"), S_OK);
    EXPECT_EQ(ReadWithXclip("x-special/gnome-copied-files"), "cut\n" + uri);
}

TEST_F(ClipboardX11Test, PasteTakesWhatAnOutsideToolPutOnTheClipboard)
{
    const QString file = Temp.MakeFile("other/Foto.jpg", "jpeg");
    Temp.MakeDir("work");
    QProcess xclip;
    // In the foreground (-quiet) so that it serves until we end it.
    xclip.start("xclip", {"-quiet", "-i", "-selection", "clipboard", "-t", "text/uri-list"});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("file://" + QFile::encodeName(file).toPercentEncoding("/") + "\r\n");
    xclip.closeWriteChannel();
    ASSERT_TRUE(WaitFor([] { return !shellns::ClipboardFiles().Paths.isEmpty(); }));
    EXPECT_EQ(Invoke(QStringLiteral("C:\\work"), "paste"), S_OK);
    QFile copy(Temp.Root() + "/work/Foto.jpg");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "jpeg");
    EXPECT_TRUE(QFile::exists(file)) << "a copy leaves the source";
    xclip.kill();
    xclip.waitForFinished();
}

}  // namespace

int main(int argc, char **argv)
{
    // CTest sets the offscreen platform for every test; this one needs the X display.
    if (OnOwnDisplay())
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
