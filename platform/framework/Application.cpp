#include "Application.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "Exceptions.h"
#include "SysUtils.h"
#include "platform/kernel/FileRead.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // German dates and Qt's standard dialogs in German, whatever LANG says.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::German), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowException(e);
    }
    return false;
}

void TApplication::ShowException(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    // Messages name files and folders; a name's control characters cannot break the
    // box (or the line of the deferred message) into lines of its own.
    const QString text = EscapeControls(own ? own->Message() : QString::fromLocal8Bit(e.what()));
    FShown.append(text);
    if (FEndingBySignal) {
        DeferMessage(text);
        return;
    }
    if (qEnvironmentVariableIsSet("VELTRANE_QUIET_EXCEPTIONS")) {
        qWarning("exception: %s", qPrintable(text));
        return;
    }
    // The box is titled like the program, as the framework titles it by the executable.
    QMessageBox::critical(activeWindow(), QStringLiteral("Veltrane"), text);
}

QString TApplication::DeferredMessagesFile()
{
    const QString home = qEnvironmentVariable("HOME", QDir::homePath());
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    // Named after the executable, as the settings file is, whatever link started it.
    const QString program = QFileInfo(applicationFilePath()).completeBaseName();
    return cache + '/' + program + QStringLiteral("/deferred-messages.txt");
}

void TApplication::DeferMessage(const QString &text)
{
    const QByteArray line = text.toUtf8().replace('\n', ' ') + '\n';
    std::fprintf(stderr, "%s: %s", qPrintable(QFileInfo(applicationFilePath()).completeBaseName()), line.constData());
    const QString file = DeferredMessagesFile();
    QDir().mkpath(QFileInfo(file).path());
    // Non-blocking: a FIFO under the name must not hold up the ending.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK,
                          0600);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
    }
    ::close(fd);
}

void TApplication::ShowDeferredMessages()
{
    const QString file = DeferredMessagesFile();
    QByteArray bytes;
    if (!kernel::ReadRegularFile(QFile::encodeName(file), bytes, {64 * 1024, true}).Ok())
        return;
    QFile::remove(file);
    const QString text = QString::fromUtf8(bytes).trimmed();
    if (text.isEmpty())
        return;
    QMessageBox::warning(activeWindow(), QFileInfo(applicationFilePath()).completeBaseName(),
                         QStringLiteral("Beim letzten Beenden ging etwas schief:\n\n") + text);
}

namespace {
int GSignalPipe[2] = {-1, -1};
volatile std::sig_atomic_t GSignalled = 0;

void OnTerminationSignal(int signal)
{
    // Only async-signal-safe work here: wake the event loop, or end at once when the
    // first signal did not end the program.
    if (GSignalled)
        ::_exit(128 + signal);
    GSignalled = 1;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(GSignalPipe[1], &byte, 1);
}
}  // namespace

void TApplication::CloseOnTerminationSignals()
{
    if (GSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GSignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(GSignalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(GSignalPipe[0], &byte, 1);
        FEndingBySignal = true;
        closeAllWindows();
        quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

TApplication *Application()
{
    return qobject_cast<TApplication *>(QCoreApplication::instance());
}
