/*
 * Builds a throwaway root under /tmp that serves as drive C:, fills it with folders on first
 * request, and holds the plain directory scan, the repetition settings and the time bound on
 * waits. Making the root changes the process environment, so it has to come before any code that
 * reads those variables. The watchdog's thread shares a deadline and two flags with its callers
 * under one mutex, and a notify follows each change so that the thread looks at them again.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TBenchRoot::TBenchRoot(const char *name)
{
    // mkdtemp writes the chosen name over the six X in place, so pattern holds the real path
    // afterwards.
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    FRoot = pattern;
    std::filesystem::create_directories(FRoot / "dosdevices");
    std::filesystem::create_directories(FRoot / "home" / ".config");
    // The drive link points back at the root itself: C:\files1000 is FRoot/files1000. A walk that
    // follows links would therefore go round in circles.
    std::filesystem::create_directory_symlink(FRoot, FRoot / "dosdevices" / "c:");
    setenv("VELTRANE_DOSDEVICES", (FRoot / "dosdevices").c_str(), 1);
    setenv("HOME", (FRoot / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (FRoot / "home" / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (FRoot / "home" / ".local" / "share").c_str(), 1);
}

TBenchRoot::~TBenchRoot()
{
    // With an error code remove_all reports failure without throwing, as a destructor needs. It
    // removes the c: link itself and does not walk through it.
    std::error_code ec;
    std::filesystem::remove_all(FRoot, ec);
}

std::filesystem::path TBenchRoot::Files(int count)
{
    const std::filesystem::path folder = FRoot / ("files" + std::to_string(count));
    // Looking up a new folder inserts false; the entry turns true only after the last file is
    // made.
    if (FMade[folder])
        return folder;
    std::filesystem::create_directories(folder);
    char file[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(file, sizeof file, "Datei %06d.txt", i);
        const int fd = open((folder / file).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            std::abort();
        close(fd);
    }
    FMade[folder] = true;
    return folder;
}

std::filesystem::path TBenchRoot::Subfolders(const char *name, int count)
{
    const std::filesystem::path folder = FRoot / (name + std::to_string(count));
    if (FMade[folder])
        return folder;
    std::filesystem::create_directories(folder);
    char sub[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(sub, sizeof sub, "Ordner %06d", i);
        std::filesystem::create_directory(folder / sub);
    }
    FMade[folder] = true;
    return folder;
}

QString TBenchRoot::Windows(const std::filesystem::path &folder)
{
    // Only the last path component is kept, so the folder must lie directly below the root.
    return QStringLiteral("C:\\") + QString::fromStdString(folder.filename().string());
}

namespace {

double Min(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

benchmark::internal::Benchmark *Repeated(benchmark::internal::Benchmark *b)
{
    return b->Repetitions(3)->ComputeStatistics("min", Min)->ComputeStatistics("max", Max);
}

benchmark::internal::Benchmark *Growth(benchmark::internal::Benchmark *b)
{
    for (int size : GrowthSizes)
        b->Arg(size);
    return Repeated(b);
}

void ReaddirLstat(benchmark::State &state, const std::filesystem::path &folder, int count)
{
    for (auto _ : state) {
        DIR *dir = opendir(folder.c_str());
        if (!dir) {
            state.SkipWithError("the folder cannot be read");
            return;
        }
        std::size_t entries = 0;
        struct stat st;
        while (const dirent *entry = readdir(dir)) {
            // Looking up relative to the open directory needs no joined path. The entries "." and
            // ".." are counted here too, while the reported rate rests on count.
            if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                ++entries;
        }
        closedir(dir);
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// FThread is the last member declared, so the mutex, the condition and the flags exist before
// Watch starts using them.
TWatchdog::TWatchdog() : FThread([this] { Watch(); }) {}

TWatchdog::~TWatchdog()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TWatchdog::Arm(std::chrono::seconds bound, std::string what)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FDeadline = std::chrono::steady_clock::now() + bound;
        FWhat = std::move(what);
        FArmed = true;
    }
    FChanged.notify_all();
}

void TWatchdog::Disarm()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FArmed = false;
    }
    FChanged.notify_all();
}

void TWatchdog::Watch()
{
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStop) {
        if (!FArmed) {
            FChanged.wait(lock);
            continue;
        }
        // Arm or Disarm may have run while the wait was timing out, so the flags and the current
        // deadline are checked again under the lock; a moved deadline just starts another round.
        if (FChanged.wait_until(lock, FDeadline) == std::cv_status::timeout && FArmed && !FStop
            && std::chrono::steady_clock::now() >= FDeadline) {
            std::fprintf(stderr, "benchmark wait not over in time: %s\n", FWhat.c_str());
            std::fflush(stderr);
            // Ends at once without running destructors, which could block on the stuck thread; the
            // temporary root stays on disk.
            _exit(3);
        }
    }
}

TWatchdog &Watchdog()
{
    static TWatchdog watchdog;
    return watchdog;
}

double Median(std::vector<double> &samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // Samples 5, 1, 3 sort to 1, 3, 5 and give 3; samples 1, 2, 4, 10 give (2 + 4) / 2 = 3.
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}
