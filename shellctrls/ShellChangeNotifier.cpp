#include "ShellChangeNotifier.h"

#include <condition_variable>
#include <exception>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "ShellModule.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

namespace {

std::atomic<int> GThreadCount{0};
std::atomic<int> GPendingCalls{0};

// Where workers post their hand-overs: a QObject child of the application object,
// made on the GUI thread by the first notifier that starts watching. Workers post
// only under Lock and only while it lives; when the application object goes, it is
// cleared and the calls still queued for it are dropped (their workers go on).
// Never destroyed, as workers may outlive everything else.
struct TDispatch {
    std::mutex Lock;
    QObject *Receiver = nullptr;  // guarded by Lock; set and cleared on the GUI thread
};

TDispatch &Dispatch()
{
    static auto *dispatch = new TDispatch;
    return *dispatch;
}

// On the GUI thread: makes the receiver when there is none yet.
void EnsureReceiver()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    TDispatch &dispatch = Dispatch();
    const std::lock_guard guard(dispatch.Lock);
    if (dispatch.Receiver)
        return;
    auto *receiver = new QObject(app);
    QObject::connect(receiver, &QObject::destroyed, [] {
        const std::lock_guard guard(Dispatch().Lock);
        Dispatch().Receiver = nullptr;
    });
    dispatch.Receiver = receiver;
}

// Takes the module's lock of the workers' options.
std::unique_lock<std::recursive_mutex> LockOptions()
{
    return std::unique_lock(WatchOptionsLock());
}

}  // namespace

std::uint32_t NotifyFilterFlags(TNotifyFilters filters)
{
    static constexpr struct {
        TNotifyFilter Member;
        std::uint32_t Flag;
    } KFlags[] = {
        {TNotifyFilter::nfFileNameChange, kernel::FILE_NOTIFY_CHANGE_FILE_NAME},
        {TNotifyFilter::nfDirNameChange, kernel::FILE_NOTIFY_CHANGE_DIR_NAME},
        {TNotifyFilter::nfAttributeChange, kernel::FILE_NOTIFY_CHANGE_ATTRIBUTES},
        {TNotifyFilter::nfSizeChange, kernel::FILE_NOTIFY_CHANGE_SIZE},
        {TNotifyFilter::nfWriteChange, kernel::FILE_NOTIFY_CHANGE_LAST_WRITE},
        {TNotifyFilter::nfSecurityChange, kernel::FILE_NOTIFY_CHANGE_SECURITY},
    };
    std::uint32_t flags = 0;
    for (const auto &f : KFlags) {
        if (filters.Contains(f.Member))
            flags |= f.Flag;
    }
    return flags;
}

// --- TShellChangeThread ---------------------------------------------------------

// One change handed to the GUI thread. Done is set when the handler has run, when the
// call was dropped unrun (its queued event deleted) or cancelled.
struct TShellChangeThread::TPendingCall {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Done = false;       // guarded by Lock
    bool Cancelled = false;  // guarded by Lock

    TPendingCall() { ++GPendingCalls; }
    ~TPendingCall() = default;
    void Finish(bool cancel)
    {
        const std::lock_guard guard(Lock);
        if (Done)
            return;
        Done = true;
        Cancelled = cancel;
        --GPendingCalls;
        Wake.notify_all();
    }
    bool IsCancelled()
    {
        const std::lock_guard guard(Lock);
        return Cancelled;
    }
};

std::shared_ptr<TShellChangeThread> TShellChangeThread::Create(TThreadMethod changeEvent)
{
    return std::shared_ptr<TShellChangeThread>(new TShellChangeThread(std::move(changeEvent)));
}

TShellChangeThread::TShellChangeThread(TThreadMethod changeEvent)
    : FMutex(kernel::CreateMutexW(true)), FChangeEvent(std::move(changeEvent))
{
    ++GThreadCount;
}

TShellChangeThread::~TShellChangeThread()
{
    if (FWaitHandle != kernel::INVALID_HANDLE)
        kernel::FindCloseChangeNotification(FWaitHandle);  // fails harmlessly when closed for new options
    kernel::CloseHandle(FMutex);
    --GThreadCount;
}

void TShellChangeThread::SetDirectoryOptions(const QString &directory, bool watchSubTree,
                                             std::uint32_t notifyOptionFlags)
{
    const auto guard = LockOptions();
    FDirectory = directory;
    FWatchSubTree = watchSubTree;
    FNotifyOptionFlags = notifyOptionFlags;
    // Ends the worker's wait; before the first watch is opened there is nothing to close.
    if (FWaitHandle != kernel::INVALID_HANDLE)
        kernel::FindCloseChangeNotification(FWaitHandle);
    FWaitChanged = true;
}

bool TShellChangeThread::Start()
{
    if (FStarted.exchange(true))
        return false;
    try {
        // The thread holds the object; it is freed when Execute has returned.
        std::thread([self = shared_from_this()] {
            try {
                self->Execute();
            } catch (...) {
                // Nothing may escape a thread; the worker simply ends.
            }
        }).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

void TShellChangeThread::Terminate()
{
    FTerminated.store(true, std::memory_order_release);
}

TThreadMethod TShellChangeThread::ChangeEvent() const
{
    const std::lock_guard guard(FEventLock);
    return FChangeEvent;
}

void TShellChangeThread::SetChangeEvent(TThreadMethod value)
{
    const std::lock_guard guard(FEventLock);
    FChangeEvent = std::move(value);
}

void TShellChangeThread::CancelPendingChange()
{
    std::shared_ptr<TPendingCall> pending;
    {
        const std::lock_guard guard(FEventLock);
        pending = FPending;
    }
    if (pending)
        pending->Finish(true);
}

void TShellChangeThread::Execute()
{
    // Whatever happens below, the thread that started the worker stops waiting for it.
    struct TWatching {
        TShellChangeThread *Thread;
        ~TWatching()
        {
            {
                const std::lock_guard lock(Thread->FWatchingLock);
                Thread->FWatching = true;
            }
            Thread->FWatchingChanged.notify_all();
        }
    };
    {
        TWatching watching{this};
        if (Terminated())
            return;
        const auto guard = LockOptions();
        OpenWatch();
    }
    if (FWaitHandle == kernel::INVALID_HANDLE)
        return;
    // A folder that went before its watch began is told as one that goes while
    // watched: whoever shows it would otherwise go on showing it.
    if (FWaitingAbove)
        Synchronize();
    while (!Terminated()) {
        const kernel::HANDLE handles[] = {FWaitHandle, FMutex};
        const std::uint32_t result = kernel::WaitForMultipleObjects(2, handles, false, kernel::INFINITE);
        if (Terminated())
            break;  // the module's lock may be gone once the notifier is
        if (result == kernel::WAIT_FAILED) {
            // New options can close the watch between the last look at them and the
            // wait; that is no failure of the wait.
            if (ReopenIfChanged())
                continue;
            break;
        }
        if (result == kernel::WAIT_OBJECT_0) {
            if (!FWaitingAbove)
                Synchronize();
            // A folder made again may even get the old inode number: the handle says
            // whether its watch is gone.
            const bool gone = !kernel::FindNextChangeNotification(FWaitHandle);
            const bool wasAbove = FWaitingAbove;
            if (ReopenIfDropped(gone)) {
                if (FWaitHandle == kernel::INVALID_HANDLE)
                    break;
                // The folder is back, with new content; or it went again (or for
                // good) between the change told above and this new look.
                if (!FWaitingAbove || !wasAbove)
                    Synchronize();
                continue;
            }
        } else if (result == kernel::WAIT_OBJECT_0 + 1) {
            kernel::ReleaseMutex(FMutex);
        }
        if (Terminated())
            break;
        ReopenIfChanged();
    }
}

bool TShellChangeThread::WaitUntilWatching(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FWatchingLock);
    return FWatchingChanged.wait_for(lock, timeout, [this] { return FWatching; });
}

bool TShellChangeThread::ReopenIfChanged()
{
    const auto guard = LockOptions();
    if (!FWaitChanged)
        return false;
    OpenWatch();
    return true;
}

namespace {

// Which folder a path names now: a folder deleted and made again is another one.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FolderIdentity(const QString &directory)
{
    const std::optional<QString> linux = kernel::WindowsToLinux(directory);
    struct stat info {};
    if (!linux || ::stat(kernel::LinuxPathToBytes(*linux).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return std::pair{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

// The folder above a Windows path ("C:\a" for "C:\a\b", "C:\" for "C:\a"); empty at a root.
QString FolderAbove(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 3 && trimmed.endsWith(u'\\'))
        trimmed.chop(1);
    const qsizetype cut = trimmed.lastIndexOf(u'\\');
    if (cut < 2 || trimmed.size() <= 3)
        return {};
    return trimmed.left(cut == 2 ? 3 : cut);
}

}  // namespace

void TShellChangeThread::OpenWatch()
{
    FWaitChanged = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        FWaitingAbove = false;
        FWatchedFolder = FolderIdentity(FDirectory);
        FWaitHandle = kernel::FindFirstChangeNotificationW(FDirectory, FWatchSubTree, FNotifyOptionFlags);
        if (FWaitHandle != kernel::INVALID_HANDLE || FWatchedFolder)
            return;
        const std::uint32_t error = kernel::LastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return;
        for (QString above = FolderAbove(FDirectory); !above.isEmpty() && FWaitHandle == kernel::INVALID_HANDLE;
             above = FolderAbove(above))
            FWaitHandle = kernel::FindFirstChangeNotificationW(above, false, kernel::FILE_NOTIFY_CHANGE_DIR_NAME);
        if (FWaitHandle == kernel::INVALID_HANDLE)
            return;  // nothing above to watch: not a folder of the file system
        FWaitingAbove = true;
        if (!FolderIdentity(FDirectory))
            return;
        // Made again meanwhile: the watch above would not see it.
        kernel::FindCloseChangeNotification(FWaitHandle);
        FWaitHandle = kernel::INVALID_HANDLE;
    }
}

bool TShellChangeThread::ReopenIfDropped(bool gone)
{
    const auto guard = LockOptions();
    if (FWaitChanged)
        return false;  // new options: the loop's own reopening comes next
    if (!gone && !FWaitingAbove && FolderIdentity(FDirectory) == FWatchedFolder)
        return false;
    // Gone, or made anew; or, while it is missing, a change above (a nearer folder
    // above may exist now).
    kernel::FindCloseChangeNotification(FWaitHandle);
    OpenWatch();
    return true;
}

void TShellChangeThread::Synchronize()
{
    // Deleting the queued event without running it (its receiver destroyed) deletes
    // this, which lets the worker go on.
    struct TFinishOnDrop {
        explicit TFinishOnDrop(std::shared_ptr<TPendingCall> call) : Call(std::move(call)) {}
        TFinishOnDrop(const TFinishOnDrop &) = delete;
        TFinishOnDrop &operator=(const TFinishOnDrop &) = delete;
        ~TFinishOnDrop() { Call->Finish(false); }
        const std::shared_ptr<TPendingCall> Call;
    };
    std::shared_ptr<TPendingCall> call;
    {
        const std::lock_guard guard(FEventLock);
        if (!FChangeEvent)
            return;
        // Made and published together, so that a cancel from the GUI thread finds it.
        call = std::make_shared<TPendingCall>();
        FPending = call;
    }
    auto finisher = std::make_shared<TFinishOnDrop>(call);
    bool posted = false;
    {
        TDispatch &dispatch = Dispatch();
        const std::lock_guard guard(dispatch.Lock);
        if (dispatch.Receiver) {
            const std::weak_ptr<TShellChangeThread> weak = weak_from_this();
            posted = QMetaObject::invokeMethod(
                dispatch.Receiver,
                [finisher, weak] {
                    const std::shared_ptr<TShellChangeThread> self = weak.lock();
                    if (!self || finisher->Call->IsCancelled())
                        return;
                    // A copy: the handler may destroy the notifier, which resets the event.
                    const TThreadMethod handler = self->ChangeEvent();
                    if (handler)
                        handler();
                },
                Qt::QueuedConnection);
        }
    }
    finisher.reset();  // the queued event holds the only reference now, when posted
    {
        std::unique_lock lock(call->Lock);
        if (posted)
            call->Wake.wait(lock, [&call] { return call->Done; });
    }
    const std::lock_guard guard(FEventLock);
    FPending.reset();
}

// --- TCustomShellChangeNotifier -------------------------------------------------

TCustomShellChangeNotifier::TCustomShellChangeNotifier(QObject *AOwner)
    : QObject(AOwner), FFilters{TNotifyFilter::nfFileNameChange, TNotifyFilter::nfDirNameChange}, FWatchSubTree(true),
      FRoot(QStringLiteral("C:\\"))
{
    StartWatching();
}

TCustomShellChangeNotifier::~TCustomShellChangeNotifier()
{
    if (const std::shared_ptr<TShellChangeThread> thread = std::exchange(FThread, {}).lock()) {
        // The flag before the release, so the worker that wakes finds it; the change
        // waiting for this thread (it cannot run any more) is dropped first.
        thread->SetChangeEvent({});
        thread->Terminate();
        thread->CancelPendingChange();
        kernel::ReleaseMutex(thread->Mutex());
    }
}

void TCustomShellChangeNotifier::SetNotifyFilters(TNotifyFilters value)
{
    FFilters = value;
    UpdateThreadOptions();
}

void TCustomShellChangeNotifier::SetRoot(const TRoot &value)
{
    if (value.size() == FRoot.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < value.size(); ++i) {
            const char16_t a = value[i].unicode();
            const char16_t b = FRoot[i].unicode();
            const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
            same = fold(a) == fold(b);
        }
        if (same)
            return;
    }
    FRoot = value;
    UpdateThreadOptions();
}

void TCustomShellChangeNotifier::SetWatchSubTree(bool value)
{
    FWatchSubTree = value;
    UpdateThreadOptions();
}

void TCustomShellChangeNotifier::SetOnChange(TThreadMethod value)
{
    FOnChange = std::move(value);
    if (const std::shared_ptr<TShellChangeThread> thread = FThread.lock())
        thread->SetChangeEvent(FOnChange);
    else if (FThread.expired() && !FStartedOnce)
        StartWatching();
}

void TCustomShellChangeNotifier::StartWatching()
{
    if (!FOnChange)
        return;
    EnsureReceiver();
    const std::shared_ptr<TShellChangeThread> thread = TShellChangeThread::Create(FOnChange);
    try {
        thread->SetDirectoryOptions(FRoot, FWatchSubTree, NotifyFilterFlags(FFilters));
    } catch (const std::logic_error &) {
        return;  // no module, no lock: nothing can be watched
    }
    FStartedOnce = true;
    if (thread->Start()) {
        FThread = thread;
        // Opening one watch takes microseconds; the bound only guards against a stalled
        // system. A change made right after this (a file the user creates) is then seen.
        thread->WaitUntilWatching(std::chrono::milliseconds(500));
    }
}

void TCustomShellChangeNotifier::UpdateThreadOptions()
{
    if (const std::shared_ptr<TShellChangeThread> thread = FThread.lock()) {
        try {
            thread->SetDirectoryOptions(FRoot, FWatchSubTree, NotifyFilterFlags(FFilters));
        } catch (const std::logic_error &) {
            // The module has shut down; the worker cannot take new options any more.
        }
    }
}

TThreadMethod DeferredChangeHandler(QObject *Context, TThreadMethod Work)
{
    // Read and written on Context's thread only: the handler runs there, and so does Work.
    auto pending = std::make_shared<bool>(false);
    return [context = QPointer<QObject>(Context), work = std::move(Work), pending] {
        if (*pending || !context)
            return;
        *pending = true;
        QMetaObject::invokeMethod(
            context.data(),
            [work, pending] {
                *pending = false;  // a change during Work queues it once more
                work();
            },
            Qt::QueuedConnection);
    };
}

int ShellChangeThreadCount()
{
    return GThreadCount.load();
}

int PendingChangeCalls()
{
    return GPendingCalls.load();
}
