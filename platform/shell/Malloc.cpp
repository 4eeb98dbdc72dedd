/*
 * Implements the shell's IMalloc on top of the C heap, with one static object that SHGetMalloc
 * hands to each caller. A caller gets a pointer just past the header, so a block from here must
 * come back through Free or Realloc here, which step back to the real start. Alloc and Free keep a
 * live-block count that LiveMallocBlocks reports.
 */
#include "ShlObj.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Each block carries its size in a header; the header is as large as the strictest
// alignment so the caller's part stays aligned.
constexpr std::size_t HeaderSize = alignof(std::max_align_t);

std::atomic<long> GLiveBlocks{0};

class TShellMalloc final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMalloc) {
            *object = static_cast<IMalloc *>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // One object for the whole process: references are not counted.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    void *Alloc(SIZE_T size) override
    {
        auto *raw = static_cast<std::uint8_t *>(std::malloc(HeaderSize + size));
        if (!raw)
            return nullptr;
        std::memcpy(raw, &size, sizeof size);
        ++GLiveBlocks;
        return raw + HeaderSize;
    }
    // Null acts as Alloc and size 0 as Free. On failure the old block stays valid and still
    // counted; on success one block replaces another, so the count is unchanged.
    void *Realloc(void *block, SIZE_T size) override
    {
        if (!block)
            return Alloc(size);
        if (size == 0) {
            Free(block);
            return nullptr;
        }
        auto *raw = static_cast<std::uint8_t *>(block) - HeaderSize;
        auto *moved = static_cast<std::uint8_t *>(std::realloc(raw, HeaderSize + size));
        if (!moved)
            return nullptr;
        std::memcpy(moved, &size, sizeof size);
        return moved + HeaderSize;
    }
    void Free(void *block) override
    {
        if (!block)
            return;
        --GLiveBlocks;
        std::free(static_cast<std::uint8_t *>(block) - HeaderSize);
    }
    // Answers the size asked for, not what the heap rounded it to; null gives the largest SIZE_T.
    SIZE_T GetSize(void *block) override
    {
        if (!block)
            return static_cast<SIZE_T>(-1);
        SIZE_T size;
        std::memcpy(&size, static_cast<std::uint8_t *>(block) - HeaderSize, sizeof size);
        return size;
    }
};

TShellMalloc GMalloc;

}  // namespace

HRESULT SHGetMalloc(IMalloc **malloc)
{
    if (!malloc)
        return E_POINTER;
    *malloc = &GMalloc;
    return S_OK;
}

long LiveMallocBlocks()
{
    return GLiveBlocks.load();
}
