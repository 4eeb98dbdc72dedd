// Enumerating a folder of 100,000 empty files through the shell folder interfaces,
// against reading it with readdir and lstat. The folder is made once, before the
// first measurement, in a temporary folder mapped as drive C:, and removed at exit.
// Prints the ratio of each shell enumeration to readdir + lstat at the end.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QString>

#include "platform/shell/ShlObj.h"

namespace {

constexpr int FileCount = 100000;

struct TFixture {
    std::filesystem::path Root;   // mapped as C:
    std::filesystem::path Folder; // Root/files
    QString WindowsFolder = QStringLiteral("C:\\files");

    TFixture()
    {
        char pattern[] = "/tmp/bench_namespace.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        Root = pattern;
        Folder = Root / "files";
        std::filesystem::create_directories(Folder);
        std::filesystem::create_directories(Root / "dosdevices");
        std::filesystem::create_directory_symlink(Root, Root / "dosdevices" / "c:");
        setenv("VELTRANE_DOSDEVICES", (Root / "dosdevices").c_str(), 1);
        char name[32];
        for (int i = 0; i < FileCount; ++i) {
            std::snprintf(name, sizeof name, "Datei %06d.txt", i);
            const int fd = open((Folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                std::abort();
            close(fd);
        }
    }
    ~TFixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
};

TFixture &Fixture()
{
    static TFixture fixture;
    return fixture;
}

void BM_ReaddirLstat(benchmark::State &state)
{
    const std::string folder = Fixture().Folder.string();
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
    state.SetItemsProcessed(state.iterations() * FileCount);
}

// Desktop -> ParseDisplayName -> BindToObject -> EnumObjects -> Next until done.
template<bool WithNames>
void Enumerate(benchmark::State &state)
{
    const QString folderPath = Fixture().WindowsFolder;
    IMalloc *malloc = nullptr;
    SHGetMalloc(&malloc);
    for (auto _ : state) {
        ComPtr<IShellFolder> desktop;
        SHGetDesktopFolder(desktop.Put());
        PIDLIST_RELATIVE pidl = nullptr;
        ULONG eaten = 0;
        if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, folderPath, &eaten, &pidl, nullptr))) {
            state.SkipWithError("the folder does not parse");
            return;
        }
        ComPtr<IShellFolder> folder;
        desktop->BindToObject(pidl, nullptr, IID_IShellFolder, folder.PutVoid());
        ILFree(pidl);
        ComPtr<IEnumIDList> items;
        folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, items.Put());
        std::size_t count = 0;
        PITEMID_CHILD child = nullptr;
        while (items->Next(1, &child, nullptr) == S_OK) {
            if constexpr (WithNames) {
                STRRET name;
                if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &name)) && name.uType == STRRET_WSTR)
                    malloc->Free(name.pOleStr);
            }
            ILFree(child);
            ++count;
        }
        if (count != std::size_t(FileCount)) {
            state.SkipWithError("wrong number of items");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
}

void BM_ShellEnumerate(benchmark::State &state) { Enumerate<false>(state); }
void BM_ShellEnumerateWithNames(benchmark::State &state) { Enumerate<true>(state); }

BENCHMARK(BM_ReaddirLstat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShellEnumerate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShellEnumerateWithNames)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The console report, then each benchmark's time per iteration over readdir + lstat.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                FTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto base = FTimes.begin();
        while (base != FTimes.end() && base->first.rfind("BM_ReaddirLstat", 0) != 0)
            ++base;
        if (base == FTimes.end() || base->second <= 0)
            return;
        for (const auto &[name, time] : FTimes)
            if (name != base->first)
                std::printf("ratio %s / BM_ReaddirLstat: %.2f\n", name.c_str(), time / base->second);
    }

private:
    std::map<std::string, double> FTimes;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Fixture();  // made before any timing
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
