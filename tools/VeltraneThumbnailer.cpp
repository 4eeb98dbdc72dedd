// veltrane-thumbnailer: draws a shortcut as file managers should show it, its
// target's icon with the shortcut arrow; the plain document with the arrow when the
// target is not there. Run by the desktop's thumbnail service as
// "veltrane-thumbnailer -s SIZE INPUT OUTPUT".

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QPixmap>
#include <QUrl>

#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellImages.h"
#include "support/WinShell.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
constexpr int DefaultSize = 128;
constexpr int MaxSize = 1024;

const char UsageText[] = "usage: veltrane-thumbnailer [-s SIZE] INPUT OUTPUT\n"
                         "Writes OUTPUT (PNG, SIZE x SIZE, default 128) for the shortcut INPUT.\n";

int Usage(const char *why)
{
    std::fprintf(stderr, "veltrane-thumbnailer: %s\n%s", why, UsageText);
    return ExitUsage;
}

// The Linux path of INPUT (a path or a file URI), in the lossless text form.
QString InputPath(const char *argument)
{
    if (std::strncmp(argument, "file:", 5) == 0)
        return kernel::LinuxPathFromBytes(QUrl(QString::fromUtf8(argument)).toLocalFile().toUtf8());
    QString path = kernel::LinuxPathFromBytes(QByteArray(argument));
    if (!path.startsWith('/'))
        path = QDir::current().absoluteFilePath(path);
    return QDir::cleanPath(path);
}

// The system-list index of what the shortcut's target looks like; the plain
// document (index 0) when the target cannot be found here.
int TargetIcon(const QString &linkFile)
{
    QString target, arguments, workDir, description;
    if (!ReadShortcut(linkFile, target, arguments, workDir, description) || target.isEmpty())
        return -1;
    kernel::WIN32_FIND_DATAW data;
    const bool isRoot = target.size() == 3 && target.endsWith(QLatin1String(":\\"));
    if (!isRoot && !kernel::GetFileData(target, data))
        return 0;
    SHFILEINFOW info;
    if (!SHGetFileInfoW(target, 0, &info, SHGFI_SYSICONINDEX | SHGFI_LARGEICON))
        return 0;
    return info.iIcon;
}

}  // namespace

int main(int argc, char **argv)
{
    // A thumbnailer never shows a window and may run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int size = DefaultSize;
    const char *input = nullptr, *output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(UsageText, stdout);
            return ExitOk;
        }
        if (std::strcmp(argv[i], "-s") == 0) {
            if (++i == argc)
                return Usage("-s needs a size");
            char *end = nullptr;
            const long value = std::strtol(argv[i], &end, 10);
            if (*end || value < 1 || value > MaxSize)
                return Usage("the size must be a number from 1 to 1024");
            size = int(value);
        } else if (!input) {
            input = argv[i];
        } else if (!output) {
            output = argv[i];
        } else {
            return Usage("too many arguments");
        }
    }
    if (!input || !output)
        return Usage("INPUT and OUTPUT are needed");

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (FAILED(CoInitialize()))
        return ExitFailure;
    const auto linkFile = kernel::LinuxToWindows(InputPath(input));
    // Outside every drive the shortcut cannot be read, but it is still a shortcut.
    const int icon = linkFile ? TargetIcon(*linkFile) : 0;
    CoUninitialize();
    if (icon < 0) {
        std::fprintf(stderr, "veltrane-thumbnailer: %s: not a readable shortcut\n", input);
        return ExitFailure;
    }
    const QPixmap picture = ShellImagePixmap(icon, size, OVERLAY_LINK);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(output), "PNG")) {
        std::fprintf(stderr, "veltrane-thumbnailer: %s: cannot write the picture\n", output);
        return ExitFailure;
    }
    return ExitOk;
}
