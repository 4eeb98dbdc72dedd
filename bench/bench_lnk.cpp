// Reading the real .lnk samples from memory with our reader and with liblnk, taking the
// same fields (local path, description, arguments) from each; and writing a shortcut.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkFile.h"
#include "platform/lnk/LnkFormat.h"

#if VELTRANE_HAVE_LIBLNK
#include <libbfio.h>
#include <liblnk.h>
#endif

namespace {

// The samples, loaded once: $VELTRANE_TESTDATA/lnk, else the repository's tests/data/lnk.
const std::vector<std::vector<std::uint8_t>> &Corpus()
{
    // The first call reads the files and later calls get the same vectors. Both reading benchmarks
    // make that call through SkipWithoutCorpus ahead of their timing loop, so disk access stays
    // out of the measurement.
    static const std::vector<std::vector<std::uint8_t>> corpus = [] {
        std::vector<std::vector<std::uint8_t>> files;
        const char *env = std::getenv("VELTRANE_TESTDATA");
        // A variable that is set but empty counts as unset.
        const std::filesystem::path dir = std::filesystem::path(env && *env ? env : VELTRANE_TESTDATA_DEFAULT) / "lnk";
        std::error_code ec;
        // A folder that cannot be opened gives an empty range through ec instead of an exception;
        // the benchmarks then report themselves as skipped.
        for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
            // The comparison is case-sensitive: a sample ending in .LNK is left out.
            if (entry.path().extension() != ".lnk")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            // Stream buffer iterators deliver the raw bytes; formatted reading would drop those
            // that look like white space.
            files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return files;
    }();
    return corpus;
}

// On true the error is already recorded in state, and the caller must return without entering its
// loop.
bool SkipWithoutCorpus(benchmark::State &state)
{
    if (!Corpus().empty())
        return false;
    state.SkipWithError("no .lnk samples: VELTRANE_TESTDATA names the folder that holds lnk/");
    return true;
}

void BM_ReadCorpus(benchmark::State &state)
{
    if (SkipWithoutCorpus(state))
        return;
    // Grows over all iterations, as SetBytesProcessed wants the total: 10 passes over 2000 bytes
    // of samples make 20000.
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto &file : Corpus()) {
            const lnk::TReadResult r = lnk::Read(file);
            // Value may be used only after this check. One unreadable sample ends the whole
            // benchmark, since a partial pass would not compare with a full one.
            if (!r.Ok()) {
                state.SkipWithError(r.Error.c_str());
                return;
            }
            // A shortcut without LinkInfo gives an empty path, the same answer LibLnkString gives
            // for an absent field.
            std::u16string local = r.Value->LinkInfo ? lnk::LocalPath(*r.Value->LinkInfo) : std::u16string();
            benchmark::DoNotOptimize(local);
            benchmark::DoNotOptimize(r.Value->Strings.Name);
            benchmark::DoNotOptimize(r.Value->Strings.Arguments);
            bytes += file.size();
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["files"] = double(Corpus().size());
}
BENCHMARK(BM_ReadCorpus)->Apply([](auto *b) { Repeated(b); });

#if VELTRANE_HAVE_LIBLNK

// One UTF-16 string from liblnk through its size/get pair; empty when absent.
template<typename SizeFn, typename GetFn>
std::u16string LibLnkString(liblnk_file_t *file, SizeFn sizeFn, GetFn getFn)
{
    // The size is in UTF-16 units and includes the closing zero: for "C:\a" it is 5, and the final
    // resize leaves 4. Any return value other than 1, whether for an absent field or an error,
    // ends as an empty string.
    size_t size = 0;
    if (sizeFn(file, &size, nullptr) != 1 || size == 0)
        return {};
    std::u16string s(size, u'\0');
    if (getFn(file, reinterpret_cast<uint16_t *>(s.data()), size, nullptr) != 1)
        return {};
    s.resize(size - 1);
    return s;
}

void BM_ReadCorpusLibLnk(benchmark::State &state)
{
    if (SkipWithoutCorpus(state))
        return;
    std::size_t bytes = 0, agree = 0;
    bool first = true;
    for (auto _ : state) {
        for (const auto &file : Corpus()) {
            // Both pointers must start as null, because the initialize functions refuse one that
            // is already set.
            libbfio_handle_t *handle = nullptr;
            liblnk_file_t *lnkFile = nullptr;
            // The order matters: the handle is made, pointed at the sample in memory, and only
            // then opened by the file object. The cast is there because the library takes a
            // non-const pointer; the file is opened for reading only.
            if (libbfio_memory_range_initialize(&handle, nullptr) != 1
                || libbfio_memory_range_set(handle, const_cast<uint8_t *>(file.data()), file.size(), nullptr) != 1
                || liblnk_file_initialize(&lnkFile, nullptr) != 1
                || liblnk_file_open_file_io_handle(lnkFile, handle, LIBLNK_OPEN_READ, nullptr) != 1) {
                state.SkipWithError("liblnk could not open a sample");
                return;
            }
            std::u16string local = LibLnkString(lnkFile, liblnk_file_get_utf16_local_path_size,
                                                liblnk_file_get_utf16_local_path);
            std::u16string description = LibLnkString(lnkFile, liblnk_file_get_utf16_description_size,
                                                      liblnk_file_get_utf16_description);
            std::u16string arguments = LibLnkString(lnkFile, liblnk_file_get_utf16_command_line_arguments_size,
                                                    liblnk_file_get_utf16_command_line_arguments);
            benchmark::DoNotOptimize(local);
            benchmark::DoNotOptimize(description);
            benchmark::DoNotOptimize(arguments);
            // Only the first pass compares, so later iterations do not pay for a second reader.
            if (first) {
                // Once: both readers give the same three fields.
                const lnk::TReadResult ours = lnk::Read(file);
                // Ok() stands first so that Value is not touched after a failed read. An absent
                // string counts as equal to an empty one, since LibLnkString does not tell them
                // apart. Each matching file adds 1.
                agree += ours.Ok()
                         && local == (ours.Value->LinkInfo ? lnk::LocalPath(*ours.Value->LinkInfo) : std::u16string())
                         && description == ours.Value->Strings.Name.value_or(u"")
                         && arguments == ours.Value->Strings.Arguments.value_or(u"");
            }
            // The file object goes before the handle, because it reads through the handle and does
            // not own it.
            liblnk_file_close(lnkFile, nullptr);
            liblnk_file_free(&lnkFile, nullptr);
            libbfio_handle_free(&handle, nullptr);
            bytes += file.size();
        }
        first = false;
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["files"] = double(Corpus().size());
    // Equals the files counter when both readers agree on every sample; a lower number shows how
    // many still match.
    state.counters["same_fields"] = double(agree);
}
BENCHMARK(BM_ReadCorpusLibLnk)->Apply([](auto *b) { Repeated(b); });

#endif

// The shortcut the program writes: a local target with arguments, working folder,
// description and icon.
void BM_WriteShortcut(benchmark::State &state)
{
    // Filled once ahead of the loop, so the timing covers only turning the structure into bytes,
    // with no file written.
    lnk::TShellLinkFile f;
    f.LinkFlags = lnk::LinkFlags::IsUnicode;
    f.FileAttributes = lnk::FileAttributes::Archive;
    f.LinkInfo = lnk::MakeLocalLinkInfo(u"C:\\Programme\\Werkzeug\\tool.exe", lnk::DriveType::Fixed, 0x1234ABCD, u"");
    f.Strings.Name = u"Werkzeug";
    f.Strings.WorkingDir = u"C:\\Programme\\Werkzeug";
    f.Strings.Arguments = u"--start";
    f.Strings.IconLocation = u"C:\\Programme\\Werkzeug\\tool.exe";
    for (auto _ : state) {
        auto bytes = lnk::Write(f);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_WriteShortcut)->Apply([](auto *b) { Repeated(b); });

}  // namespace

// The BENCHMARK lines register their functions during static initialisation, before this main runs
// them; the liblnk one is among them only when the library was there at build time.
BENCHMARK_MAIN();
