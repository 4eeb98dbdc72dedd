#include "Application.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "Exceptions.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // German dates and Qt's standard dialogs in German, whatever LANG says.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::German), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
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
    const QString text = own ? own->Message() : QString::fromLocal8Bit(e.what());
    FShown.append(text);
    if (qEnvironmentVariableIsSet("VELTRANE_QUIET_EXCEPTIONS")) {
        qWarning("exception: %s", qPrintable(text));
        return;
    }
    // The box is titled like the program, as the framework titles it by the executable.
    QMessageBox::critical(activeWindow(), QStringLiteral("Veltrane"), text);
}

namespace {
int GSignalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] ssize_t n = ::write(GSignalPipe[1], &byte, 1);
}
} // namespace

void TApplication::CloseOnTerminationSignals()
{
    if (GSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GSignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(GSignalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(GSignalPipe[0], &byte, 1);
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

TApplication *Application() { return qobject_cast<TApplication *>(QCoreApplication::instance()); }
