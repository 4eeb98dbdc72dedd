#pragma once
// Reading a whole file that comes from outside (shortcuts, settings, version
// resources, XDG and mount files) without ever blocking: a FIFO, device or socket
// under a file's name is refused before a byte is read, and the size is bounded.

#include <sys/stat.h>

#include <QByteArray>

namespace kernel {

enum class TReadStatus {
    Ok,
    Missing,     // no such file (or a component is no folder)
    NotRegular,  // a folder, FIFO, device or socket; or a link with FollowLinks false
    TooLarge,    // more than MaxBytes
    Failed,      // open or read failed otherwise (Error tells)
};

struct TReadOptions {
    qint64 MaxBytes = 64 * 1024 * 1024;
    bool FollowLinks = true;
};

struct TReadResult {
    TReadStatus Status = TReadStatus::Failed;
    int Error = 0;        // errno of a failed open or read
    struct stat Info {};  // the file's status, when it could be opened
    bool Ok() const { return Status == TReadStatus::Ok; }
};

// Reads the file at linuxPath (bytes as LinuxPathToBytes gives them) into bytes,
// which is cleared first and left empty on failure.
TReadResult ReadRegularFile(const QByteArray &linuxPath, QByteArray &bytes, const TReadOptions &options = {});

}  // namespace kernel
