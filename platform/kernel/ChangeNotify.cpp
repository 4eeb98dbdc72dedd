#include "ChangeNotify.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Files.h"
#include "Paths.h"

namespace kernel {

namespace {

using TClock = std::chrono::steady_clock;

std::uint32_t Fail(std::uint32_t code)
{
    SetLastError(code);
    return code;
}

// An eventfd used as a flag: readable while set.
class TEventFd {
public:
    TEventFd() : FFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~TEventFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TEventFd(const TEventFd &) = delete;
    TEventFd &operator=(const TEventFd &) = delete;

    bool Valid() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    void Set()
    {
        const std::uint64_t one = 1;
        // Fails only when the counter would overflow, which a flag never reaches.
        [[maybe_unused]] const ssize_t n = ::write(FFd, &one, sizeof one);
    }
    void Reset()
    {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(FFd, &value, sizeof value);
    }

private:
    int FFd;
};

// No object here is ever abandoned (see CreateMutexW), so a wait has two outcomes.
enum class TWaitState { NotSignalled, Signalled };

// One waitable object. Fd() becomes readable when the object may have become
// signalled; TryAcquire then decides (and takes a mutex for the caller).
class TWaitObject {
public:
    virtual ~TWaitObject() = default;
    bool Valid() const { return FCloseEvent.Valid(); }
    int CloseFd() const { return FCloseEvent.Fd(); }
    bool Closed() const { return FClosed.load(std::memory_order_acquire); }
    void Close()
    {
        FClosed.store(true, std::memory_order_release);
        FCloseEvent.Set();
    }
    virtual int Fd() const = 0;
    virtual TWaitState TryAcquire() = 0;

private:
    TEventFd FCloseEvent;  // set once by Close; ends every wait on the object
    std::atomic<bool> FClosed{false};
};

class TMutexObject final : public TWaitObject {
public:
    explicit TMutexObject(bool initialOwner)
    {
        if (initialOwner) {
            FOwner = std::this_thread::get_id();
            FCount = 1;
        } else {
            FFree.Set();
        }
    }
    bool Valid() const { return TWaitObject::Valid() && FFree.Valid(); }
    int Fd() const override { return FFree.Fd(); }

    TWaitState TryAcquire() override
    {
        const std::lock_guard guard(FLock);
        const std::thread::id self = std::this_thread::get_id();
        if (FCount > 0 && FOwner != self)
            return TWaitState::NotSignalled;
        if (FCount == 0)
            FFree.Reset();
        FOwner = self;
        ++FCount;
        return TWaitState::Signalled;
    }

    bool Release()
    {
        const std::lock_guard guard(FLock);
        if (FCount == 0 || FOwner != std::this_thread::get_id()) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        if (--FCount == 0) {
            FOwner = {};
            FFree.Set();
        }
        return true;
    }

private:
    std::mutex FLock;
    std::thread::id FOwner;  // guarded by FLock
    unsigned FCount = 0;     // recursion depth, guarded by FLock
    TEventFd FFree;          // readable while nobody owns the mutex
};

// inotify masks for the filter bits.
constexpr std::uint32_t KNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t KWriteEvents = IN_MODIFY | IN_CLOSE_WRITE;
constexpr std::uint32_t KValidFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME
                                       | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE
                                       | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_LAST_ACCESS
                                       | FILE_NOTIFY_CHANGE_CREATION | FILE_NOTIFY_CHANGE_SECURITY;

std::uint32_t WatchMask(std::uint32_t filter, bool subtree)
{
    // The folder's own deletion or move always counts; IN_ONLYDIR keeps a file that
    // replaced a folder from being watched.
    std::uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
    if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
        mask |= KNameEvents;
    if (subtree)
        mask |= KNameEvents;  // to follow folders that appear, go or move
    if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY))
        mask |= IN_ATTRIB;
    if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))
        mask |= KWriteEvents;
    if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS)
        mask |= IN_ACCESS;
    return mask;
}

bool IsRelevant(std::uint32_t filter, std::uint32_t mask, bool isDir)
{
    if ((mask & KNameEvents) && (filter & (isDir ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)))
        return true;
    if ((mask & IN_ATTRIB) && (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)))
        return true;
    if ((mask & KWriteEvents) && (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)))
        return true;
    return (mask & IN_ACCESS) && (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS);
}

// An inotify instance over one folder, or over a folder and every folder below it.
// All state is guarded by FLock: the waiting thread reads events, another thread may
// re-arm, and closing only goes through the base class.
class TChangeObject final : public TWaitObject {
public:
    TChangeObject(bool subtree, std::uint32_t filter)
        : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), FInitError(FFd < 0 ? errno : 0), FSubtree(subtree),
          FFilter(filter), FMask(WatchMask(filter, subtree))
    {}
    ~TChangeObject() override
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int InitError() const { return FInitError; }
    bool Valid() const { return TWaitObject::Valid() && FFd >= 0; }
    int Fd() const override { return FFd; }

    // Watches root (and its subtree); the errno of the root's watch, or 0.
    int Open(const QByteArray &root)
    {
        const std::lock_guard guard(FLock);
        const int wd = ::inotify_add_watch(FFd, root.constData(), FMask);
        if (wd < 0)
            return errno;
        FRootWd = wd;
        FWatches.emplace(wd, root);
        if (FSubtree)
            AddChildren(root, false);
        return 0;
    }

    TWaitState TryAcquire() override
    {
        const std::lock_guard guard(FLock);
        FChanged = false;
        ReadEvents();
        if (FChanged) {
            // Changes that come while the handle is signalled already are kept for the
            // re-arm, as a waiter may have acted on the state before them.
            if (FSignalled)
                FPending = true;
            FSignalled = true;
        }
        return FSignalled ? TWaitState::Signalled : TWaitState::NotSignalled;
    }

    // False when the folder itself went away (deleted, moved, unmounted): its watch
    // is gone, and a folder made again under the name needs a new handle.
    bool Rearm()
    {
        const std::lock_guard guard(FLock);
        FSignalled = std::exchange(FPending, false);
        return !FRootDropped;
    }

    std::size_t WatchCount()
    {
        const std::lock_guard guard(FLock);
        return FWatches.size();
    }

private:
    // Reads every event queued now. Caller holds FLock.
    void ReadEvents()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            if (n <= 0)
                return;  // EAGAIN: nothing more queued
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                HandleEvent(*event);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    void HandleEvent(const inotify_event &event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            FChanged = true;  // changes were lost: say that something changed
            return;
        }
        const auto watch = FWatches.find(event.wd);
        if (watch == FWatches.end())
            return;  // a watch removed already
        if (event.mask & IN_IGNORED) {
            if (event.wd == FRootWd)
                FRootDropped = FChanged = true;
            FWatches.erase(watch);
            return;
        }
        if (event.len == 0 || event.name[0] == '\0') {
            // About a watched folder itself; only the root's going away is a change
            // (the others are reported by their parent's watch).
            if (event.wd == FRootWd && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
                FRootDropped = FChanged = true;
            return;
        }
        const bool isDir = event.mask & IN_ISDIR;
        if (FSubtree && isDir) {
            const QByteArray path = watch->second + '/' + QByteArray(event.name);
            if (event.mask & IN_MOVED_FROM)
                RemoveTree(path);
            if (event.mask & (IN_CREATE | IN_MOVED_TO))
                AddTree(path, event.mask & IN_CREATE);
        }
        if (IsRelevant(FFilter, event.mask, isDir))
            FChanged = true;
    }

    // Watches a folder that appeared below the root, and its subtree. In a folder just
    // made, entries made before its watch existed count as changes, or they would be
    // missed; a folder moved in brings entries that are no changes themselves.
    void AddTree(const QByteArray &path, bool created)
    {
        if (FWatches.size() >= MAX_WATCHED_FOLDERS)
            return;
        const int wd = ::inotify_add_watch(FFd, path.constData(), FMask | IN_DONT_FOLLOW);
        if (wd >= 0 && FWatches.emplace(wd, path).second)
            AddChildren(path, created);
    }

    // Breadth first below start (watched already), so that at the limit the deepest
    // levels are the ones left out: a folder is watched when its parent is listed,
    // and folders are listed in the order they were watched. A folder watched already
    // (a bind mount looping back) is not entered again; symbolic links are not followed.
    void AddChildren(const QByteArray &start, bool countEntries)
    {
        std::deque<QByteArray> queue{start};
        while (!queue.empty()) {
            const QByteArray folder = std::move(queue.front());
            queue.pop_front();
            DIR *dir = ::opendir(folder.constData());
            if (!dir)
                continue;
            while (const dirent *entry = ::readdir(dir)) {
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                const QByteArray child = folder + '/' + QByteArray(entry->d_name);
                bool isDir = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat st;
                    isDir = ::lstat(child.constData(), &st) == 0 && S_ISDIR(st.st_mode);
                }
                if (countEntries && (FFilter & (isDir ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)))
                    FChanged = true;
                if (!isDir || FWatches.size() >= MAX_WATCHED_FOLDERS)
                    continue;
                const int wd = ::inotify_add_watch(FFd, child.constData(), FMask | IN_DONT_FOLLOW);
                if (wd >= 0 && FWatches.emplace(wd, child).second)
                    queue.push_back(child);
            }
            ::closedir(dir);
        }
    }

    // A folder below the root moved away: its watches name old paths now.
    void RemoveTree(const QByteArray &path)
    {
        const QByteArray prefix = path + '/';
        for (auto it = FWatches.begin(); it != FWatches.end();) {
            if (it->first != FRootWd && (it->second == path || it->second.startsWith(prefix))) {
                ::inotify_rm_watch(FFd, it->first);
                it = FWatches.erase(it);
            } else {
                ++it;
            }
        }
    }

    const int FFd;
    const int FInitError;  // errno of inotify_init1, or 0
    const bool FSubtree;
    const std::uint32_t FFilter;
    const std::uint32_t FMask;
    std::mutex FLock;
    int FRootWd = -1;                              // guarded by FLock
    bool FRootDropped = false;                     // guarded by FLock
    std::unordered_map<int, QByteArray> FWatches;  // watch descriptor -> Linux path; guarded by FLock
    bool FChanged = false;                         // a change was read by the current TryAcquire; guarded by FLock
    bool FSignalled = false;                       // guarded by FLock
    bool FPending = false;                         // a change read while signalled; guarded by FLock
};

// The process's handles. Never destroyed: a detached worker may still close its
// handles while the process exits.
struct THandleTable {
    std::mutex Lock;
    std::unordered_map<std::uint64_t, std::shared_ptr<TWaitObject>> Objects;  // guarded by Lock
    std::uint64_t Next = 1;                                                   // guarded by Lock
};

THandleTable &Table()
{
    static auto *table = new THandleTable;
    return *table;
}

HANDLE Insert(std::shared_ptr<TWaitObject> object)
{
    THandleTable &table = Table();
    const std::lock_guard guard(table.Lock);
    const std::uint64_t id = table.Next++;
    table.Objects.emplace(id, std::move(object));
    return HANDLE{id};
}

std::shared_ptr<TWaitObject> Lookup(HANDLE handle)
{
    THandleTable &table = Table();
    const std::lock_guard guard(table.Lock);
    const auto it = table.Objects.find(std::uint64_t(handle));
    return it == table.Objects.end() ? nullptr : it->second;
}

template<typename T>
std::shared_ptr<T> LookupAs(HANDLE handle)
{
    auto object = std::dynamic_pointer_cast<T>(Lookup(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Removes a handle from the table (of type T, or of any type) and ends waits on it.
template<typename T>
bool Remove(HANDLE handle)
{
    std::shared_ptr<TWaitObject> object;
    {
        THandleTable &table = Table();
        const std::lock_guard guard(table.Lock);
        const auto it = table.Objects.find(std::uint64_t(handle));
        if (it != table.Objects.end() && dynamic_cast<T *>(it->second.get())) {
            object = std::move(it->second);
            table.Objects.erase(it);
        }
    }
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    object->Close();
    return true;
}

std::uint32_t ErrorOfErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

}  // namespace

HANDLE FindFirstChangeNotificationW(const QString &path, bool watchSubtree, std::uint32_t filter)
{
    if (filter == 0 || (filter & ~KValidFilter)) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE;
    }
    const std::optional<QString> linux = WindowsToLinux(path);
    if (!linux) {
        Fail(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE;
    }
    const QByteArray root = LinuxPathToBytes(*linux);
    struct stat st;
    if (::stat(root.constData(), &st) != 0) {
        Fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorOfErrno(errno));
        return INVALID_HANDLE;
    }
    if (!S_ISDIR(st.st_mode)) {
        Fail(ERROR_DIRECTORY);
        return INVALID_HANDLE;
    }
    auto object = std::make_shared<TChangeObject>(watchSubtree, filter);
    if (!object->Valid()) {
        Fail(ErrorOfErrno(object->InitError() ? object->InitError() : EMFILE));  // no eventfd: EMFILE too
        return INVALID_HANDLE;
    }
    if (const int error = object->Open(root)) {
        Fail(ErrorOfErrno(error));
        return INVALID_HANDLE;
    }
    return Insert(std::move(object));
}

bool FindNextChangeNotification(HANDLE handle)
{
    const auto object = LookupAs<TChangeObject>(handle);
    if (!object)
        return false;
    if (!object->Rearm()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

bool FindCloseChangeNotification(HANDLE handle)
{
    return Remove<TChangeObject>(handle);
}

HANDLE CreateMutexW(bool initialOwner)
{
    auto object = std::make_shared<TMutexObject>(initialOwner);
    if (!object->Valid()) {
        Fail(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE;
    }
    return Insert(std::move(object));
}

bool ReleaseMutex(HANDLE handle)
{
    const auto object = LookupAs<TMutexObject>(handle);
    return object && object->Release();
}

bool CloseHandle(HANDLE handle)
{
    return Remove<TWaitObject>(handle);
}

std::uint32_t WaitForMultipleObjects(std::uint32_t count, const HANDLE *handles, bool waitAll,
                                     std::uint32_t milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
        return Fail(ERROR_INVALID_PARAMETER), WAIT_FAILED;
    if (waitAll)
        return Fail(ERROR_NOT_SUPPORTED), WAIT_FAILED;
    // Our own references: a handle closed meanwhile keeps its object (and fds) alive
    // until this wait has seen the close.
    std::vector<std::shared_ptr<TWaitObject>> objects;
    objects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        objects.push_back(Lookup(handles[i]));
        if (!objects.back())
            return Fail(ERROR_INVALID_HANDLE), WAIT_FAILED;
    }
    std::vector<pollfd> fds;
    for (const auto &object : objects) {
        fds.push_back({object->Fd(), POLLIN, 0});
        fds.push_back({object->CloseFd(), POLLIN, 0});
    }
    const auto deadline = TClock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (objects[i]->Closed())
                return WAIT_OBJECT_0 + i;
            if (objects[i]->TryAcquire() == TWaitState::Signalled)
                return WAIT_OBJECT_0 + i;
        }
        int timeout = -1;
        if (milliseconds != INFINITE) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
            if (left <= 0)
                return WAIT_TIMEOUT;
            timeout = int(std::min<long long>(left, INT_MAX));
        }
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeout);
        if (ready < 0 && errno != EINTR)
            return Fail(ERROR_GEN_FAILURE), WAIT_FAILED;
        // On readiness, a time-out or a signal alike the objects are asked again.
    }
}

std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds)
{
    return WaitForMultipleObjects(1, &handle, false, milliseconds);
}

std::size_t OpenWaitHandleCount()
{
    THandleTable &table = Table();
    const std::lock_guard guard(table.Lock);
    return table.Objects.size();
}

std::size_t WatchedFolderCount(HANDLE handle)
{
    const auto object = std::dynamic_pointer_cast<TChangeObject>(Lookup(handle));
    return object ? object->WatchCount() : 0;
}

}  // namespace kernel
