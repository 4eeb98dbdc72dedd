#pragma once
// Directory change notification for the shell controls: a component that watches one
// folder and runs a handler on the GUI thread after each change, and the worker thread
// that waits for the platform's change signal on its behalf.
//
// Threads: the notifier lives on the GUI thread; each watching notifier has one worker
// (a detached thread that frees its object when Execute returns). The worker hands
// every change to the GUI thread and waits until it has run there, or until the call
// is dropped: a call pending when its notifier is destroyed, or when the application
// object goes, is never run, and the worker goes on at once. Nothing waits for a
// worker, so the program can end while one is blocked.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QObject>
#include <QString>

#include "platform/kernel/ChangeNotify.h"
#include "ShellTypes.h"

enum class TNotifyFilter : std::uint8_t {
    nfFileNameChange,
    nfDirNameChange,
    nfAttributeChange,
    nfSizeChange,
    nfWriteChange,
    nfSecurityChange,
};
using TNotifyFilters = TByteSet<TNotifyFilter>;

// The platform's filter word for a set (FILE_NOTIFY_CHANGE_*); 0 for the empty set.
std::uint32_t NotifyFilterFlags(TNotifyFilters filters);

// A handler without parameters; empty means unassigned.
using TThreadMethod = std::function<void()>;

class TShellChangeThread : public std::enable_shared_from_this<TShellChangeThread> {
public:
    // A suspended worker whose stop mutex is owned by the calling thread (which must be
    // the GUI thread, the one that later releases it). The caller's reference keeps it
    // until Start; afterwards the running thread holds it. Never null.
    static std::shared_ptr<TShellChangeThread> Create(TThreadMethod changeEvent);
    // Closes the watch, when one is open, and the mutex.
    virtual ~TShellChangeThread();
    TShellChangeThread(const TShellChangeThread &) = delete;
    TShellChangeThread &operator=(const TShellChangeThread &) = delete;

    // New options, from the GUI thread at any time: they are stored and the current
    // watch is closed, which ends the worker's wait (the handler then runs once and
    // the watch opens anew with these options). Throws std::logic_error when the
    // shell-controls module is not started.
    void SetDirectoryOptions(const QString &directory, bool watchSubTree, std::uint32_t notifyOptionFlags);

    // Runs Execute on a thread of its own, once. False when no thread could be made;
    // the worker then counts as one that has returned.
    bool Start();
    // Waits, at most `timeout`, until the started worker has opened its first watch (or
    // found that it cannot), so that no change made after Start returns is missed.
    // Whether it had by then. For the thread that started the worker.
    bool WaitUntilWatching(std::chrono::milliseconds timeout);
    // Sets the terminated flag; the worker looks at it whenever its wait ends.
    void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
    // The stop signal: released once (ReleaseMutex) by its owner, the GUI thread.
    kernel::HANDLE Mutex() const { return FMutex; }

    // Read and written on the GUI thread; the worker runs the value current when the GUI
    // thread takes up a change.
    TThreadMethod ChangeEvent() const;
    void SetChangeEvent(TThreadMethod value);
    // Drops the change that waits for the GUI thread, if any (it is not run) and lets
    // the worker go on. For the GUI thread.
    void CancelPendingChange();

protected:
    explicit TShellChangeThread(TThreadMethod changeEvent);
    // Waits for changes and the stop signal until terminated, or until the watch cannot
    // be opened or a wait fails.
    virtual void Execute();

private:
    struct TPendingCall;
    // Runs ChangeEvent on the GUI thread and waits until it ran or was dropped.
    void Synchronize();
    // Reopens the watch when the options changed; whether they had. Takes WatchOptionsLock.
    bool ReopenIfChanged();
    // Opens the watch of FDirectory; when the folder is missing (deleted, or not made
    // yet), a watch of the nearest folder above it, for its coming back. Caller holds
    // WatchOptionsLock.
    void OpenWatch();
    // After a change: when the folder watched was deleted, moved or made anew (gone:
    // the handle said its watch is gone), opens the watch again. Whether it did.
    // Takes WatchOptionsLock.
    bool ReopenIfDropped(bool gone);

    kernel::HANDLE FMutex = kernel::INVALID_HANDLE;       // set at creation, then read only
    kernel::HANDLE FWaitHandle = kernel::INVALID_HANDLE;  // written by the worker under WatchOptionsLock
    TThreadMethod FChangeEvent;                           // guarded by FEventLock
    QString FDirectory;                                   // guarded by WatchOptionsLock
    bool FWatchSubTree = false;                           // guarded by WatchOptionsLock
    bool FWaitChanged = false;                            // guarded by WatchOptionsLock
    bool FWaitingAbove = false;                           // FWaitHandle watches a folder above; as FWaitHandle
    std::optional<std::pair<std::uint64_t, std::uint64_t>> FWatchedFolder;  // device and inode; as FWaitHandle
    std::uint32_t FNotifyOptionFlags = 0;                                   // guarded by WatchOptionsLock

    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStarted{false};
    std::mutex FWatchingLock;
    std::condition_variable FWatchingChanged;
    bool FWatching = false;  // the first watch was opened or refused; guarded by FWatchingLock
    mutable std::mutex FEventLock;
    std::shared_ptr<TPendingCall> FPending;  // the change handed to the GUI thread; guarded by FEventLock
};

class TCustomShellChangeNotifier : public QObject {
    Q_OBJECT
public:
    // Watches "C:\" with its subtree for file and folder name changes once OnChange is
    // set; no worker before.
    explicit TCustomShellChangeNotifier(QObject *AOwner = nullptr);
    // Stops the worker, if any, without waiting for it; a change that waits for the GUI
    // thread is dropped.
    ~TCustomShellChangeNotifier() override;

    TNotifyFilters NotifyFilters() const { return FFilters; }
    void SetNotifyFilters(TNotifyFilters value);
    // Setting a root that differs only in the capitals of the letters A to Z does nothing.
    const TRoot &Root() const { return FRoot; }
    void SetRoot(const TRoot &value);
    bool WatchSubTree() const { return FWatchSubTree; }
    void SetWatchSubTree(bool value);
    // Setting the first handler starts watching with the settings of that moment.
    const TThreadMethod &OnChange() const { return FOnChange; }
    void SetOnChange(TThreadMethod value);

private:
    void StartWatching();
    void UpdateThreadOptions();

    TNotifyFilters FFilters;
    bool FWatchSubTree = true;
    TRoot FRoot;
    // The running worker or none. Not owned: it frees itself, and then this is expired,
    // so a worker that has returned is never touched.
    std::weak_ptr<TShellChangeThread> FThread;
    TThreadMethod FOnChange;
    bool FStartedOnce = false;  // a worker was made; no second one ever is
};

class TShellChangeNotifier : public TCustomShellChangeNotifier {
    Q_OBJECT
public:
    using TCustomShellChangeNotifier::TCustomShellChangeNotifier;
};

// The one way for a control to act on the changes its own notifier reports: a handler
// for OnChange that queues Work to Context's thread. Work runs after the notifier's
// handler has returned (so it may replace or free that notifier, and the worker that
// waits for the handler goes on at once), once for all the changes that come before
// it runs, and never once Context is destroyed. For the GUI thread.
TThreadMethod DeferredChangeHandler(QObject *Context, TThreadMethod Work);

// For tests and diagnostics: worker objects that exist, and changes handed to the GUI
// thread that have neither run nor been dropped yet.
int ShellChangeThreadCount();
int PendingChangeCalls();
