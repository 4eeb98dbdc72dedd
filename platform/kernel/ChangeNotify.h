#pragma once
// Windows-style waitable handles over Linux: directory change notification over
// inotify, an unnamed mutex, and WaitForMultipleObjects over poll().
//
// A HANDLE is a number that names an entry in a process-wide table and is never used
// twice, so a copy kept after the handle was closed names nothing (the call fails
// with ERROR_INVALID_HANDLE) rather than some newer object. The table holds one
// reference to each object and a wait holds one more while it runs; closing removes
// the table's reference, marks the object closed and signals its close eventfd, so a
// thread that waits on it at that moment wakes and returns (see WaitForMultipleObjects).
// Every function here may be called from any thread, also while another thread waits
// on the same handle.

#include <cstddef>
#include <cstdint>

#include <QString>

namespace kernel {

enum class HANDLE : std::uint64_t {};
// What FindFirstChangeNotificationW and CreateMutexW return on failure.
constexpr HANDLE INVALID_HANDLE = HANDLE{0};

// Filter bits of FindFirstChangeNotificationW.
constexpr std::uint32_t FILE_NOTIFY_CHANGE_FILE_NAME = 0x1;
constexpr std::uint32_t FILE_NOTIFY_CHANGE_DIR_NAME = 0x2;
constexpr std::uint32_t FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x4;
constexpr std::uint32_t FILE_NOTIFY_CHANGE_SIZE = 0x8;
constexpr std::uint32_t FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10;
constexpr std::uint32_t FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x20;
constexpr std::uint32_t FILE_NOTIFY_CHANGE_CREATION = 0x40;
constexpr std::uint32_t FILE_NOTIFY_CHANGE_SECURITY = 0x100;

// Results of the waits.
constexpr std::uint32_t WAIT_OBJECT_0 = 0;
constexpr std::uint32_t WAIT_ABANDONED_0 = 0x80;
constexpr std::uint32_t WAIT_TIMEOUT = 0x102;
constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFF;
constexpr std::uint32_t INFINITE = 0xFFFFFFFF;
constexpr std::uint32_t MAXIMUM_WAIT_OBJECTS = 64;

// Error codes of this file beyond Files.h and Com.h.
constexpr std::uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr std::uint32_t ERROR_NOT_OWNER = 288;

// The most folders one change handle watches with its subtree: beyond it the deepest
// levels are left out (folders are taken breadth first) and the handle works on.
constexpr std::size_t MAX_WATCHED_FOLDERS = 10000;

// Opens a watch on the folder named by a Windows path. The handle is signalled when a
// change of a kind in filter happens to an entry of the folder (with watchSubtree:
// of any folder below it, folders that appear later included, up to
// MAX_WATCHED_FOLDERS), or when the folder itself is deleted or moved away. Kinds:
// FILE_NAME a file created, deleted or renamed; DIR_NAME the same for a folder;
// ATTRIBUTES and SECURITY a change of mode, owner, times set explicitly or extended
// attributes; SIZE and LAST_WRITE a file written to; LAST_ACCESS a file read;
// CREATION nothing (Linux never changes a birth time). Returns INVALID_HANDLE with
// LastError: ERROR_INVALID_PARAMETER for a filter that is 0 or has other bits,
// ERROR_PATH_NOT_FOUND for a path no drive covers (a relative path, the empty path,
// the parsing name of a virtual folder) or below a file, ERROR_FILE_NOT_FOUND for a
// folder that does not exist, ERROR_DIRECTORY for a file, ERROR_ACCESS_DENIED,
// ERROR_TOO_MANY_OPEN_FILES when the inotify limits are reached. The caller closes
// the handle with FindCloseChangeNotification.
HANDLE FindFirstChangeNotificationW(const QString &path, bool watchSubtree, std::uint32_t filter);

// Re-arms a signalled change handle: the changes seen so far are consumed; changes
// that came after the wait returned signal the handle again at once. False with
// ERROR_INVALID_HANDLE for a handle that is closed or not a change handle, and with
// ERROR_FILE_NOT_FOUND once the folder itself was deleted or moved away: its watch
// is gone (a folder made again under its name needs a new handle).
bool FindNextChangeNotification(HANDLE handle);

// Closes a change handle (ending any wait on it). False with ERROR_INVALID_HANDLE for
// a handle that is closed or not a change handle.
bool FindCloseChangeNotification(HANDLE handle);

// An unnamed mutex, owned once by the calling thread when initialOwner is set. A wait
// on it takes ownership (recursively for its owner). Never INVALID_HANDLE in practice
// (ERROR_TOO_MANY_OPEN_FILES when no eventfd can be made). Closed with CloseHandle.
// A mutex whose owner thread ends without releasing it stays owned: this stand-in
// never reports WAIT_ABANDONED_0.
HANDLE CreateMutexW(bool initialOwner);

// Gives up one level of ownership; the mutex is free (and signals) when none is left.
// False with ERROR_NOT_OWNER when the calling thread does not own it, with
// ERROR_INVALID_HANDLE for a handle that is closed or no mutex.
bool ReleaseMutex(HANDLE handle);

// Closes a handle of any kind here. False with ERROR_INVALID_HANDLE when it is closed.
bool CloseHandle(HANDLE handle);

// Waits until one of count handles is signalled (waitAll must be false) or the time in
// milliseconds has passed (INFINITE: no limit). Returns WAIT_OBJECT_0 + i for the lowest
// index i signalled (a mutex is then owned by the caller, a change handle stays
// signalled until FindNextChangeNotification), or for a handle closed while the wait
// was on; WAIT_TIMEOUT; or WAIT_FAILED with LastError ERROR_INVALID_PARAMETER (count 0
// or above MAXIMUM_WAIT_OBJECTS, handles null), ERROR_NOT_SUPPORTED (waitAll),
// ERROR_INVALID_HANDLE (a handle that is closed when the wait begins).
std::uint32_t WaitForMultipleObjects(std::uint32_t count, const HANDLE *handles, bool waitAll,
                                     std::uint32_t milliseconds);
// WaitForMultipleObjects with one handle.
std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds);

// Diagnostics for tests: the number of open handles of this file in the process, and
// the number of folders a change handle watches (0 for any other handle).
std::size_t OpenWaitHandleCount();
std::size_t WatchedFolderCount(HANDLE handle);

}  // namespace kernel
