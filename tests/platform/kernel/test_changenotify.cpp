// Change notification handles, the mutex handle and WaitForMultipleObjects.
//
// inotify queues an event inside the system call that makes the change, so right after
// the call a wait with time-out 0 tells whether the handle was signalled: both the
// changes that must signal and those that must not are checked without waiting.
#include "platform/kernel/ChangeNotify.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "platform/kernel/Files.h"
#include "tests/common/TempHome.h"

using namespace kernel;

namespace {

// An upper bound, not a delay: a wait returns as soon as the other thread is ready, and only a
// failing test uses up the full time.
constexpr auto KBound = std::chrono::seconds(10);  // for waits on other threads

// Looks without blocking; a time-out and a failed wait both give false. Use it on change handles
// only, since the same wait on a free mutex would take ownership of it.
bool Signalled(HANDLE h)
{
    return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
}

// Waits (bounded) until thread tid of this process sits in poll, from its current
// system call in /proc.
bool BlockedInPoll(pid_t tid)
{
    const auto until = std::chrono::steady_clock::now() + KBound;
    const std::string file = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    while (std::chrono::steady_clock::now() < until) {
        long number = -1;
        // The file begins with the system call's number while the thread is blocked, and holds the
        // word "running" otherwise. That word fails to parse and sets number to 0, and a file that
        // cannot be opened leaves it at -1, so neither is mistaken for poll.
        std::ifstream(file) >> number;
        if (number == SYS_poll || number == SYS_ppoll)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Gives each test a folder w with the file f.txt and the empty folder sub, reached as C:\w through
// the kernel calls and as FRoot through Qt and POSIX calls. Handles put into FOpen are closed at
// the end, and the count of open handles must then be back where it began.
class ChangeNotifyTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        FRoot = Temp.MakeDir("w");
        Temp.MakeFile("w/f.txt", "old");
        Temp.MakeDir("w/sub");
        FHandles = OpenWaitHandleCount();
    }
    void TearDown() override
    {
        // A test that closes a handle itself has to keep it out of FOpen or take it out again, so
        // that only handles still open are closed here.
        for (HANDLE h : FOpen)
            CloseHandle(h);
        EXPECT_EQ(OpenWaitHandleCount(), FHandles) << "a handle was left open";
    }
    // A failed open is returned but not recorded, so tests of failures can use this too.
    HANDLE Watch(bool subtree, std::uint32_t filter, const QString &path = "C:\\w")
    {
        const HANDLE h = FindFirstChangeNotificationW(path, subtree, filter);
        if (h != INVALID_HANDLE)
            FOpen.push_back(h);
        return h;
    }
    // L gives the local path of an entry below w, and B turns such a path into the bytes that
    // POSIX calls take.
    QString L(const QString &relative) const { return FRoot + '/' + relative; }
    static QByteArray B(const QString &path) { return QFile::encodeName(path); }

    QString FRoot;
    std::size_t FHandles = 0;
    std::vector<HANDLE> FOpen;
};

// One change made under one filter, and whether it must signal. Action is a plain function
// pointer, so it can capture nothing and gets the folder as its argument.
struct TFilterCase {
    const char *Name;
    std::uint32_t Filter;
    void (*Action)(const QString &root);
    bool Signals;
};

void CreateFile(const QString &root)
{
    QFile f(root + "/new.txt");
    f.open(QIODevice::WriteOnly);
}
void CreateDir(const QString &root)
{
    QDir(root).mkdir("newdir");
}
void DeleteFile(const QString &root)
{
    QFile::remove(root + "/f.txt");
}
void RenameFile(const QString &root)
{
    QFile::rename(root + "/f.txt", root + "/g.txt");
}
void RenameDir(const QString &root)
{
    QDir(root).rename("sub", "sub2");
}
void ChmodFile(const QString &root)
{
    chmod(QFile::encodeName(root + "/f.txt").constData(), 0600);
}
// Puts back the modes that ChmodFile and ChmodRoot change, whichever of them ran.
void ResetModes(const QString &root)
{
    chmod(QFile::encodeName(root + "/f.txt").constData(), 0644);
    chmod(QFile::encodeName(root).constData(), 0755);
}
void ChmodRoot(const QString &root)
{
    chmod(QFile::encodeName(root).constData(), 0700);
}
// The QFile goes out of scope at the end, which flushes and closes it, so the write has reached
// the kernel by the time the caller looks at the handle.
void AppendFile(const QString &root)
{
    QFile f(root + "/f.txt");
    f.open(QIODevice::Append);
    f.write("more");
}
void ReadFile(const QString &root)
{
    QFile f(root + "/f.txt");
    f.open(QIODevice::ReadOnly);
    f.readAll();
}

// The same action appears under several filters to show that they are kept apart. AppendFile, for
// example, must signal for size and for last write but not for file name. An action that leaves
// new names behind needs a matching undo step in the loop of the test below.
const TFilterCase KFilterCases[] = {
    {"file name: a file made", FILE_NOTIFY_CHANGE_FILE_NAME, CreateFile, true},
    {"file name: a file deleted", FILE_NOTIFY_CHANGE_FILE_NAME, DeleteFile, true},
    {"file name: a file renamed", FILE_NOTIFY_CHANGE_FILE_NAME, RenameFile, true},
    {"file name: a folder made is no file", FILE_NOTIFY_CHANGE_FILE_NAME, CreateDir, false},
    {"file name: a write", FILE_NOTIFY_CHANGE_FILE_NAME, AppendFile, false},
    {"dir name: a folder made", FILE_NOTIFY_CHANGE_DIR_NAME, CreateDir, true},
    {"dir name: a folder renamed", FILE_NOTIFY_CHANGE_DIR_NAME, RenameDir, true},
    {"dir name: a file made is no folder", FILE_NOTIFY_CHANGE_DIR_NAME, CreateFile, false},
    {"attributes: a mode changed", FILE_NOTIFY_CHANGE_ATTRIBUTES, ChmodFile, true},
    {"attributes: a file made", FILE_NOTIFY_CHANGE_ATTRIBUTES, CreateFile, false},
    {"attributes: the watched folder's own mode", FILE_NOTIFY_CHANGE_ATTRIBUTES, ChmodRoot, false},
    {"security: a mode changed", FILE_NOTIFY_CHANGE_SECURITY, ChmodFile, true},
    {"size: a write", FILE_NOTIFY_CHANGE_SIZE, AppendFile, true},
    {"size: a mode changed", FILE_NOTIFY_CHANGE_SIZE, ChmodFile, false},
    {"last write: a write", FILE_NOTIFY_CHANGE_LAST_WRITE, AppendFile, true},
    {"last write: a read", FILE_NOTIFY_CHANGE_LAST_WRITE, ReadFile, false},
    {"last access: a read", FILE_NOTIFY_CHANGE_LAST_ACCESS, ReadFile, true},
    {"creation: nothing changes a birth time", FILE_NOTIFY_CHANGE_CREATION, CreateFile, false},
};

TEST_F(ChangeNotifyTest, EachFilterSignalsItsOwnKindOfChange)
{
    for (const TFilterCase &c : KFilterCases) {
        SCOPED_TRACE(c.Name);
        const HANDLE h = Watch(false, c.Filter);
        ASSERT_NE(h, INVALID_HANDLE);
        EXPECT_FALSE(Signalled(h)) << "signalled before any change";
        c.Action(FRoot);
        EXPECT_EQ(Signalled(h), c.Signals);
        // Closed before the undo steps, because those are changes too and would signal an open
        // handle.
        ASSERT_TRUE(FindCloseChangeNotification(h));
        // Watch put this handle at the end of FOpen, so dropping the last entry drops the right
        // one.
        FOpen.pop_back();
        // Undo what the case did, for the next one.
        QFile::remove(L("new.txt"));
        // The undo steps run after every case and simply fail where there is nothing to undo.
        // After RenameFile this brings f.txt back; after DeleteFile there is no g.txt, and the
        // check below makes f.txt anew.
        QFile::rename(L("g.txt"), L("f.txt"));
        if (!QFile::exists(L("f.txt")))
            Temp.MakeFile("w/f.txt", "old");
        QDir(FRoot).rmdir("newdir");
        QDir(FRoot).rename("sub2", "sub");
        ResetModes(FRoot);
    }
}

TEST_F(ChangeNotifyTest, StaysSignalledUntilRearmedAndKeepsLaterChanges)
{
    const HANDLE h = Watch(false, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(h, INVALID_HANDLE);
    Temp.MakeFile("w/a");
    Temp.MakeFile("w/b");
    EXPECT_TRUE(Signalled(h));
    EXPECT_TRUE(Signalled(h)) << "a wait alone must not re-arm";
    ASSERT_TRUE(FindNextChangeNotification(h));
    EXPECT_FALSE(Signalled(h)) << "both changes were taken by the first wait";

    // Changes after a wait returned and before the re-arm are not lost, whether a
    // wait saw them already or not.
    Temp.MakeFile("w/c");
    EXPECT_TRUE(Signalled(h));
    Temp.MakeFile("w/d");
    // The handle is still signalled from c, so this wait answers at once and leaves d pending,
    // which is why the next re-arm finds the handle signalled again.
    EXPECT_TRUE(Signalled(h));
    ASSERT_TRUE(FindNextChangeNotification(h));
    EXPECT_TRUE(Signalled(h)) << "d came after the wait that reported c";
    Temp.MakeFile("w/e");
    ASSERT_TRUE(FindNextChangeNotification(h));
    EXPECT_TRUE(Signalled(h)) << "e came before the re-arm, unseen";
    ASSERT_TRUE(FindNextChangeNotification(h));
    EXPECT_FALSE(Signalled(h));
}

TEST_F(ChangeNotifyTest, SubtreeFollowsFoldersAsTheyComeAndGo)
{
    const HANDLE flat = Watch(false, FILE_NOTIFY_CHANGE_FILE_NAME);
    const HANDLE deep = Watch(true, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(flat, INVALID_HANDLE);
    ASSERT_NE(deep, INVALID_HANDLE);
    // The flat handle watches w alone; the deep one watches w and w/sub.
    EXPECT_EQ(WatchedFolderCount(flat), 1u);
    EXPECT_EQ(WatchedFolderCount(deep), 2u);

    Temp.MakeFile("w/sub/x");
    EXPECT_FALSE(Signalled(flat));
    EXPECT_TRUE(Signalled(deep));
    ASSERT_TRUE(FindNextChangeNotification(deep));

    // A folder made later: not a file-name change itself, but watched from then on.
    ASSERT_TRUE(QDir(FRoot).mkdir("later"));
    // The filter asks for file names only, so the new folder must not signal although the handle
    // has to take note of it.
    EXPECT_FALSE(Signalled(deep));
    Temp.MakeFile("w/later/y");
    EXPECT_TRUE(Signalled(deep));
    ASSERT_TRUE(FindNextChangeNotification(deep));

    // Files made in a new folder before its watch existed still count.
    ASSERT_TRUE(QDir(FRoot).mkpath("burst/inner"));
    // Unlike the step before, no wait comes between making the folders and making the file, so the
    // handle learns of all three together.
    Temp.MakeFile("w/burst/inner/z");
    EXPECT_TRUE(Signalled(deep));
    ASSERT_TRUE(FindNextChangeNotification(deep));
    // The five are w, sub, later, burst and burst/inner.
    EXPECT_EQ(WatchedFolderCount(deep), 5u);

    // A folder renamed inside the tree is watched under its new name.
    ASSERT_TRUE(QDir(FRoot).rename("later", "renamed"));
    EXPECT_FALSE(Signalled(deep));
    Temp.MakeFile("w/renamed/q");
    EXPECT_TRUE(Signalled(deep));
    ASSERT_TRUE(FindNextChangeNotification(deep));

    // A folder moved out of the tree is not watched any more.
    const QString outside = Temp.MakeDir("elsewhere");
    // The target lies beside w, not in it, so one watched folder leaves the tree and four remain.
    // Removing burst with its inner folder below then brings the count to two, w and sub.
    ASSERT_TRUE(QFile::rename(L("renamed"), outside + "/moved"));
    EXPECT_FALSE(Signalled(deep));
    Temp.MakeFile("elsewhere/moved/r");
    EXPECT_FALSE(Signalled(deep));

    // A deleted folder's watches go away (deleting its file is a change).
    ASSERT_TRUE(QDir(L("burst")).removeRecursively());
    EXPECT_TRUE(Signalled(deep));
    EXPECT_EQ(WatchedFolderCount(deep), 2u);
}

TEST_F(ChangeNotifyTest, SubtreeStopsAtTheFolderLimitLeavingOutTheDeepestLevel)
{
    // 1 + 100 + 100 * 100 folders: the second level cannot all be watched, the third
    // (one folder below the first second-level one) not at all.
    for (int i = 0; i < 100; ++i) {
        const QString first = L(QStringLiteral("a%1").arg(i));
        ASSERT_EQ(mkdir(B(first).constData(), 0755), 0);
        for (int j = 0; j < 100; ++j)
            ASSERT_EQ(mkdir(B(first + QStringLiteral("/b%1").arg(j)).constData(), 0755), 0);
    }
    ASSERT_EQ(mkdir(B(L("a0/b0/c")).constData(), 0755), 0);
    // Removed so that the folder numbers given above are exact.
    QDir(FRoot).rmdir("sub");

    const HANDLE h = Watch(true, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(h, INVALID_HANDLE);
    // The tree has 1 + 100 + 10000 + 1 = 10102 folders, so the limit must lie below that and above
    // 100 for this test to mean something. If the limit changes, the tree may have to change with
    // it.
    EXPECT_EQ(WatchedFolderCount(h), MAX_WATCHED_FOLDERS);
    // Filling the limit level by level leaves out c, alone on the third level, and keeps a99 on
    // the first. A walk that went down each branch first could do the opposite.
    Temp.MakeFile("w/a0/b0/c/deep");
    EXPECT_FALSE(Signalled(h)) << "the deepest level is left out";
    Temp.MakeFile("w/a99/shallow");
    EXPECT_TRUE(Signalled(h)) << "every first-level folder is watched";
    ASSERT_TRUE(FindNextChangeNotification(h));
    // At the limit a new folder is not watched, and the handle works on.
    ASSERT_TRUE(QDir(FRoot).mkdir("a5/extra"));
    Temp.MakeFile("w/a5/extra/e");
    EXPECT_FALSE(Signalled(h));
    Temp.MakeFile("w/top");
    EXPECT_TRUE(Signalled(h));
}

TEST_F(ChangeNotifyTest, TheWatchedFolderGoingAwaySignalsAndTheRearmSaysItIsGone)
{
    const QString away = Temp.Root() + "/away";
    // Gone tells whether the watched folder itself goes away, and so whether the re-arm must fail.
    // The changes are std::function objects because they capture the fixture and the target path.
    const struct {
        const char *What;
        bool Subtree;
        std::function<bool()> Change;
        bool Gone;
    } cases[] = {
        {"deleted", false, [&] { return QDir(FRoot).removeRecursively(); }, true},
        {"deleted, watched with its subtree", true, [&] { return QDir(FRoot).removeRecursively(); }, true},
        {"moved away", false, [&] { return QFile::rename(FRoot, away); }, true},
        {"moved away, watched with its subtree", true, [&] { return QFile::rename(FRoot, away); }, true},
        {"a folder inside deleted", true, [&] { return QDir(L("sub")).removeRecursively(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Brings back the starting layout, since the case before may have moved w to this place or
        // deleted it. Making sub makes w as well.
        QDir(away).removeRecursively();
        QDir().mkpath(L("sub"));
        const HANDLE h = Watch(c.Subtree, FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES);
        ASSERT_NE(h, INVALID_HANDLE);
        ASSERT_TRUE(c.Change());
        // When w is moved nothing inside it changes, so in those cases the signal has to come from
        // the move of the folder itself.
        EXPECT_TRUE(Signalled(h));
        // Cleared first, so that an error code left by an earlier call cannot satisfy the check
        // below.
        SetLastError(0);
        EXPECT_EQ(FindNextChangeNotification(h), !c.Gone);
        if (!c.Gone)
            continue;
        EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);
        // Made again under its name: the old handle sees nothing of it and stays gone;
        // a new handle watches it.
        ASSERT_TRUE(QDir().mkpath(FRoot));
        Temp.MakeFile("w/new.txt");
        // The failed re-arm has ended the earlier signal, and the folder of the same name is a
        // different one to this handle.
        EXPECT_FALSE(Signalled(h));
        EXPECT_FALSE(FindNextChangeNotification(h));
        EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);
        const HANDLE again = Watch(c.Subtree, FILE_NOTIFY_CHANGE_FILE_NAME);
        ASSERT_NE(again, INVALID_HANDLE);
        Temp.MakeFile("w/newer.txt");
        EXPECT_TRUE(Signalled(again));
        EXPECT_TRUE(FindNextChangeNotification(again));
    }
}

TEST_F(ChangeNotifyTest, OpeningFailsWithTheReason)
{
    // The codes tell the failures apart: a missing last part gives ERROR_FILE_NOT_FOUND, a path
    // that breaks off before its last part gives ERROR_PATH_NOT_FOUND, and an entry that exists
    // but is a file gives ERROR_DIRECTORY.
    const struct {
        const char *Name;
        QString Path;
        std::uint32_t Filter;
        std::uint32_t Error;
    } cases[] = {
        {"no filter", "C:\\w", 0, ERROR_INVALID_PARAMETER},
        {"an unknown filter bit", "C:\\w", FILE_NOTIFY_CHANGE_FILE_NAME | 0x200, ERROR_INVALID_PARAMETER},
        {"the empty path", "", FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_PATH_NOT_FOUND},
        {"a virtual folder", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", FILE_NOTIFY_CHANGE_FILE_NAME,
         ERROR_PATH_NOT_FOUND},
        {"a drive that is not mapped", "Q:\\", FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_PATH_NOT_FOUND},
        {"a missing folder", "C:\\w\\missing", FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_FILE_NOT_FOUND},
        {"below a file", "C:\\w\\f.txt\\x", FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_PATH_NOT_FOUND},
        {"a file", "C:\\w\\f.txt", FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_DIRECTORY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        SetLastError(0);
        EXPECT_EQ(Watch(true, c.Filter, c.Path), INVALID_HANDLE);
        EXPECT_EQ(LastError(), c.Error);
    }
    // Windows spelling of a folder that exists: other capitals, forward slashes.
    EXPECT_NE(Watch(false, FILE_NOTIFY_CHANGE_FILE_NAME, "c:/W/SUB"), INVALID_HANDLE);
}

TEST_F(ChangeNotifyTest, ClosedHandlesNameNothingAgain)
{
    // Opened without Watch, because this test closes the handle itself and then uses the dead
    // value on purpose.
    const HANDLE change = FindFirstChangeNotificationW("C:\\w", false, FILE_NOTIFY_CHANGE_FILE_NAME);
    const HANDLE mutex = CreateMutexW(false);
    ASSERT_NE(change, INVALID_HANDLE);
    ASSERT_NE(mutex, INVALID_HANDLE);
    EXPECT_FALSE(FindCloseChangeNotification(mutex)) << "a mutex is no change handle";
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseMutex(change)) << "a change handle is no mutex";
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);

    ASSERT_TRUE(FindCloseChangeNotification(change));
    ASSERT_TRUE(CloseHandle(mutex));
    // Made after both closes, when a reused value would be most likely. If next equalled an old
    // handle, a stale copy of that handle would act on this new mutex.
    const HANDLE next = CreateMutexW(false);
    FOpen.push_back(next);
    EXPECT_NE(next, change);
    EXPECT_NE(next, mutex);
    EXPECT_FALSE(FindNextChangeNotification(change));
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindCloseChangeNotification(change));
    EXPECT_FALSE(CloseHandle(mutex));
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_FAILED);
    EXPECT_EQ(LastError(), ERROR_INVALID_HANDLE);

    // The third argument true asks for all handles at once; the other waits in these tests pass
    // false, which ends with any one of them.
    const HANDLE pair[] = {next, next};
    EXPECT_EQ(WaitForMultipleObjects(2, pair, true, 0), WAIT_FAILED);
    EXPECT_EQ(LastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(WaitForMultipleObjects(0, pair, false, 0), WAIT_FAILED);
    EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ChangeNotifyTest, MutexIsOwnedByOneThreadAtATime)
{
    // Created as owned by this thread, which is the first level; the wait below adds the second.
    const HANDLE mutex = CreateMutexW(true);
    ASSERT_NE(mutex, INVALID_HANDLE);
    FOpen.push_back(mutex);
    // Its owner takes it again at once and must give up both levels.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);

    // Ownership belongs to a thread, so the stranger has to be a real second thread, which
    // launch::async guarantees. The results go back in a tuple and are checked on the test's own
    // thread.
    auto other = std::async(std::launch::async, [mutex] {
        const bool releasedByStranger = ReleaseMutex(mutex);
        // Read before the next call can replace the error code.
        const std::uint32_t error = LastError();
        const std::uint32_t busy = WaitForSingleObject(mutex, 0);
        const std::uint32_t got = WaitForSingleObject(mutex, INFINITE);
        const bool released = ReleaseMutex(mutex);
        return std::tuple(releasedByStranger, error, busy, got, released);
    });
    ASSERT_TRUE(ReleaseMutex(mutex));
    // One of two levels is given up, so the other thread must still be stuck in its endless wait
    // and this short one has to run out.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "still owned once";
    ASSERT_TRUE(ReleaseMutex(mutex));
    ASSERT_EQ(other.wait_for(KBound), std::future_status::ready);
    const auto [releasedByStranger, error, busy, got, released] = other.get();
    EXPECT_FALSE(releasedByStranger);
    EXPECT_EQ(error, ERROR_NOT_OWNER);
    EXPECT_EQ(busy, WAIT_TIMEOUT);
    EXPECT_EQ(got, WAIT_OBJECT_0);
    EXPECT_TRUE(released);
    EXPECT_FALSE(ReleaseMutex(mutex)) << "free again: nobody owns it";
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST_F(ChangeNotifyTest, WaitReportsTheHandleThatEndedIt)
{
    const HANDLE change = Watch(false, FILE_NOTIFY_CHANGE_FILE_NAME);
    // Owned from the start, so that stop ends a wait only once this thread releases it.
    const HANDLE stop = CreateMutexW(true);
    ASSERT_NE(change, INVALID_HANDLE);
    ASSERT_NE(stop, INVALID_HANDLE);
    FOpen.push_back(stop);
    // The order fixes the results: change is reported as WAIT_OBJECT_0 and stop as WAIT_OBJECT_0 +
    // 1.
    const HANDLE both[] = {change, stop};
    auto wait = [&] {
        return std::async(std::launch::async, [&both] {
            const std::uint32_t result = WaitForMultipleObjects(2, both, false, INFINITE);
            // A wait that ends through the mutex also takes it, so the thread must release it
            // before it finishes; otherwise this thread could not take stop back below.
            if (result == WAIT_OBJECT_0 + 1)
                ReleaseMutex(both[1]);
            return result;
        });
    };
    // The finite time-out ends a wait on its own (on another thread: this one owns stop).
    EXPECT_EQ(std::async(std::launch::async, [&both] { return WaitForMultipleObjects(2, both, false, 30); }).get(),
              WAIT_TIMEOUT);

    auto changed = wait();
    // It does not matter whether the thread is waiting yet, since the change stays pending until a
    // wait sees it.
    Temp.MakeFile("w/n");
    ASSERT_EQ(changed.wait_for(KBound), std::future_status::ready);
    EXPECT_EQ(changed.get(), WAIT_OBJECT_0);
    // Without this re-arm the change handle would still be signalled and would end the next wait
    // in place of stop.
    ASSERT_TRUE(FindNextChangeNotification(change));

    auto stopped = wait();
    ASSERT_TRUE(ReleaseMutex(stop));  // the stop signal
    ASSERT_EQ(stopped.wait_for(KBound), std::future_status::ready);
    EXPECT_EQ(stopped.get(), WAIT_OBJECT_0 + 1);
    // This also makes the test thread the owner again, which the last wait needs: a free stop
    // would end it before the close does.
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0) << "the waiter gave it back";

    // Closing a handle that a thread waits on ends that wait and names the handle.
    std::promise<pid_t> tid;
    auto closed = std::async(std::launch::async, [&both, &tid] {
        tid.set_value(gettid());
        return WaitForMultipleObjects(2, both, false, INFINITE);
    });
    // The close must come while the thread is already inside its wait. Closed earlier, the handle
    // would be invalid when the wait began, which gives WAIT_FAILED instead.
    ASSERT_TRUE(BlockedInPoll(tid.get_future().get()));
    ASSERT_TRUE(FindCloseChangeNotification(change));
    // Already closed, so TearDown must not close it a second time.
    std::erase(FOpen, change);
    ASSERT_EQ(closed.wait_for(KBound), std::future_status::ready);
    EXPECT_EQ(closed.get(), WAIT_OBJECT_0);
}

}  // namespace
