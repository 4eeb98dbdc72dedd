#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TBenchFolder::TBenchFolder(const char *name)
{
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    Root = pattern;
    Folder = Root / "files";
    std::filesystem::create_directories(Folder);
    std::filesystem::create_directories(Root / "dosdevices");
    std::filesystem::create_directories(Root / "home" / ".config");
    std::filesystem::create_directory_symlink(Root, Root / "dosdevices" / "c:");
    setenv("VELTRANE_DOSDEVICES", (Root / "dosdevices").c_str(), 1);
    setenv("HOME", (Root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Root / "home" / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Root / "home" / ".local" / "share").c_str(), 1);
    char file[32];
    for (int i = 0; i < FileCount; ++i) {
        std::snprintf(file, sizeof file, "Datei %06d.txt", i);
        const int fd = open((Folder / file).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            std::abort();
        close(fd);
    }
}

TBenchFolder::~TBenchFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
}

void ReaddirLstat(benchmark::State &state, const std::filesystem::path &folder)
{
    for (auto _ : state) {
        DIR *dir = opendir(folder.c_str());
        std::size_t count = 0;
        struct stat st;
        while (const dirent *entry = readdir(dir)) {
            if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                ++count;
        }
        closedir(dir);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * TBenchFolder::FileCount);
}

void TRatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
            const std::string name = run.benchmark_name();
            FTimes[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
    }
}

void TRatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    for (const auto &[a, b] : FPairs) {
        const auto x = FTimes.find(a);
        const auto y = FTimes.find(b);
        if (x != FTimes.end() && y != FTimes.end() && y->second > 0)
            std::printf("ratio %s / %s: %.2f\n", a.c_str(), b.c_str(), x->second / y->second);
    }
}
