#pragma once
// What tells that a file or folder changed since something was read from it: device,
// inode, size and both times. File systems keep times in steps (of up to two seconds),
// so a change within the step of a read can leave the stamp as it was: keep what was
// read only when the stamp had settled at the time of reading.

#include <atomic>
#include <cstdint>
#include <ctime>

#include <sys/stat.h>

namespace kernel {

// Test hook: the clock (seconds since 1970) that tells whether a stamp has settled;
// nullptr is the system's.
using TStampClockFn = std::int64_t (*)();
inline std::atomic<TStampClockFn> StampClockForTesting{nullptr};

struct TFileStamp {
    bool Exists = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    timespec MTime{}, CTime{};

    static TFileStamp Of(const struct stat &st)
    {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    // The stamp of what path names (links followed); one of a missing file when stat fails.
    static TFileStamp OfPath(const char *path)
    {
        struct stat st;
        return stat(path, &st) == 0 ? Of(st) : TFileStamp{};
    }

    bool operator==(const TFileStamp &o) const
    {
        return Exists == o.Exists && Dev == o.Dev && Ino == o.Ino && Size == o.Size && MTime.tv_sec == o.MTime.tv_sec
               && MTime.tv_nsec == o.MTime.tv_nsec && CTime.tv_sec == o.CTime.tv_sec
               && CTime.tv_nsec == o.CTime.tv_nsec;
    }

    // Whether a later change must give another stamp, at `now` (seconds since 1970).
    bool Settled(std::int64_t now) const { return MTime.tv_sec + 2 < now && CTime.tv_sec + 2 < now; }
    bool Settled() const
    {
        const TStampClockFn clock = StampClockForTesting.load();
        return Settled(clock ? clock() : std::int64_t(std::time(nullptr)));
    }
};

}  // namespace kernel
