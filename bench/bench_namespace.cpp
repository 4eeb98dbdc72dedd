// Enumerating a folder of 100,000 empty files through the shell folder interfaces,
// against reading it with readdir and lstat. The folder is made once, before the
// first measurement, in a temporary folder mapped as drive C:, and removed at exit.
// Prints the ratio of each shell enumeration to readdir + lstat at the end.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QString>

#include "platform/shell/ShlObj.h"

namespace {

TBenchFolder &Fixture()
{
    static TBenchFolder folder("bench_namespace");
    return folder;
}

void BM_ReaddirLstat(benchmark::State &state)
{
    ReaddirLstat(state, Fixture().Folder);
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
        if (count != std::size_t(TBenchFolder::FileCount)) {
            state.SkipWithError("wrong number of items");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * TBenchFolder::FileCount);
}

void BM_ShellEnumerate(benchmark::State &state)
{
    Enumerate<false>(state);
}
void BM_ShellEnumerateWithNames(benchmark::State &state)
{
    Enumerate<true>(state);
}

BENCHMARK(BM_ReaddirLstat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShellEnumerate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShellEnumerateWithNames)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Fixture();  // made before any timing
    TRatioReporter reporter(
        {{"BM_ShellEnumerate", "BM_ReaddirLstat"}, {"BM_ShellEnumerateWithNames", "BM_ReaddirLstat"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
