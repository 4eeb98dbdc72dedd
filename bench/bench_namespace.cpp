// Enumerating folders of 1,000 to 300,000 empty files through the shell folder
// interfaces, against reading them with readdir and lstat. The folders are made before
// the first measurement of their size, in a temporary folder mapped as drive C:, and
// removed at exit. Three repetitions per size; bench/report turns the JSON output into
// the ratios.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QString>

#include "platform/shell/ShlObj.h"

namespace {

TBenchRoot &Fixture()
{
    static TBenchRoot root("bench_namespace");
    return root;
}

void BM_ReaddirLstat(benchmark::State &state)
{
    const int count = int(state.range(0));
    ReaddirLstat(state, Fixture().Files(count), count);
}

// Desktop -> ParseDisplayName -> BindToObject -> EnumObjects -> Next until done.
template<bool WithNames>
void Enumerate(benchmark::State &state)
{
    const int expected = int(state.range(0));
    const QString folderPath = TBenchRoot::Windows(Fixture().Files(expected));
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
        int count = 0;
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
        if (count != expected) {
            state.SkipWithError("wrong number of items");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * expected);
}

void BM_ShellEnumerate(benchmark::State &state)
{
    Enumerate<false>(state);
}
void BM_ShellEnumerateWithNames(benchmark::State &state)
{
    Enumerate<true>(state);
}

BENCHMARK(BM_ReaddirLstat)->Apply([](auto *b) { Growth(b); }) -> Unit(benchmark::kMillisecond) -> MinTime(0.5);
BENCHMARK(BM_ShellEnumerate)->Apply([](auto *b) { Growth(b); }) -> Unit(benchmark::kMillisecond) -> MinTime(0.5);
BENCHMARK(BM_ShellEnumerateWithNames)
    ->Apply([](auto *b) { Growth(b); }) -> Unit(benchmark::kMillisecond) -> MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
