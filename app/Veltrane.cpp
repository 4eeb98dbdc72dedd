// Program entry: the module start-up, the application object, the main window and the
// message loop; the shell-controls module ends last.

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <QTimer>

#include "platform/com/Com.h"
#include "platform/framework/Application.h"
#include "platform/kernel/Paths.h"
#include "platform/shell/ShlObj.h"
#include "shellctrls/ShellModule.h"
#include "CxMain.h"
#include "InstanceChannel.h"
#include "WarmUp.h"

namespace {

const char Usage[] = "usage: veltrane [SHORTCUT.lnk]\n"
                     "Opens the window; given a shortcut, at its folder with the shortcut selected.\n";

// The Windows path of a command-line file: a Windows path as it is, a file URI or a
// Linux path through the drive map. Empty when no drive covers the file.
QString WindowsPathOfArgument(const char *argument)
{
    const QString text = QString::fromUtf8(argument);
    static const QRegularExpression windowsPath(QStringLiteral(R"(^([A-Za-z]:\\|\\\\))"));
    if (windowsPath.match(text).hasMatch())
        return text;
    // The bytes as they are, so a name that is not UTF-8 still finds its file.
    QString linuxPath = text.startsWith(QLatin1String("file:")) ? QUrl(text).toLocalFile()
                                                                : kernel::LinuxPathFromBytes(QByteArray(argument));
    if (!linuxPath.startsWith('/')) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return QString();
        linuxPath = kernel::LinuxPathFromBytes(QByteArray(cwd)) + '/' + linuxPath;
    }
    linuxPath = QDir::cleanPath(linuxPath);
    return kernel::LinuxToWindows(linuxPath).value_or(QString());
}

int Run(int argc, char **argv)
{
    // What the window's first text needs, read beside the start.
    const TWarmUp fontConfiguration(ReadFontConfiguration);
    TShellCtrlsModule shellModule;  // COM for this thread and the desktop's folder object
    TApplication app(argc, argv);   // takes Qt's own options out of argv
    // The desktop matches the window to its menu entry (and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.zentrovia.Veltrane"));
    QString file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (argv[i][0] == '-' || !file.isEmpty()) {
            std::fprintf(stderr, "veltrane: unexpected argument '%s'\n%s", argv[i], Usage);
            return 2;
        }
        file = WindowsPathOfArgument(argv[i]);
        if (file.isEmpty()) {
            std::fprintf(stderr, "veltrane: '%s' lies on no drive of the drive map\n", argv[i]);
            return 2;
        }
    }

    TInstanceChannel channel;
    if (!file.isEmpty() && channel.HandOver(file))
        return 0;  // the running window shows it
    if (!channel.PeerRunning())
        channel.Listen();

    app.CloseOnTerminationSignals();
    TfrmCorvex frmCorvex;  // makes the directory dialog on the folder button's first click
    QObject::connect(&channel, &TInstanceChannel::FileReceived, &frmCorvex, [&frmCorvex](const QString &linkFile) {
        frmCorvex.OpenShortcutFile(linkFile);
        frmCorvex.showNormal();
        frmCorvex.raise();
        frmCorvex.activateWindow();
    });
    if (!file.isEmpty())
        frmCorvex.OpenShortcutFile(file);
    frmCorvex.show();
    // What the last run could not tell because a signal ended it.
    QTimer::singleShot(0, &app, [&app] { app.ShowDeferredMessages(); });
    return app.exec();
}

}  // namespace

int main(int argc, char **argv)
{
    const int result = Run(argc, argv);
    // Every identifier list and COM object must be gone by now; tests ask for the count.
    if (qEnvironmentVariableIsSet("VELTRANE_REPORT_LIVE_OBJECTS"))
        std::fprintf(stderr, "live at exit: %ld identifier lists, %ld COM objects\n", LiveMallocBlocks(),
                     LiveComObjects());
    return result;
}
