// The channel through which a second start hands its shortcut file to the running
// window: delivery with its answer, one server per socket, a socket file left by a
// dead program, the socket's permissions, and senders that break the rules.

#include "app/InstanceChannel.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include "tests/common/TempHome.h"
#include "tests/common/WaitFor.h"

namespace {

class InstanceChannel : public TempHomeTest {
protected:
    QString Name() const { return Temp.Root() + "/channel.sock"; }

    // HandOver from another thread, as a second program would, while this thread's
    // event loop serves; its result once it has one.
    bool HandOverWhileServing(const TInstanceChannel &sender, const QString &file)
    {
        std::atomic<int> result{-1};
        std::thread second([&] { result = sender.HandOver(file, 5000) ? 1 : 0; });
        const bool done = WaitFor([&] { return result >= 0; });
        second.join();
        return done && result == 1;
    }

    // A raw client connected to the socket; -1 when it cannot connect.
    int RawClient() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(Name());
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
};

TEST_F(InstanceChannel, HandsAFileToTheRunningProgramAndHearsItTaken)
{
    TInstanceChannel server(Name());
    QStringList received;
    QObject::connect(&server, &TInstanceChannel::FileReceived, [&](const QString &f) { received << f; });
    TInstanceChannel sender(Name());
    EXPECT_FALSE(sender.PeerRunning()) << "nobody listens yet";
    EXPECT_FALSE(sender.HandOver("C:\\a.lnk", 200));
    ASSERT_TRUE(server.Listen());

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Name()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the user's alone";

    EXPECT_TRUE(sender.PeerRunning());
    EXPECT_TRUE(HandOverWhileServing(sender, QString::fromUtf8("C:\\Daten\\Plän.lnk")));
    EXPECT_TRUE(HandOverWhileServing(sender, "C:\\zwei\nZeilen.lnk")) << "a line break cannot make two files";
    EXPECT_EQ(received, QStringList({QString::fromUtf8("C:\\Daten\\Plän.lnk"), "C:\\zwei Zeilen.lnk"}));

    TInstanceChannel rival(Name());
    EXPECT_FALSE(rival.Listen()) << "a live program keeps its socket";
}

TEST_F(InstanceChannel, ReplacesTheSocketOfAProgramThatDiedAndRemovesItsOwnAtTheEnd)
{
    {
        // A socket file nobody answers on, as a killed program leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(Name());
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    {
        TInstanceChannel server(Name());
        ASSERT_TRUE(server.Listen());
        EXPECT_TRUE(TInstanceChannel(Name()).PeerRunning());
    }
    EXPECT_FALSE(QFile::exists(Name())) << "gone with the server";
}

TEST_F(InstanceChannel, SendersThatBreakTheRulesAreDroppedAndTheServerGoesOn)
{
    TInstanceChannel server(Name());
    QStringList received;
    QObject::connect(&server, &TInstanceChannel::FileReceived, [&](const QString &f) { received << f; });
    ASSERT_TRUE(server.Listen());

    // One that connects and goes without a word, and one that sends more than a path
    // can be without ending the line.
    const int silent = RawClient();
    ASSERT_GE(silent, 0);
    ::close(silent);
    const int endless = RawClient();
    ASSERT_GE(endless, 0);
    const timeval bound{10, 0};  // a server that never hangs up fails the test, not hangs it
    ::setsockopt(endless, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(endless, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    const QByteArray flood(70 * 1024, 'x');
    std::thread writer([&] {
        for (qsizetype sent = 0; sent < flood.size();) {
            const ssize_t n = ::send(endless, flood.constData() + sent, size_t(flood.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;  // the server hung up
            sent += n;
        }
    });
    char byte = 0;
    std::atomic<bool> hungUp{false};
    std::thread reader([&] {
        const ssize_t n = ::recv(endless, &byte, 1, 0);
        hungUp = n == 0 || (n < 0 && errno == ECONNRESET);  // closed with our bytes unread
    });
    EXPECT_TRUE(WaitFor([&] { return hungUp.load(); })) << "the flooding sender is cut off without an answer";
    writer.join();
    reader.join();
    ::close(endless);

    EXPECT_TRUE(HandOverWhileServing(TInstanceChannel(Name()), "C:\\danach.lnk"));
    EXPECT_EQ(received, QStringList({"C:\\danach.lnk"}));
}

}  // namespace
