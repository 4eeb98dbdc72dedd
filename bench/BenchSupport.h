#pragma once
// What the benchmarks share: a temporary root mapped as drive C: with folders of many
// empty files or subfolders, the readdir + lstat peer over them, three repetitions
// with their minimum, median and maximum, and a watchdog that bounds every wait.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include <QString>

// A temporary root mapped as C: (VELTRANE_DOSDEVICES), with HOME and the XDG folders
// inside it. Folders are made on first use, before the measurement that needs them;
// everything is removed at exit.
class TBenchRoot {
public:
    explicit TBenchRoot(const char *name);
    ~TBenchRoot();
    TBenchRoot(const TBenchRoot &) = delete;
    TBenchRoot &operator=(const TBenchRoot &) = delete;

    const std::filesystem::path &Root() const { return FRoot; }
    // Root/files<count> with `count` empty files "Datei NNNNNN.txt".
    std::filesystem::path Files(int count);
    // Root/<name><count> with `count` empty subfolders "Ordner NNNNNN".
    std::filesystem::path Subfolders(const char *name, int count);
    // The Windows path of a folder below Root.
    static QString Windows(const std::filesystem::path &folder);

private:
    std::filesystem::path FRoot;
    std::map<std::filesystem::path, bool> FMade;
};

// The sizes of the growth series.
inline constexpr int GrowthSizes[] = {1000, 10000, 100000, 300000};

// Three repetitions, each reported, with min, median and max over them.
benchmark::internal::Benchmark *Repeated(benchmark::internal::Benchmark *b);
// The growth series as the benchmark's argument, three repetitions each.
benchmark::internal::Benchmark *Growth(benchmark::internal::Benchmark *b);

// readdir + lstat of every entry of folder: the peer every enumeration is held to.
void ReaddirLstat(benchmark::State &state, const std::filesystem::path &folder, int count);

// Ends the process with a message when a wait is not over within its bound: a single
// event handler that never returns cannot hang a benchmark run.
class TWatchdog {
public:
    TWatchdog();
    ~TWatchdog();
    // Starts (or restarts) the bound for the wait named what.
    void Arm(std::chrono::seconds bound, std::string what);
    void Disarm();

private:
    void Watch();
    std::mutex FLock;
    std::condition_variable FChanged;
    std::chrono::steady_clock::time_point FDeadline;  // guarded by FLock
    std::string FWhat;                                // guarded by FLock
    bool FArmed = false;                              // guarded by FLock
    bool FStop = false;                               // guarded by FLock
    std::thread FThread;
};
TWatchdog &Watchdog();

// Arms the watchdog for one wait and disarms it on every exit.
class TBoundedWait {
public:
    TBoundedWait(std::chrono::seconds bound, std::string what) { Watchdog().Arm(bound, std::move(what)); }
    ~TBoundedWait() { Watchdog().Disarm(); }
    TBoundedWait(const TBoundedWait &) = delete;
    TBoundedWait &operator=(const TBoundedWait &) = delete;
};

// Median of the samples (sorted in place); 0 for none.
double Median(std::vector<double> &samples);
