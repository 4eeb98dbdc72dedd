#include "InstanceChannel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

// Plain Unix sockets under the event loop's socket notifiers: the socket classes of
// Qt's network module would load that module and its authentication libraries at
// every start, for one line sent now and then.

namespace {

constexpr char Ack = '\x06';
// A path is a line; more than this is no path a Windows program could name.
constexpr qsizetype MaxMessage = 64 * 1024;

using TClock = std::chrono::steady_clock;

// The socket address of a path; false when the path does not fit.
bool MakeAddress(const QString &name, sockaddr_un &address)
{
    const QByteArray path = QFile::encodeName(name);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

int NewSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Milliseconds left until deadline, at least 0.
int Left(TClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits until fd is ready for events or the deadline passes; false then.
bool WaitFor(int fd, short events, TClock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, Left(deadline));
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// A connected socket to the server at name, or -1 when none answers in time.
int Connect(const QString &name, int timeoutMs)
{
    sockaddr_un address;
    if (!MakeAddress(name, address))
        return -1;
    const int fd = NewSocket();
    if (fd < 0)
        return -1;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        // A server whose queue is full takes us once it has accepted the others.
        if (errno == EAGAIN && Left(deadline) > 0) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, std::min(10, Left(deadline)));
            continue;
        }
        if (errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline)) {
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                return fd;
        }
        ::close(fd);
        return -1;
    }
}

}  // namespace

TInstanceChannel::TInstanceChannel(const QString &name, QObject *parent)
    : QObject(parent), FName(name.isEmpty() ? DefaultName() : name)
{}

TInstanceChannel::~TInstanceChannel()
{
    for (auto &[id, client] : FClients) {
        delete client.Notifier;
        ::close(client.Fd);
    }
    if (FServerFd >= 0) {
        delete FServerNotifier;
        ::close(FServerFd);
        // The socket file goes with the server, so the next start need not probe it.
        ::unlink(QFile::encodeName(FName).constData());
    }
}

QString TInstanceChannel::DefaultName()
{
    // Two homes (tests, other settings) are two programs, so the settings folder names it.
    const QString home = qEnvironmentVariable("HOME", QDir::homePath());
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    const QByteArray key = QCryptographicHash::hash(QFileInfo(config).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/veltrane-") + QString::fromLatin1(key) + QStringLiteral(".sock");
    return QDir::tempPath() + QStringLiteral("/veltrane-") + QString::number(getuid()) + '-' + QString::fromLatin1(key)
           + QStringLiteral(".sock");
}

bool TInstanceChannel::PeerRunning() const
{
    const int fd = Connect(FName, 500);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool TInstanceChannel::HandOver(const QString &file, int timeoutMs) const
{
    const int fd = Connect(FName, timeoutMs);
    if (fd < 0)
        return false;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    QByteArray message = file.toUtf8();
    message.replace('\n', ' ');
    message += '\n';
    bool ok = true;
    for (qsizetype sent = 0; ok && sent < message.size();) {
        const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN)
            ok = WaitFor(fd, POLLOUT, deadline);
        else
            ok = false;
    }
    char answer = 0;
    while (ok) {
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n == 1)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        ok = n < 0 && errno == EAGAIN && WaitFor(fd, POLLIN, deadline);
    }
    ::close(fd);
    return ok && answer == Ack;
}

bool TInstanceChannel::Listen()
{
    if (FServerFd >= 0)
        return true;
    sockaddr_un address;
    if (!MakeAddress(FName, address))
        return false;
    const int fd = NewSocket();
    if (fd < 0)
        return false;
    // The socket is the user's alone: nobody else can hand us files. The mask makes it
    // so from the moment it exists.
    const auto bindPrivately = [&] {
        const mode_t previous = ::umask(0077);
        const int result = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        const int error = errno;
        ::umask(previous);
        errno = error;
        return result == 0;
    };
    bool bound = bindPrivately();
    if (!bound && errno == EADDRINUSE && !PeerRunning()) {
        // Left by a program that died; one of a live program stays.
        ::unlink(address.sun_path);
        bound = bindPrivately();
    }
    if (!bound || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    FServerFd = fd;
    FServerNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FServerNotifier, &QSocketNotifier::activated, this, &TInstanceChannel::Accept);
    return true;
}

void TInstanceChannel::Accept()
{
    for (;;) {
        const int fd = ::accept4(FServerFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;  // none waiting (or a passing error: the notifier calls again)
        }
        const quint64 id = ++FLastClient;
        TClient &client = FClients[id];
        client.Fd = fd;
        client.Notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(client.Notifier, &QSocketNotifier::activated, this, [this, id] { Read(id); });
    }
}

void TInstanceChannel::Read(quint64 id)
{
    auto found = FClients.find(id);
    if (found == FClients.end())
        return;
    TClient &client = found->second;
    char chunk[4096];
    const ssize_t n = ::recv(client.Fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        Drop(id);  // gone, or broken
        return;
    }
    client.Buffer.append(chunk, n);
    const qsizetype end = client.Buffer.indexOf('\n');
    if (end < 0) {
        if (client.Buffer.size() > MaxMessage)
            Drop(id);
        return;
    }
    const QString file = QString::fromUtf8(client.Buffer.left(std::min(end, MaxMessage)));
    [[maybe_unused]] const ssize_t sent = ::send(client.Fd, &Ack, 1, MSG_NOSIGNAL);
    // One line per start: what the window does with it (a box of its own, with its
    // own event loop) must not find this connection half read.
    Drop(id);
    emit FileReceived(file);
}

void TInstanceChannel::Drop(quint64 id)
{
    auto found = FClients.find(id);
    if (found == FClients.end())
        return;
    found->second.Notifier->setEnabled(false);
    found->second.Notifier->deleteLater();
    ::close(found->second.Fd);
    FClients.erase(found);
}
