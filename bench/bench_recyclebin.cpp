// The Recycle Bin as the user opens it: the shell list view in report style over a
// home Trash of 100 to 10,000 entries, sorted by name, until every row's name, icon
// and columns have been had; the floor is reading every .trashinfo record and lstat
// of every entry.

#include "BenchSupport.h"
#include "ViewsSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>

#include "shellctrls/ShellCtrls.h"
#include "shellctrls/ShellListView.h"

namespace {

using namespace std::chrono_literals;

TBenchRoot &Fixture()
{
    static TBenchRoot root("bench_recyclebin");
    return root;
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

BENCHMARK(BM_ReadTrashRecords)->Arg(100)->Arg(1000)->Arg(10000)->Apply([](auto *b) { Repeated(b); });
BENCHMARK(BM_RecycleBinFill)->Arg(100)->Arg(1000)->Arg(10000)->Apply([](auto *b) { Repeated(b); });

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
