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

#include "BenchSupport.h"

#include <filesystem>
#include <string>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QThread>

#include "shellctrls/ShellCtrls.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellTreeView.h"

namespace {

// The shared folder of files, plus watch/, where folders appear for the refresh timings.
struct TViewsFolder : TBenchFolder {
    std::filesystem::path Watched = Root / "watch";
    QString WindowsWatched = QStringLiteral("C:\\watch");
    TViewsFolder() : TBenchFolder("bench_views") { std::filesystem::create_directories(Watched); }
};

TViewsFolder &Fixture()
{
    static TViewsFolder folder;
    return folder;
}

constexpr int FileCount = TBenchFolder::FileCount;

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
    ReaddirLstat(state, Fixture().Folder);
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

// Lets the events of the previous change drain, so each timing sees one change only.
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

}  // namespace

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
        TRatioReporter reporter({{"BM_ShellListViewFill", "BM_QFileSystemModelLoad"},
                                 {"BM_ShellListViewFill", "BM_ReaddirLstat"},
                                 {"BM_QFileSystemModelLoad", "BM_ReaddirLstat"},
                                 {"BM_ShellTreeViewAutoRefresh", "BM_QFileSystemWatcherChange"}});
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return result;
}
