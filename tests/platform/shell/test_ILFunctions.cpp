// The shell allocator and the identifier-list helpers.

#include <vector>

#include "ShellTestSupport.h"
#include "platform/shell/ShellItems.h"

namespace {

ITEMIDLIST *FromBytes(std::vector<std::uint8_t> bytes) { return ILCreateFromBytes(bytes); }

// Desktop -> C: -> Windows -> System32.
ITEMIDLIST *ThreeItems()
{
    return shellitem::MakeList({shellitem::MakeDriveItem('C'),
                                shellitem::MakeFileItem({QStringLiteral("Windows"), true}),
                                shellitem::MakeFileItem({QStringLiteral("System32"), true})});
}

} // namespace

TEST(ShellMalloc, CountsLiveBlocksAndKeepsSizes)
{
    IMalloc *malloc = nullptr;
    ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
    const long before = LiveMallocBlocks();
    void *a = malloc->Alloc(10);
    void *b = malloc->Alloc(0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(LiveMallocBlocks(), before + 2);
    EXPECT_EQ(malloc->GetSize(a), 10u);
    a = malloc->Realloc(a, 4000);
    ASSERT_TRUE(a);
    EXPECT_EQ(malloc->GetSize(a), 4000u);
    EXPECT_EQ(LiveMallocBlocks(), before + 2);  // a moved block is still one block
    malloc->Free(a);
    malloc->Free(b);
    malloc->Free(nullptr);
    EXPECT_EQ(LiveMallocBlocks(), before);
    malloc->Release();
}

class IDListTest : public ShellTest {};

TEST_F(IDListTest, SizesCountsAndEmptyLists)
{
    TOwnedList empty(FromBytes({0, 0}));
    TOwnedList three(ThreeItems());
    EXPECT_EQ(ILGetSize(nullptr), 0u);
    EXPECT_EQ(ILGetSize(empty.Get()), 2u);
    EXPECT_TRUE(ILIsEmpty(empty.Get()));
    EXPECT_EQ(ILGetCount(three.Get()), 3u);
    EXPECT_EQ(ILGetSize(three.Get()), ILBytes(three.Get()).size());
    EXPECT_EQ(ILGetNext(empty.Get()), nullptr);
    EXPECT_FALSE(ILRemoveLastID(empty.Get()));
}

TEST_F(IDListTest, CombineCloneAndCut)
{
    TOwnedList empty(FromBytes({0, 0}));
    TOwnedList three(ThreeItems());
    TOwnedList withNone(ILCombine(nullptr, three.Get()));
    TOwnedList withEmpty(ILCombine(three.Get(), empty.Get()));
    EXPECT_TRUE(ILIsEqualBytes(withNone.Get(), three.Get()));
    EXPECT_TRUE(ILIsEqualBytes(withEmpty.Get(), three.Get()));

    TOwnedList last(ILClone(ILFindLastID(three.Get())));
    TOwnedList first(ILCloneFirst(three.Get()));
    EXPECT_EQ(ILGetCount(last.Get()), 1u);
    EXPECT_EQ(shellitem::ReadFirstItem(last.Get())->Name, QStringLiteral("System32"));
    EXPECT_EQ(shellitem::ReadFirstItem(first.Get())->DriveLetter, QChar('C'));

    TOwnedList joined(ILCombine(first.Get(), ILGetNext(three.Get())));
    EXPECT_TRUE(ILIsEqualBytes(joined.Get(), three.Get()));

    TOwnedList cut(ILClone(three.Get()));
    ASSERT_TRUE(ILRemoveLastID(cut.Get()));
    EXPECT_EQ(ILGetCount(cut.Get()), 2u);
    ASSERT_TRUE(ILRemoveLastID(cut.Get()));
    ASSERT_TRUE(ILRemoveLastID(cut.Get()));
    EXPECT_TRUE(ILIsEmpty(cut.Get()));
}

TEST_F(IDListTest, BytesFromOutsideAreCheckedBeforeCopying)
{
    struct TCase {
        const char *What;
        std::vector<std::uint8_t> Bytes;
        bool Valid;
    };
    const TCase cases[] = {
        {"empty list", {0, 0}, true},
        {"one item", {4, 0, 0x1F, 0x50, 0, 0}, true},
        {"trailing bytes after the terminator are ignored", {4, 0, 1, 2, 0, 0, 9, 9}, true},
        {"no bytes", {}, false},
        {"half a size field", {4}, false},
        {"cb of 1 can never advance", {1, 0, 0, 0}, false},
        {"item runs past the end", {8, 0, 1, 2, 0, 0}, false},
        {"no terminator", {4, 0, 1, 2}, false},
        {"terminator cut in half", {4, 0, 1, 2, 0}, false},
    };
    for (const TCase &c : cases) {
        // Exact-size copy: a read past the end shows under the address sanitizer.
        TOwnedList list(ILCreateFromBytes(std::vector<std::uint8_t>(c.Bytes)));
        EXPECT_EQ(bool(list), c.Valid) << c.What;
    }
}
