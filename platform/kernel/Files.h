#pragma once
// Windows-style file services over POSIX. Every path is a Windows path, translated
// through the drive map (Paths.h). Failures are reported by the result and, where
// Windows does, by LastError().

#include <cstdint>
#include <memory>

#include <QString>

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
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);

struct WIN32_FIND_DATAW {
    std::uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime = 0;
    FILETIME ftLastAccessTime = 0;
    FILETIME ftLastWriteTime = 0;
    std::uint64_t nFileSize = 0;  // nFileSizeHigh:nFileSizeLow in one value
    QString cFileName;
    QString cAlternateFileName;  // 8.3 name, empty when the long name fits
};

// Last error of the calling thread (Win32 error code, see Com.h ERROR_*).
std::uint32_t LastError();
void SetLastError(std::uint32_t code);

// Whether a file (not a folder), resp. a folder, of that name exists; links followed.
bool FileExists(const QString &path);
bool DirectoryExists(const QString &path);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool ForceDirectories(const QString &path);
bool DeleteFileW(const QString &path);
bool RemoveDirectoryW(const QString &path);  // empty folders only
bool CreateDirectoryW(const QString &path);

std::uint32_t GetFileAttributesW(const QString &path);  // INVALID_FILE_ATTRIBUTES on failure
// Only FILE_ATTRIBUTE_READONLY has an effect (the owner's write bit).
bool SetFileAttributesW(const QString &path, std::uint32_t attributes);
// Attributes, times and size of one entry (links followed; the reparse bit set for links).
bool GetFileData(const QString &path, WIN32_FIND_DATAW &data);

// Enumeration over a mask such as "C:\dir\*" or "C:\dir\*.lnk" (* and ? match
// ignoring case). Includes "." and ".." for a wildcard mask, as Windows does.
class TFindHandle;
using HANDLE_FIND = TFindHandle *;
constexpr HANDLE_FIND INVALID_HANDLE_VALUE = nullptr;
HANDLE_FIND FindFirstFileW(const QString &mask, WIN32_FIND_DATAW &data);
bool FindNextFileW(HANDLE_FIND handle, WIN32_FIND_DATAW &data);
bool FindClose(HANDLE_FIND handle);

QString GetCurrentDirectoryW();  // Windows path; empty when no drive covers it
bool SetCurrentDirectoryW(const QString &path);

// The running executable's full Windows path; empty when no drive covers it.
QString GetModuleFileNameW();

} // namespace kernel
