#pragma once
// What the benchmarks share: a temporary folder of many empty files mapped as drive
// C:, the readdir + lstat peer over it, and a report of ratios between measurements.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <QString>

// A temporary root mapped as C: (VELTRANE_DOSDEVICES) holding files/ with FileCount
// empty files, and HOME and the XDG folders inside it. Made once, before the first
// measurement; removed at exit.
struct TBenchFolder {
    static constexpr int FileCount = 100000;
    std::filesystem::path Root;
    std::filesystem::path Folder;  // Root/files
    QString WindowsFolder = QStringLiteral("C:\\files");

    explicit TBenchFolder(const char *name);
    ~TBenchFolder();
    TBenchFolder(const TBenchFolder &) = delete;
    TBenchFolder &operator=(const TBenchFolder &) = delete;
};

// readdir + lstat of every entry of BenchFolder: the peer every enumeration is held to.
void ReaddirLstat(benchmark::State &state, const std::filesystem::path &folder);

// The console report, then "ratio A / B" for each pair of measurements asked for
// (benchmark names without their "/min_time:..." suffix).
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit TRatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : FPairs(std::move(pairs)) {}
    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    std::vector<std::pair<std::string, std::string>> FPairs;
    std::map<std::string, double> FTimes;
};
