// The shell views, with readdir + lstat as the floor (their Qt peers run in a process
// of their own, bench_qt_peers, where our icon-theme set-up cannot touch them):
// - filling the shell list view with folders of 1,000 to 300,000 files until every
//   row's name and icon has been had, sorted by name, with the heap each item costs;
// - the time from a folder being created to the shell tree view's Refresh having shown
//   it (AutoRefresh, through the change notifier) while 1,000 or 10,000 subfolders are
//   there already: the median of 100 changes;
// - setting the tree view's Path to the last of 2,000 sibling folders;
// - the Recycle Bin listed in report style over a home Trash of 100 to 10,000 entries,
//   every row's name, icon and columns had, with reading every .trashinfo record and
//   lstat of every entry as its floor.
// The folders live in a temporary folder mapped as drive C: and are removed at exit.

#include "BenchSupport.h"
#include "ViewsSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>

#include "shellctrls/ShellCtrls.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellTreeView.h"

namespace {

using namespace std::chrono_literals;

TBenchRoot &Fixture()
{
    static TBenchRoot root("bench_views");
    return root;
}

void BM_ReaddirLstat(benchmark::State &state)
{
    const int count = int(state.range(0));
    ReaddirLstat(state, Fixture().Files(count), count);
}

void BM_ShellListViewFill(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = TBenchRoot::Windows(Fixture().Files(count));
    double bytesPerItem = 0;
    for (auto _ : state) {
        const TBoundedWait wait(600s, "filling the list view");
        const std::size_t before = HeapInUse();
        TShellListView view;
        view.SetViewStyle(TViewStyle::vsList);
        view.SetRoot(folder);
        const std::size_t touched = TouchRows(*view.ItemView()->model(), QModelIndex());
        if (touched != std::size_t(count)) {
            state.SkipWithError("not every row had a name and an icon");
            return;
        }
        state.PauseTiming();
        bytesPerItem = double(HeapInUse() - before) / count;
        state.ResumeTiming();
    }
    state.counters["bytes_per_item"] = bytesPerItem;
    state.SetItemsProcessed(state.iterations() * count);
}

// Median of 100 changes, each a new subfolder of a folder that holds `range(0)`
// subfolders already; min and max of the 100 as counters.
void BM_ShellTreeViewAutoRefresh(benchmark::State &state)
{
    const std::filesystem::path watched = Fixture().Subfolders("watch", int(state.range(0)));
    TShellTreeView tree;
    tree.SetRoot(TBenchRoot::Windows(watched));
    tree.SetAutoRefresh(true);
    tree.show();
    tree.SetSelected(tree.topLevelItem(0));
    tree.topLevelItem(0)->setExpanded(true);
    static int made = 0;
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int i = 0; i < 100; ++i) {
            Settle();
            const int before = tree.NodeCount();
            QElapsedTimer timer;
            timer.start();
            std::filesystem::create_directory(watched / ("neu " + std::to_string(made++)));
            if (!PumpUntil([&] { return tree.NodeCount() > before; }, 60s, "the tree's refresh")) {
                state.SkipWithError("the tree did not refresh");
                return;
            }
            times.push_back(double(timer.nsecsElapsed()) / 1e9);
        }
        const double median = Median(times);
        state.SetIterationTime(median);
        state.counters["min_ms"] = times.front() * 1e3;
        state.counters["max_ms"] = times.back() * 1e3;
    }
    tree.SetAutoRefresh(false);
}

void BM_ShellTreeViewPathToLastSibling(benchmark::State &state)
{
    const std::filesystem::path siblings = Fixture().Subfolders("siblings", 2000);
    const QString root = TBenchRoot::Windows(siblings);
    const QString last = root + QStringLiteral("\\Ordner 001999");
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<TShellTreeView>();
        tree->SetRoot(root);
        tree->show();
        state.ResumeTiming();
        const TBoundedWait wait(600s, "setting the tree's path");
        tree->SetPath(last);
        if (tree->Path() != last) {
            state.SkipWithError("the tree did not select the folder");
            return;
        }
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

std::filesystem::path Trash()
{
    return Fixture().Root() / "home" / ".local" / "share" / "Trash";
}

// The home Trash holds exactly `count` entries, each a small file with its record.
void FillTrash(int count)
{
    static int filled = -1;
    if (filled == count)
        return;
    std::filesystem::remove_all(Trash());
    std::filesystem::create_directories(Trash() / "files");
    std::filesystem::create_directories(Trash() / "info");
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Datei %06d.txt", i);
        std::ofstream(Trash() / "files" / name) << "x";
        std::ofstream(Trash() / "info" / (std::string(name) + ".trashinfo"))
            << "[Trash Info]\nPath=/home/user/Dokumente/Ordner%20" << (i % 37) << "/" << name
            << "\nDeletionDate=2026-12-" << (10 + i % 12) << "T10:" << (10 + i % 50) << ":00\n";
    }
    filled = count;
    // A user's Trash holds records written long ago; records younger than the file
    // system's time step are read again on every look, by design.
    std::this_thread::sleep_for(std::chrono::seconds(3));
}

void BM_ReadTrashRecords(benchmark::State &state)
{
    const int count = int(state.range(0));
    FillTrash(count);
    for (auto _ : state) {
        int records = 0;
        for (const auto &entry : std::filesystem::directory_iterator(Trash() / "files")) {
            struct stat st;
            lstat(entry.path().c_str(), &st);
            const std::string info = (Trash() / "info" / entry.path().filename()).string() + ".trashinfo";
            const int fd = open(info.c_str(), O_RDONLY | O_NONBLOCK);
            char buf[4096];
            if (fd >= 0 && ::read(fd, buf, sizeof buf) > 0)
                ++records;
            if (fd >= 0)
                close(fd);
        }
        if (records != count) {
            state.SkipWithError("not every record was read");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_RecycleBinFill(benchmark::State &state)
{
    const int count = int(state.range(0));
    FillTrash(count);
    for (auto _ : state) {
        const TBoundedWait wait(600s, "filling the Recycle Bin");
        TShellListView view;
        view.SetViewStyle(TViewStyle::vsReport);
        view.SetRoot(QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}"));
        const QAbstractItemModel &model = *view.ItemView()->model();
        if (TouchRows(model, QModelIndex()) != std::size_t(count)) {
            state.SkipWithError("not every row had a name and an icon");
            return;
        }
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 1; column < model.columnCount(); ++column)
                benchmark::DoNotOptimize(model.data(model.index(row, column)));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_ReaddirLstat)->Apply([](auto *b) { Growth(b); }) -> Unit(benchmark::kMillisecond) -> MinTime(0.5);
BENCHMARK(BM_ShellListViewFill)->Apply([](auto *b) { Growth(b); }) -> Unit(benchmark::kMillisecond) -> MinTime(0.5);
BENCHMARK(BM_ShellTreeViewAutoRefresh)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_ShellTreeViewPathToLastSibling)
    ->Apply([](auto *b) { Repeated(b); }) -> Unit(benchmark::kMillisecond) -> MinTime(0.5);
BENCHMARK(BM_ReadTrashRecords)->Arg(100)->Arg(1000)->Arg(10000)->Apply([](auto *b) {
                                                                   Repeated(b);
                                                               }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecycleBinFill)->Arg(100)->Arg(1000)->Arg(10000)->Apply([](auto *b) {
                                                                 Repeated(b);
                                                             }) -> Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Fixture();  // made before Qt reads HOME
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        TShellCtrlsModule module;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
