// The change notifier and its worker on real folders: handler calls on the GUI thread,
// options taken up while watching, destruction while the worker waits or while a
// change waits for the GUI thread, workers that return by themselves, and many
// notifiers made and destroyed while files change.
#include "shellctrls/ShellChangeNotifier.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include "shellctrls/ShellModule.h"
#include "tests/common/TempHome.h"
#include "tests/common/WaitFor.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Pumps events for a while; false as soon as cond stops holding. Only for what must
// NOT happen, after the positive case was seen.
bool StaysTrue(const std::function<bool()> &cond, std::chrono::milliseconds span = 300ms)
{
    const auto until = TClock::now() + span;
    while (TClock::now() < until) {
        QCoreApplication::processEvents();
        if (!cond())
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return cond();
}

int OpenFdCount()
{
    return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// Counts handler calls and checks that each runs on the GUI thread.
struct TCalls {
    std::atomic<int> Count{0};
    std::atomic<int> OffGuiThread{0};
    TThreadMethod Handler()
    {
        return [this] {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++OffGuiThread;
            ++Count;
        };
    }
};

class NotifierTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        Temp.MakeDir("w/sub");
        Temp.MakeDir("other");
        FModule = std::make_unique<TShellCtrlsModule>();
        FHandles = kernel::OpenWaitHandleCount();
    }
    void TearDown() override
    {
        // Every worker must be gone before the module (and its lock) is.
        EXPECT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; })) << "a worker did not end";
        EXPECT_EQ(PendingChangeCalls(), 0);
        EXPECT_EQ(kernel::OpenWaitHandleCount(), FHandles) << "a handle was left open";
        FModule.reset();
    }
    // Makes new files in a folder until the handler count passes `above` (the first
    // files may come before the worker has opened its watch), then until the calls
    // have stopped coming: the worker waits again, and the count is settled.
    bool TouchUntilCalled(const QString &relativeFolder, const TCalls &calls, int above)
    {
        int n = 0;
        const bool seen = WaitFor([&] {
            if (calls.Count > above)
                return true;
            Temp.MakeFile(relativeFolder + QStringLiteral("/touch%1").arg(n++));
            return false;
        });
        return seen && Settle(calls);
    }
    static bool Settle(const TCalls &calls)
    {
        int last = calls.Count;
        auto quietSince = TClock::now();
        return WaitFor([&] {
            if (calls.Count != last) {
                last = calls.Count;
                quietSince = TClock::now();
            }
            return TClock::now() - quietSince > 150ms;
        });
    }

    std::unique_ptr<TShellCtrlsModule> FModule;
    std::size_t FHandles = 0;
};

TEST_F(NotifierTest, DefaultsAndNoWorkerWithoutAHandler)
{
    auto notifier = std::make_unique<TShellChangeNotifier>();
    EXPECT_EQ(notifier->Root(), "C:\\");
    EXPECT_TRUE(notifier->WatchSubTree());
    EXPECT_EQ(notifier->NotifyFilters(),
              (TNotifyFilters{TNotifyFilter::nfFileNameChange, TNotifyFilter::nfDirNameChange}));
    notifier->SetRoot("C:\\w");
    notifier->SetWatchSubTree(false);
    notifier->SetNotifyFilters({TNotifyFilter::nfSizeChange});
    notifier->SetOnChange({});  // unassigned: still nothing to run
    EXPECT_EQ(ShellChangeThreadCount(), 0);
    EXPECT_EQ(kernel::OpenWaitHandleCount(), FHandles);
}

TEST_F(NotifierTest, FilterSetsMapToThePlatformWord)
{
    using enum TNotifyFilter;
    const struct {
        TNotifyFilters Set;
        std::uint32_t Flags;
    } cases[] = {
        {{}, 0},
        {{nfFileNameChange}, 0x1},
        {{nfDirNameChange}, 0x2},
        {{nfAttributeChange}, 0x4},
        {{nfSizeChange}, 0x8},
        {{nfWriteChange}, 0x10},
        {{nfSecurityChange}, 0x100},  // not bit 5: the platform skips two flags
        {{nfFileNameChange, nfDirNameChange, nfAttributeChange, nfSizeChange, nfWriteChange, nfSecurityChange}, 0x11F},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotifyFilterFlags(c.Set), c.Flags) << int(c.Set.Bits());
}

TEST_F(NotifierTest, RootInOtherCapitalsOfAToZChangesNothing)
{
    TShellChangeNotifier notifier;
    notifier.SetRoot("C:\\Daten\\Ä");
    const struct {
        QString Value;
        QString Expected;
    } cases[] = {
        {"c:\\DATEN\\Ä", "C:\\Daten\\Ä"},  // ASCII capitals only: the same root
        {"C:\\Daten\\ä", "C:\\Daten\\ä"},  // a letter beyond A to Z differs
        {"C:\\Daten\\ä\\", "C:\\Daten\\ä\\"},
    };
    for (const auto &c : cases) {
        notifier.SetRoot(c.Value);
        EXPECT_EQ(notifier.Root(), c.Expected) << c.Value.toStdString();
    }
}

TEST_F(NotifierTest, FreshNotifierWatchesTheDriveRootWithItsSubtreeForNames)
{
    Temp.MakeDir("deep/er");
    TCalls calls;
    TShellChangeNotifier notifier;
    notifier.SetOnChange(calls.Handler());
    EXPECT_EQ(ShellChangeThreadCount(), 1);
    ASSERT_TRUE(TouchUntilCalled("deep/er", calls, 0)) << "a file two levels below C:\\";
    const int seen = calls.Count;
    ASSERT_TRUE(QDir(Temp.Root()).mkdir("newfolder"));
    ASSERT_TRUE(WaitFor([&] { return calls.Count > seen; })) << "a folder made";
    ASSERT_TRUE(Settle(calls));
    // Not watched: attribute changes.
    const int before = calls.Count;
    ASSERT_EQ(chmod(QFile::encodeName(Temp.Root() + "/deep/er").constData(), 0700), 0);
    EXPECT_TRUE(StaysTrue([&] { return calls.Count == before; }));
    EXPECT_EQ(calls.OffGuiThread, 0);
}

TEST_F(NotifierTest, OneCallOnTheGuiThreadForAFileMadeInTheWatchedFolder)
{
    TCalls calls;
    TShellChangeNotifier notifier;
    notifier.SetWatchSubTree(false);
    notifier.SetRoot("C:\\w");
    notifier.SetOnChange(calls.Handler());
    // The worker opens its watch on its own thread: files are made until one is seen.
    ASSERT_TRUE(TouchUntilCalled("w", calls, 0));
    const int base = calls.Count;
    Temp.MakeFile("w/sub/not-watched");
    Temp.MakeFile("w/one");
    ASSERT_TRUE(WaitFor([&] { return calls.Count == base + 1; }));
    EXPECT_TRUE(StaysTrue([&] { return calls.Count == base + 1; })) << "one file, one call";
    EXPECT_EQ(calls.OffGuiThread, 0);
}

TEST_F(NotifierTest, AFileMadeRightAfterTheHandlerIsSetIsSeen)
{
    // A shortcut created just after a folder was chosen must still be reported: the
    // watch is open by the time the handler is set.
    TCalls calls;
    TShellChangeNotifier notifier;
    notifier.SetWatchSubTree(false);
    notifier.SetRoot("C:\\w");
    notifier.SetOnChange(calls.Handler());
    Temp.MakeFile("w/at-once");
    EXPECT_TRUE(WaitFor([&] { return calls.Count >= 1; }));
}

TEST_F(NotifierTest, AFolderDeletedAndMadeAgainIsWatchedAgain)
{
    struct TCase {
        const char *What;
        bool MadeBeforeTheWatch;  // false: the folder does not exist yet when watching starts
        bool RemakeAtOnce;        // deleted and made again before the worker can look
    } const cases[] = {{"deleted, then made again", true, false},
                       {"deleted and made again at once", true, true},
                       {"made only after the watch started, two levels deep", false, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        QDir(Temp.Root() + "/v").removeRecursively();
        if (c.MadeBeforeTheWatch)
            Temp.MakeDir("v/w");
        TCalls calls;
        TShellChangeNotifier notifier;
        notifier.SetWatchSubTree(false);
        notifier.SetRoot("C:\\v\\w");
        notifier.SetOnChange(calls.Handler());
        if (c.MadeBeforeTheWatch) {
            ASSERT_TRUE(TouchUntilCalled("v/w", calls, 0));
            const int base = calls.Count;
            ASSERT_TRUE(QDir(Temp.Root() + "/v").removeRecursively());
            if (!c.RemakeAtOnce) {
                ASSERT_TRUE(WaitFor([&] { return calls.Count > base; })) << "the deletion";
            }
        } else {
            // Missing when the watch began: told once, before it is made.
            ASSERT_TRUE(WaitFor([&] { return calls.Count == 1; })) << "the missing folder";
            ASSERT_TRUE(Settle(calls));
        }
        // Made again (the folder above too): a new file in it is still reported.
        Temp.MakeDir("v/w");
        const int before = calls.Count;
        int n = 0;
        EXPECT_TRUE(WaitFor([&] {
            Temp.MakeFile(QStringLiteral("v/w/neu%1.lnk").arg(n++), "x");
            return calls.Count > before;
        })) << "nothing reported from the folder made again";
    }
}

// A folder that goes before its watch begins (a view made a notifier for it a moment
// too late) is told once, as one deleted while watched; changes above it while it stays
// missing are not its changes; made again, its files are reported.
TEST_F(NotifierTest, AFolderGoneBeforeItsWatchBeganIsToldOnce)
{
    TCalls calls;
    TShellChangeNotifier notifier;
    notifier.SetWatchSubTree(false);
    notifier.SetRoot("C:\\v\\w");  // neither v nor w exists
    notifier.SetOnChange(calls.Handler());
    ASSERT_TRUE(WaitFor([&] { return calls.Count == 1; })) << "the missing folder was not told";
    Temp.MakeDir("v");  // nearer above, but w is still missing
    Temp.MakeFile("elsewhere.txt", "x");
    EXPECT_TRUE(StaysTrue([&] { return calls.Count == 1; }));
    Temp.MakeDir("v/w");
    ASSERT_TRUE(WaitFor([&] { return calls.Count > 1; })) << "the folder made was not told";
    EXPECT_TRUE(TouchUntilCalled("v/w", calls, calls.Count));
    EXPECT_EQ(calls.OffGuiThread, 0);
}

TEST_F(NotifierTest, NewOptionsAreFollowed)
{
    TCalls calls;
    TShellChangeNotifier notifier;
    notifier.SetWatchSubTree(false);
    notifier.SetRoot("C:\\w");
    notifier.SetOnChange(calls.Handler());
    ASSERT_TRUE(TouchUntilCalled("w", calls, 0));

    // The old watch is closed at once: that ends the wait, and the handler runs once.
    int base = calls.Count;
    notifier.SetRoot("C:\\other");
    ASSERT_TRUE(WaitFor([&] { return calls.Count == base + 1; }));
    ASSERT_TRUE(TouchUntilCalled("other", calls, base + 1));
    base = calls.Count;
    Temp.MakeFile("w/old-root");
    EXPECT_TRUE(StaysTrue([&] { return calls.Count == base; })) << "the old folder is not watched";

    // The subtree: files in a folder below, which the flat watch did not see.
    Temp.MakeDir("other/below");
    ASSERT_TRUE(WaitFor([&] { return calls.Count > base; }));
    ASSERT_TRUE(Settle(calls));
    base = calls.Count;
    notifier.SetWatchSubTree(true);
    ASSERT_TRUE(WaitFor([&] { return calls.Count == base + 1; }));
    ASSERT_TRUE(TouchUntilCalled("other/below", calls, base + 1));

    // The filters: attribute changes now, names no more.
    base = calls.Count;
    notifier.SetNotifyFilters({TNotifyFilter::nfAttributeChange});
    ASSERT_TRUE(WaitFor([&] { return calls.Count == base + 1; }));
    int n = 0;
    ASSERT_TRUE(WaitFor([&] {
        chmod(QFile::encodeName(Temp.Root() + "/other/below").constData(), (n++ % 2) ? 0700 : 0755);
        return calls.Count > base + 1;
    }));
    ASSERT_TRUE(Settle(calls));
    const int attributes = calls.Count;
    Temp.MakeFile("other/below/name-change");
    EXPECT_TRUE(StaysTrue([&] { return calls.Count == attributes; })) << "names are not watched any more";
    EXPECT_EQ(ShellChangeThreadCount(), 1) << "options change the worker, they do not replace it";
}

TEST_F(NotifierTest, DestroyingTheNotifierEndsItsWaitingWorkerWithoutACall)
{
    TCalls calls;
    auto notifier = std::make_unique<TShellChangeNotifier>();
    notifier->SetRoot("C:\\w");
    notifier->SetOnChange(calls.Handler());
    ASSERT_TRUE(TouchUntilCalled("w", calls, 0));  // now waiting again
    const int base = calls.Count;
    ASSERT_EQ(ShellChangeThreadCount(), 1);
    notifier.reset();
    ASSERT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; }));
    Temp.MakeFile("w/after");
    EXPECT_TRUE(StaysTrue([&] { return calls.Count == base; }));
}

// A control that owns its notifier and whose handler uses the control's own state.
class TWatchingControl : public QObject {
public:
    explicit TWatchingControl(std::atomic<int> &calls) : FCalls(calls), FNotifier(new TShellChangeNotifier(this))
    {
        FNotifier->SetWatchSubTree(false);
        FNotifier->SetRoot("C:\\w");
        FNotifier->SetOnChange([this] { Changed(); });
    }
    ~TWatchingControl() override { FName.fill('x'); }
    TShellChangeNotifier *Notifier() const { return FNotifier; }

private:
    void Changed()
    {
        FName = QStringLiteral("refreshed");  // touches the control
        ++FCalls;
    }
    std::atomic<int> &FCalls;
    QString FName = QStringLiteral("control");
    TShellChangeNotifier *FNotifier;
};

TEST_F(NotifierTest, AChangeWaitingForTheGuiThreadNeverReachesADestroyedControl)
{
    std::atomic<int> calls{0};
    auto control = std::make_unique<TWatchingControl>(calls);
    // Without pumping events: the worker hands the change over and blocks.
    int n = 0;
    const auto until = TClock::now() + 10s;
    while (PendingChangeCalls() == 0 && TClock::now() < until) {
        Temp.MakeFile(QStringLiteral("w/pending%1").arg(n++));
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(PendingChangeCalls(), 1);
    control.reset();
    EXPECT_EQ(PendingChangeCalls(), 0) << "the worker is let go at once";
    ASSERT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; }));
    EXPECT_TRUE(StaysTrue([&] { return calls == 0; }, 100ms)) << "the queued call was run after all";
}

TEST_F(NotifierTest, AHandlerMayReplaceItsOwnNotifier)
{
    // As a tree view does when a refresh changes its selection.
    TCalls calls;
    std::unique_ptr<TShellChangeNotifier> notifier;
    std::function<void()> renew = [&] {
        ++calls.Count;
        notifier = std::make_unique<TShellChangeNotifier>();  // destroys the running one
        notifier->SetWatchSubTree(false);
        notifier->SetRoot("C:\\w");
        notifier->SetOnChange(renew);
    };
    notifier = std::make_unique<TShellChangeNotifier>();
    notifier->SetRoot("C:\\w");
    notifier->SetOnChange(renew);
    ASSERT_TRUE(TouchUntilCalled("w", calls, 0));
    ASSERT_TRUE(TouchUntilCalled("w", calls, 1)) << "the replacement watches too";
    notifier.reset();
}

TEST_F(NotifierTest, ADeferredHandlerRunsAfterTheHandlerOncePerBurstAndNeverForADestroyedControl)
{
    auto control = std::make_unique<QObject>();
    int runs = 0;
    const TThreadMethod handler = DeferredChangeHandler(control.get(), [&] { ++runs; });
    handler();
    handler();  // comes before the first has run: no second run
    EXPECT_EQ(runs, 0) << "ran inside the notifier's handler";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    handler();  // a later change runs it again
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);

    handler();
    control.reset();
    QCoreApplication::processEvents();
    handler();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2) << "a destroyed control was reached";
}

TEST_F(NotifierTest, AWorkerThatReturnedByItselfIsNeverTouchedAgain)
{
    TCalls calls;
    TShellChangeNotifier cannotWatch;
    cannotWatch.SetRoot("Q:\\nirgends");  // no drive Q: nothing to watch, not even above
    cannotWatch.SetOnChange(calls.Handler());
    ASSERT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; })) << "returns at once";
    cannotWatch.SetRoot("C:\\w");
    cannotWatch.SetWatchSubTree(false);
    cannotWatch.SetOnChange(calls.Handler());
    EXPECT_EQ(ShellChangeThreadCount(), 0) << "a notifier makes one worker only";

    // New options that cannot be watched: the handler runs once for the closed watch,
    // then the worker's next wait fails and it returns.
    TShellChangeNotifier later;
    later.SetRoot("C:\\w");
    later.SetOnChange(calls.Handler());
    ASSERT_TRUE(TouchUntilCalled("w", calls, 0));
    const int seen = calls.Count;
    later.SetRoot("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
    ASSERT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; }));
    EXPECT_EQ(calls.Count, seen + 1);
    later.SetRoot("C:\\other");
    later.SetNotifyFilters({TNotifyFilter::nfSizeChange});
    EXPECT_EQ(ShellChangeThreadCount(), 0);
}

TEST_F(NotifierTest, ManyNotifiersMadeAndDestroyedWhileFilesChange)
{
    const int fds = OpenFdCount();
    std::atomic<bool> stop{false};
    const QString root = Temp.Root();
    std::thread writer([root, &stop] {
        for (int i = 0; !stop; ++i) {
            const QString name = root + QStringLiteral("/w/churn%1").arg(i % 8);
            QFile f(name);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
            f.close();
            QFile::remove(name);
            if (i % 50 == 0) {
                QDir(root + "/w/sub").mkdir("tmp");
                QDir(root + "/w/sub").rmdir("tmp");
            }
        }
    });
    TCalls calls;
    QObject owner;
    std::deque<TShellChangeNotifier *> live;
    for (int i = 0; i < 1000; ++i) {
        auto *notifier = new TShellChangeNotifier(&owner);
        notifier->SetWatchSubTree(i % 2 == 0);
        notifier->SetRoot(i % 5 == 0 ? QStringLiteral("C:\\w\\sub") : QStringLiteral("C:\\w"));
        notifier->SetOnChange(calls.Handler());
        if (i % 7 == 0)
            notifier->SetRoot("C:\\w\\SUB");  // new options while it starts
        if (i % 11 == 0)
            notifier->SetOnChange({});
        live.push_back(notifier);
        if (live.size() > 8) {
            delete live.front();
            live.pop_front();
        }
        if (i % 4 == 0)
            QCoreApplication::processEvents();
        // Stopped workers end on their own; keep the number of threads bounded.
        if (ShellChangeThreadCount() > 64 && !WaitFor([] { return ShellChangeThreadCount() <= 32; })) {
            ADD_FAILURE() << "stopped workers do not end";
            break;
        }
    }
    EXPECT_TRUE(WaitFor([&] { return calls.Count > 0; })) << "changes were seen at all";
    for (TShellChangeNotifier *notifier : live)
        delete notifier;
    stop = true;
    writer.join();
    ASSERT_TRUE(WaitFor([] { return ShellChangeThreadCount() == 0; }));
    EXPECT_EQ(PendingChangeCalls(), 0);
    EXPECT_EQ(calls.OffGuiThread, 0);
    EXPECT_EQ(OpenFdCount(), fds) << "inotify or eventfd descriptors leaked";
}

TEST_F(NotifierTest, TheProgramEndsWithoutWaitingForItsWorkers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Two workers blocked in the hand-over to a GUI thread that never takes it up;
            // neither notifier is destroyed.
            TCalls calls;
            auto *first = new TShellChangeNotifier;
            first->SetRoot("C:\\other");
            first->SetOnChange(calls.Handler());
            if (!TouchUntilCalled("other", calls, 0))
                std::exit(3);  // its watch is open, and it waits again
            auto *second = new TShellChangeNotifier;
            second->SetRoot("C:\\w");
            second->SetOnChange(calls.Handler());
            for (int n = 0; PendingChangeCalls() == 0 && n < 5000; ++n) {
                Temp.MakeFile(QStringLiteral("w/exit%1").arg(n));
                std::this_thread::sleep_for(2ms);
            }
            // No destructor runs in this process: the folder goes now, which also
            // signals the first worker.
            QDir(Temp.Root()).removeRecursively();
            for (int n = 0; PendingChangeCalls() < 2 && n < 5000; ++n)
                std::this_thread::sleep_for(2ms);
            std::exit(PendingChangeCalls() == 2 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
