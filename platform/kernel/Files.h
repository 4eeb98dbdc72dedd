#pragma once
// Windows-style file services over POSIX. Every path is a Windows path, translated
// through the drive map (Paths.h); a relative path is taken relative to the current
// directory. Failures are reported by the result and, where Windows does, by
// LastError(). Attributes: directory 0x10, else archive 0x20; read-only 0x1 when the
// owner may not write; hidden 0x2 for names that begin with a dot; reparse point
// 0x400 for symbolic links (the rest comes from the link's target); system 0x4 for
// devices, pipes and sockets.

#include <optional>
#include <vector>

#include <cstdint>
#include <memory>

#include <QString>
#include <QStringView>

#include "platform/com/Com.h"

namespace kernel {

constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// 100-nanosecond intervals since 1601-01-01 UTC.
using FILETIME = std::uint64_t;
// Unix time to FILETIME; 0 for a time before 1601.
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);

struct WIN32_FIND_DATAW {
    std::uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime = 0;
    FILETIME ftLastAccessTime = 0;
    FILETIME ftLastWriteTime = 0;
    std::uint64_t nFileSize = 0;  // nFileSizeHigh:nFileSizeLow in one value
    QString cFileName;
    QString cAlternateFileName;  // 8.3 name; always empty (a volume without short names)
    // The file system holding the entry (its device number; the target's for a link),
    // so a walk can tell a mount point from an ordinary folder.
    std::uint64_t VolumeId = 0;
};

// Win32 error codes this layer reports beyond those in Com.h.
constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_DISK_FULL = 112;
constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr std::uint32_t ERROR_BUSY = 170;
constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr std::uint32_t ERROR_DIRECTORY = 267;
constexpr std::uint32_t ERROR_CANT_RESOLVE_FILENAME = 1921;

// Last error of the calling thread (Win32 error code, see Com.h ERROR_*).
std::uint32_t LastError();
void SetLastError(std::uint32_t code);

// The absolute, normalised form of a path ("." and ".." resolved, '/' as '\'),
// relative paths taken from the current directory; empty when it has none or ".."
// would leave the root (LastError ERROR_INVALID_NAME).
QString GetFullPathNameW(const QString &path);

// Whether a file (not a folder), resp. a folder, of that name exists; links followed.
// False for a path no drive covers.
bool FileExists(const QString &path);
bool DirectoryExists(const QString &path);
// Creates the folder and every missing folder above it; true when it exists afterwards,
// false for a path no drive covers, a missing drive folder, a file in the way or a
// refusal (LastError tells which).
bool ForceDirectories(const QString &path);
// Deletes a file or a symbolic link (never its target). False with ERROR_ACCESS_DENIED
// for a folder or a read-only file, as Windows refuses them; ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND for what is missing.
bool DeleteFileW(const QString &path);
// Removes an empty folder, or a symbolic link to a folder. False with ERROR_DIR_NOT_EMPTY,
// ERROR_DIRECTORY (not a folder), ERROR_ACCESS_DENIED (read-only, a drive's root or
// refused), ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND.
bool RemoveDirectoryW(const QString &path);
// One folder; false with ERROR_ALREADY_EXISTS or ERROR_PATH_NOT_FOUND (parent missing).
bool CreateDirectoryW(const QString &path);

std::uint32_t GetFileAttributesW(const QString &path);  // INVALID_FILE_ATTRIBUTES on failure
// Only FILE_ATTRIBUTE_READONLY has an effect: it clears, its absence sets, the owner's
// write bit. A symbolic link is left alone (its target is not changed); true then.
bool SetFileAttributesW(const QString &path, std::uint32_t attributes);
// Attributes, times and size of one entry (links followed; the reparse bit set for
// links) and its name as stored; false with LastError when it does not exist.
bool GetFileData(const QString &path, WIN32_FIND_DATAW &data);
// GetFileData of every component of path below its drive or share, in order, found
// in one walk down the folders (linear in the depth, where a lookup per component
// would resolve the whole prefix again). An entry is empty from the first component
// that does not exist (or is no folder to walk into) on.
std::vector<std::optional<WIN32_FIND_DATAW>> GetFileDataAlongPath(const QString &path);

// Enumeration over a mask such as "C:\dir\*" or "C:\dir\*.lnk" (* and ? match
// ignoring case; "*.*" matches every name). Includes "." and ".." for a wildcard
// mask below a drive's or share's root, as Windows does. A mask without wildcards
// finds that one entry. Sizes are 64-bit, 0 for folders; the creation time is the
// birth time where the file system keeps one, else the status-change time.
// FindFirstFileW returns a handle that the caller frees with FindClose, or
// INVALID_HANDLE_VALUE with LastError ERROR_FILE_NOT_FOUND (nothing matches),
// ERROR_PATH_NOT_FOUND (no such folder), ERROR_INVALID_NAME (wildcards above the last
// component) or ERROR_ACCESS_DENIED. FindNextFileW returns false with
// ERROR_NO_MORE_FILES at the end. A handle is used by one thread at a time.
class TFindHandle;
using HANDLE_FIND = TFindHandle *;
constexpr HANDLE_FIND INVALID_HANDLE_VALUE = nullptr;
HANDLE_FIND FindFirstFileW(const QString &mask, WIN32_FIND_DATAW &data);
bool FindNextFileW(HANDLE_FIND handle, WIN32_FIND_DATAW &data);
bool FindClose(HANDLE_FIND handle);  // false with ERROR_INVALID_HANDLE for INVALID_HANDLE_VALUE
// The same listing with the name held by the handle: for callers that turn every entry
// of a large folder into something else and need no string of their own. Same masks,
// entries, handles and errors as FindFirstFileW and FindNextFileW.
struct TFindEntry {
    QStringView Name;       // valid until the handle's next call or FindClose
    WIN32_FIND_DATAW Data;  // everything but the names, which stay empty
};
HANDLE_FIND FindFirstEntry(const QString &mask, TFindEntry &entry);
bool FindNextEntry(HANDLE_FIND handle, TFindEntry &entry);
// Whether name (one component, no folder) matches mask as FindFirstFileW matches it.
bool MatchesFileMask(const QString &name, const QString &mask);

// Windows path ("C:\dir", "C:\" for a root) as last set by SetCurrentDirectoryW when
// the process is still there, else of the process's folder; empty when no drive covers it.
QString GetCurrentDirectoryW();
// False with LastError (ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND, ERROR_DIRECTORY,
// ERROR_ACCESS_DENIED); the current directory is then unchanged.
bool SetCurrentDirectoryW(const QString &path);

// The running executable's full Windows path; "\\?\unix\..." (its Linux path) when no
// drive covers it; empty only when /proc/self/exe cannot be read.
QString GetModuleFileNameW();

}  // namespace kernel
