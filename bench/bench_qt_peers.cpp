// The Qt peers of the shell views, in a process of their own so that nothing of ours
// (the icon theme the shell's image list sets up above all) changes what they cost:
// - QFileSystemModel with a QFileIconProvider loading folders of 1,000 to 300,000
//   files, sorted by name explicitly, until every row's name and icon has been had,
//   with the heap each row costs;
// - QFileSystemWatcher reporting a new subfolder of a folder that holds 1,000 or
//   10,000 subfolders: the median of 100 changes.
// Same folder layout as bench_views, in a temporary folder removed at exit.

#include "BenchSupport.h"
#include "ViewsSupport.h"

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFileSystemWatcher>

namespace {

using namespace std::chrono_literals;

TBenchRoot &Fixture()
{
    static TBenchRoot root("bench_qt_peers");
    return root;
}

void BM_QFileSystemModelFill(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = QString::fromStdString(Fixture().Files(count).string());
    double bytesPerItem = 0;
    QFileIconProvider icons;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        QFileSystemModel model;
        model.setIconProvider(&icons);
        model.setOption(QFileSystemModel::DontWatchForChanges);
        bool loaded = false;
        QObject::connect(&model, &QFileSystemModel::directoryLoaded, [&](const QString &) { loaded = true; });
        const QModelIndex root = model.setRootPath(folder);
        // Rows arrive in batches from the model's gatherer thread.
        if (!PumpUntil([&] { return loaded && model.rowCount(root) == count; }, 600s, "QFileSystemModel loading")) {
            state.SkipWithError("the model did not load the folder");
            return;
        }
        model.sort(0, Qt::AscendingOrder);
        const TBoundedWait wait(600s, "QFileSystemModel rows");
        const std::size_t touched = TouchRows(model, root);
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

void BM_QFileSystemWatcherChange(benchmark::State &state)
{
    const std::filesystem::path watched = Fixture().Subfolders("watch", int(state.range(0)));
    QFileSystemWatcher watcher({QString::fromStdString(watched.string())});
    int changes = 0;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&](const QString &) { ++changes; });
    static int made = 0;
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int i = 0; i < 100; ++i) {
            Settle();
            const int before = changes;
            QElapsedTimer timer;
            timer.start();
            std::filesystem::create_directory(watched / ("neu " + std::to_string(made++)));
            if (!PumpUntil([&] { return changes > before; }, 60s, "QFileSystemWatcher")) {
                state.SkipWithError("the watcher reported nothing");
                return;
            }
            times.push_back(double(timer.nsecsElapsed()) / 1e9);
        }
        state.SetIterationTime(Median(times));
        state.counters["min_ms"] = times.front() * 1e3;
        state.counters["max_ms"] = times.back() * 1e3;
    }
}

BENCHMARK(BM_QFileSystemModelFill)->Apply([](auto *b) { Growth(b); }) -> Unit(benchmark::kMillisecond) -> MinTime(0.5);
BENCHMARK(BM_QFileSystemWatcherChange)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Fixture();  // made before Qt reads HOME
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
