#pragma once
// One window per user and settings file: a second start hands its shortcut file to
// the running program over a local socket that only this user may open.

#include <map>

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

class TInstanceChannel : public QObject {
    Q_OBJECT
public:
    // Name: the socket's full path; empty picks the one for this user's settings folder.
    explicit TInstanceChannel(const QString &name = QString(), QObject *parent = nullptr);
    ~TInstanceChannel() override;

    // The socket of this user's settings folder: in $XDG_RUNTIME_DIR when there is one,
    // else in the temporary folder with the user id in its name.
    static QString DefaultName();

    // Whether a running program answers on the socket.
    bool PeerRunning() const;
    // Sends File (a Windows path) to the running program and waits until it took it;
    // false when none answers within timeoutMs.
    bool HandOver(const QString &file, int timeoutMs = 3000) const;
    // Starts answering; a socket file left by a program that died is replaced, one of
    // a live program never. False when the socket cannot be made.
    bool Listen();
    const QString &Name() const { return FName; }

signals:
    // A file a later start handed over.
    void FileReceived(const QString &file);

private:
    // One connection of a later start, until it has sent its line or gone.
    struct TClient {
        int Fd = -1;
        QSocketNotifier *Notifier = nullptr;  // a child of the channel
        QByteArray Buffer;
    };
    void Accept();
    void Read(quint64 id);
    void Drop(quint64 id);

    QString FName;
    int FServerFd = -1;  // listening; -1 before Listen
    QSocketNotifier *FServerNotifier = nullptr;
    std::map<quint64, TClient> FClients;  // connections by a number of their own
    quint64 FLastClient = 0;
};
