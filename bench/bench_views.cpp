// The shell views against their peers, in one run:
// - filling the shell list view with a folder of 100,000 files until every row's name
//   and icon has been had, against QFileSystemModel loading the same folder (also until
//   every row's name and icon has been had), and against readdir + lstat;
// - memory per listed item of the list view and of QFileSystemModel (heap growth
//   while the filled view or model lives, over the number of rows);
// - the time from a folder being created to the shell tree view's Refresh having shown
//   it (AutoRefresh, through the change notifier), against QFileSystemWatcher reporting
//   the same change.
// The folders live in a temporary folder mapped as drive C:, made before the first
// measurement and removed at exit. Ratios to the peers are printed at the end.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QThread>

#include "shell/ShellCtrls.h"
#include "shell/ShellListView.h"
#include "shell/ShellTreeView.h"

namespace {

constexpr int FileCount = 100000;

struct TFixture {
    std::filesystem::path Root;   // mapped as C:
    std::filesystem::path Folder; // Root/files
    std::filesystem::path Watched; // Root/watch, where folders appear
    QString WindowsFolder = QStringLiteral("C:\\files");
    QString WindowsWatched = QStringLiteral("C:\\watch");

    TFixture()
    {
        char pattern[] = "/tmp/bench_views.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        Root = pattern;
        Folder = Root / "files";
        Watched = Root / "watch";
        std::filesystem::create_directories(Folder);
        std::filesystem::create_directories(Watched);
        std::filesystem::create_directories(Root / "dosdevices");
        std::filesystem::create_directories(Root / "home" / ".config");
        std::filesystem::create_directory_symlink(Root, Root / "dosdevices" / "c:");
        setenv("VELTRANE_DOSDEVICES", (Root / "dosdevices").c_str(), 1);
        setenv("HOME", (Root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root / "home" / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root / "home" / ".local" / "share").c_str(), 1);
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

std::size_t HeapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Pumps events until cond holds; false after 10 s.
template<typename F>
bool PumpUntil(F cond)
{
    QDeadlineTimer deadline(10000);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Every row's name and icon, as a view drawing it would ask for them.
std::size_t TouchRows(const QAbstractItemModel &model, const QModelIndex &parent)
{
    std::size_t touched = 0;
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        touched += !name.isEmpty() && !icon.isNull();
    }
    return touched;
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

void BM_ShellListViewFill(benchmark::State &state)
{
    double bytesPerItem = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        TShellListView view;
        view.SetViewStyle(TViewStyle::vsList);
        view.SetRoot(Fixture().WindowsFolder);
        const std::size_t touched = TouchRows(*view.ItemView()->model(), QModelIndex());
        if (touched != std::size_t(FileCount)) {
            state.SkipWithError("not every row had a name and an icon");
            return;
        }
        state.PauseTiming();
        bytesPerItem = double(HeapInUse() - before) / FileCount;
        state.ResumeTiming();
    }
    state.counters["bytes_per_item"] = bytesPerItem;
    state.SetItemsProcessed(state.iterations() * FileCount);
}

void BM_QFileSystemModelLoad(benchmark::State &state)
{
    const QString folder = QString::fromStdString(Fixture().Folder.string());
    double bytesPerItem = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        QFileSystemModel model;
        model.setOption(QFileSystemModel::DontWatchForChanges);
        const QModelIndex root = model.setRootPath(folder);
        bool loaded = false;
        QObject::connect(&model, &QFileSystemModel::directoryLoaded, [&](const QString &) { loaded = true; });
        // Rows arrive in batches from the model's gatherer thread.
        if (!PumpUntil([&] { return loaded && model.rowCount(root) == FileCount; })) {
            state.SkipWithError("the model did not load the folder");
            return;
        }
        const std::size_t touched = TouchRows(model, root);
        if (touched != std::size_t(FileCount)) {
            state.SkipWithError("not every row had a name and an icon");
            return;
        }
        state.PauseTiming();
        bytesPerItem = double(HeapInUse() - before) / FileCount;
        state.ResumeTiming();
    }
    state.counters["bytes_per_item"] = bytesPerItem;
    state.SetItemsProcessed(state.iterations() * FileCount);
}

// Lets a new watch settle: the change worker opens it on its own thread.
void Settle()
{
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_ShellTreeViewAutoRefresh(benchmark::State &state)
{
    TShellTreeView tree;
    tree.SetRoot(Fixture().WindowsWatched);
    tree.SetAutoRefresh(true);
    tree.show();
    tree.SetSelected(tree.topLevelItem(0));
    int n = 0;
    for (auto _ : state) {
        Settle();
        const int before = tree.NodeCount();
        QElapsedTimer timer;
        timer.start();
        std::filesystem::create_directory(Fixture().Watched / ("tree" + std::to_string(n++)));
        if (!PumpUntil([&] { return tree.NodeCount() > before; })) {
            state.SkipWithError("the tree did not refresh");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    tree.SetAutoRefresh(false);
}

void BM_QFileSystemWatcherChange(benchmark::State &state)
{
    QFileSystemWatcher watcher({QString::fromStdString(Fixture().Watched.string())});
    int changes = 0;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&](const QString &) { ++changes; });
    int n = 0;
    for (auto _ : state) {
        Settle();
        const int before = changes;
        QElapsedTimer timer;
        timer.start();
        std::filesystem::create_directory(Fixture().Watched / ("watcher" + std::to_string(n++)));
        if (!PumpUntil([&] { return changes > before; })) {
            state.SkipWithError("the watcher reported nothing");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

BENCHMARK(BM_ReaddirLstat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShellListViewFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_QFileSystemModelLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShellTreeViewAutoRefresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
BENCHMARK(BM_QFileSystemWatcherChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

// The console report, then each measurement over its peer.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                FTimes[BaseName(run.benchmark_name())] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        Ratio("BM_ShellListViewFill", "BM_QFileSystemModelLoad");
        Ratio("BM_ShellListViewFill", "BM_ReaddirLstat");
        Ratio("BM_QFileSystemModelLoad", "BM_ReaddirLstat");
        Ratio("BM_ShellTreeViewAutoRefresh", "BM_QFileSystemWatcherChange");
    }

private:
    static std::string BaseName(const std::string &name) { return name.substr(0, name.find('/')); }
    void Ratio(const std::string &a, const std::string &b)
    {
        const auto x = FTimes.find(a);
        const auto y = FTimes.find(b);
        if (x != FTimes.end() && y != FTimes.end() && y->second > 0)
            std::printf("ratio %s / %s: %.2f\n", a.c_str(), b.c_str(), x->second / y->second);
    }
    std::map<std::string, double> FTimes;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Fixture();  // made before any timing, and before Qt reads HOME
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    int result = 0;
    {
        TShellCtrlsModule module;
        TRatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return result;
}
