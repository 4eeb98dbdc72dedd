#include "InstanceChannel.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace {

constexpr char Ack = '\x06';
// A path is a line; more than this is no path a Windows program could name.
constexpr qint64 MaxMessage = 64 * 1024;

}  // namespace

TInstanceChannel::TInstanceChannel(const QString &name, QObject *parent)
    : QObject(parent), FName(name.isEmpty() ? DefaultName() : name)
{}

TInstanceChannel::~TInstanceChannel() = default;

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
    QLocalSocket socket;
    socket.connectToServer(FName);
    return socket.waitForConnected(500);
}

bool TInstanceChannel::HandOver(const QString &file, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(FName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message = file.toUtf8();
    message.replace('\n', ' ');
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.read(1) == QByteArray(1, Ack);
}

bool TInstanceChannel::Listen()
{
    if (FServer)
        return true;
    auto *server = new QLocalServer(this);
    // The socket is the user's alone: nobody else can hand us files.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(FName)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError || PeerRunning()) {
            delete server;
            return false;
        }
        QLocalServer::removeServer(FName);
        if (!server->listen(FName)) {
            delete server;
            return false;
        }
    }
    FServer = server;
    connect(FServer, &QLocalServer::newConnection, this, &TInstanceChannel::Accept);
    return true;
}

void TInstanceChannel::Accept()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            if (!guard->canReadLine()) {
                if (guard->bytesAvailable() > MaxMessage)
                    guard->abort();
                return;
            }
            QByteArray line = guard->readLine(MaxMessage);
            if (line.endsWith('\n'))
                line.chop(1);
            const QString file = QString::fromUtf8(line);
            guard->write(QByteArray(1, Ack));
            guard->flush();
            emit FileReceived(file);
        });
    }
}
