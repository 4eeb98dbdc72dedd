// The settings engine on large files: parsing a document and reading every key,
// writing many new keys into one document, and reading values of a large settings
// file through the profile functions (each call reads the file, as at start-up).
// Keys are spread over sections of 100 keys each, as histories are.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "platform/kernel/Profile.h"

using kernel::TProfileDocument;

namespace {

constexpr int KeysPerSection = 100;

QString SectionName(int key)
{
    return QStringLiteral("Section%1").arg(key / KeysPerSection);
}

QString KeyName(int key)
{
    return QStringLiteral("Key%1").arg(key);
}

// A settings file of count keys with a comment line in every section.
QByteArray MakeFile(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        if (i % KeysPerSection == 0)
            bytes += "[" + SectionName(i).toUtf8() + "]\r\n; comment\r\n";
        bytes += KeyName(i).toUtf8() + "=value " + QByteArray::number(i) + "\r\n";
    }
    return bytes;
}

// Parse, then read every key by name (a key of the last section is read last).
void BM_ParseAndReadEveryKey(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray bytes = MakeFile(count);
    for (auto _ : state) {
        const TProfileDocument doc = TProfileDocument::Parse(bytes);
        int found = 0;
        for (int i = 0; i < count; ++i)
            found += doc.Value(SectionName(i), KeyName(i)).has_value();
        if (found != count) {
            state.SkipWithError("a key was not found");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Lists sections and the keys of every section, as the fuzz target and the history
// lists do.
void BM_ParseAndListKeys(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray bytes = MakeFile(count);
    for (auto _ : state) {
        const TProfileDocument doc = TProfileDocument::Parse(bytes);
        qsizetype keys = 0;
        for (const QString &section : doc.SectionNames())
            keys += doc.Keys(section).size();
        if (keys != count) {
            state.SkipWithError("wrong number of keys");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Writes count new keys into an empty document, then serializes it once.
void BM_WriteNewKeys(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        TProfileDocument doc;
        for (int i = 0; i < count; ++i)
            doc.SetValue(SectionName(i), KeyName(i), QStringLiteral("value"));
        benchmark::DoNotOptimize(doc.Serialize());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Overwrites every key of a parsed document in place.
void BM_OverwriteEveryKey(benchmark::State &state)
{
    const int count = int(state.range(0));
    const TProfileDocument parsed = TProfileDocument::Parse(MakeFile(count));
    for (auto _ : state) {
        TProfileDocument doc = parsed;
        for (int i = 0; i < count; ++i)
            doc.SetValue(SectionName(i), KeyName(i), QStringLiteral("changed"));
        benchmark::DoNotOptimize(doc.Serialize());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A temporary folder mapped as drive C: holding big.ini; removed at exit.
struct TProfileFolder {
    std::filesystem::path Root;
    TProfileFolder()
    {
        char pattern[] = "/tmp/bench_profile.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        Root = pattern;
        std::filesystem::create_directories(Root / "dosdevices");
        std::filesystem::create_directory_symlink(Root, Root / "dosdevices" / "c:");
        setenv("VELTRANE_DOSDEVICES", (Root / "dosdevices").c_str(), 1);
    }
    ~TProfileFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
};

// Reads ten values of a settings file of count keys through GetPrivateProfileStringW,
// the way the main window reads its "Config" section at start-up. The file is made
// three seconds before the measurement, so that it is as old as a file of an earlier
// run; without the engine's kept document every call reads and parses the whole file.
void BM_FileReadTenValues(benchmark::State &state)
{
    static TProfileFolder folder;
    const int count = int(state.range(0));
    {
        const QByteArray bytes = MakeFile(count);
        std::ofstream(folder.Root / "big.ini", std::ios::binary).write(bytes.constData(), bytes.size());
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    const QString file = QStringLiteral("C:\\big.ini");
    for (auto _ : state) {
        for (int n = 0; n < 10; ++n) {
            const int i = count - 1 - n * (count / 10);
            const QString section = SectionName(i), key = KeyName(i);
            if (kernel::GetPrivateProfileStringW(&section, &key, QString(), file).isEmpty()) {
                state.SkipWithError("a key was not found");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 10);
}

BENCHMARK(BM_ParseAndReadEveryKey)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndListKeys)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNewKeys)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverwriteEveryKey)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadTenValues)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
