/*
 * Opens a file, checks through the descriptor what was opened, then copies the content in chunks
 * under the size limit. Every return after a successful open closes the descriptor first, and
 * bytes holds content only when the status is Ok.
 */
#include "FileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kernel {

TReadResult ReadRegularFile(const QByteArray &linuxPath, QByteArray &bytes, const TReadOptions &options)
{
    TReadResult result;
    bytes.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (options.FollowLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(linuxPath.constData(), flags);
    if (fd < 0) {
        result.Error = errno;
        // With O_NOFOLLOW, open fails with ELOOP when the last component is a link, hence
        // NotRegular.
        result.Status = errno == ENOENT || errno == ENOTDIR ? TReadStatus::Missing
                        : errno == ELOOP                    ? TReadStatus::NotRegular
                                                            : TReadStatus::Failed;
        return result;
    }
    // Asking the descriptor, not the path, keeps the check and the read on the same file even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &result.Info) != 0) {
        result.Error = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(result.Info.st_mode)) {
        result.Status = TReadStatus::NotRegular;
        ::close(fd);
        return result;
    }
    if (result.Info.st_size > options.MaxBytes) {
        result.Status = TReadStatus::TooLarge;
        ::close(fd);
        return result;
    }
    // Files of /proc and /sys say 0 bytes and still have content: read to the end.
    bytes.reserve(qsizetype(result.Info.st_size));
    result.Status = TReadStatus::Ok;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.Error = errno;
            result.Status = TReadStatus::Failed;
            break;
        }
        if (n == 0)
            break;
        // The size from fstat can be 0 or outdated, so the limit is tested before each append:
        // with MaxBytes 100 and 90 bytes held, 10 more fit and 11 give TooLarge.
        if (bytes.size() + n > options.MaxBytes) {
            result.Status = TReadStatus::TooLarge;
            break;
        }
        bytes.append(chunk, n);
    }
    ::close(fd);
    if (!result.Ok())
        bytes.clear();
    return result;
}

}  // namespace kernel
