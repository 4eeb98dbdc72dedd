// Arbitrary bytes through the version reader: as a PE file, as an ELF file, as a
// version block on its own, and as a version block wrapped in a sound PE and ELF
// file (so the block parser is reached through both file readers). Every found
// block is then looked up like the version-information reader does.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QString>

#include "platform/kernel/PeResources.h"
#include "platform/kernel/Version.h"
#include "tests/platform/kernel/test_version_image.h"

using namespace kernel;
using versiontest::TBytes;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A minimal ELF64 file: header, the section's data, ".shstrtab", three section headers.
TBytes ElfImage(std::span<const std::uint8_t> payload)
{
    const char names[] = "\0.veltrane_version\0.shstrtab";
    TBytes f(64, 0);
    std::memcpy(f.data(),
                "\x7f"
                "ELF\x02\x01\x01",
                7);
    const std::size_t dataAt = f.size();
    f.insert(f.end(), payload.begin(), payload.end());
    const std::size_t namesAt = f.size();
    f.insert(f.end(), names, names + sizeof names);
    while (f.size() % 8)
        f.push_back(0);
    const std::size_t shoff = f.size();
    f.resize(shoff + 3 * 64, 0);
    auto put64 = [&](std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            f[at + i] = std::uint8_t(v >> (8 * i));
    };
    put64(0x28, shoff);
    versiontest::Set16(f, 0x3A, 64);
    versiontest::Set16(f, 0x3C, 3);
    versiontest::Set16(f, 0x3E, 2);
    const struct {
        std::uint32_t Name, Type;
        std::size_t Offset, Size;
    } sections[] = {{1, 1, dataAt, payload.size()}, {19, 3, namesAt, sizeof names}};
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = shoff + 64 * std::size_t(i + 1);
        versiontest::Set32(f, at, sections[i].Name);
        versiontest::Set32(f, at + 4, sections[i].Type);
        put64(at + 24, sections[i].Offset);
        put64(at + 32, sections[i].Size);
    }
    return f;
}

void Lookups(std::span<const std::uint8_t> block)
{
    QueryFixedFileInfo(block);
    const void *value = nullptr;
    std::uint32_t len = 0;
    if (VerQueryValue(block, QStringLiteral("\\"), &value, &len))
        Check(static_cast<const std::uint8_t *>(value) + len <= block.data() + block.size());
    if (!VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), &value, &len) || len < 4)
        return;
    Check(static_cast<const std::uint8_t *>(value) + len <= block.data() + block.size());
    const auto *t = static_cast<const std::uint8_t *>(value);
    const QString key = QString::asprintf("%04X%04X", t[0] | t[1] << 8, t[2] | t[3] << 8);
    for (const char *name : {"CompanyName", "FileVersion", "InternalName", "Comments"}) {
        const QString path = "\\StringFileInfo\\" + key + "\\" + name;
        if (VerQueryValue(block, path, &value, &len))  // len counts characters or bytes
            Check(static_cast<const std::uint8_t *>(value) + len <= block.data() + block.size());
        QueryVersionString(block, path);
    }
}

void ThroughFileReaders(std::span<const std::uint8_t> image)
{
    for (const auto &found :
         {FindPeVersionResource(image), FindElfVersionResource(image), FindVersionResource(image)}) {
        if (!found)
            continue;
        Check(found->data() >= image.data() && found->data() + found->size() <= image.data() + image.size());
        Lookups(*found);
    }
    // The icon groups come from the same resource directory.
    if (const auto icons = PeIconFiles(image)) {
        for (const auto &ico : *icons)
            Check(ico.empty() || ico.size() >= 22);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Exact-size copies, so that a read past the end is caught.
    const TBytes input(data, data + size);
    ThroughFileReaders(input);
    Lookups(input);
    if (size <= 0xFFFF) {
        const TBytes pe = versiontest::PeImage(input);
        Check(FindVersionResource(pe).has_value()
              == (size >= 6 && (input[0] | input[1] << 8) >= 6 && std::size_t(input[0] | input[1] << 8) <= size));
        ThroughFileReaders(pe);
        ThroughFileReaders(ElfImage(input));
    }
    return 0;
}
