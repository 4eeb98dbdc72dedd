// The shell allocator and the identifier-list helpers.

#include <vector>

#include "ShellTestSupport.h"
#include "platform/shell/ShellItems.h"

namespace {

// Yields null when the bytes do not form a list. Otherwise the caller owns the result, so each use
// here goes straight into a TIDListPtr.
ITEMIDLIST *FromBytes(std::vector<std::uint8_t> bytes)
{
    return ILCreateFromBytes(bytes);
}

// Desktop -> C: -> Windows -> System32.
ITEMIDLIST *ThreeItems()
{
    return shellitem::MakeList({shellitem::MakeDriveItem('C'),
                                shellitem::MakeFileItem({QStringLiteral("Windows"), true}),
                                shellitem::MakeFileItem({QStringLiteral("System32"), true})});
}

}  // namespace

TEST(ShellMalloc, CountsLiveBlocksAndKeepsSizes)
{
    IMalloc *malloc = nullptr;
    ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
    // The counter is compared with this starting value rather than with zero, because other code
    // may already hold blocks from the same allocator.
    const long before = LiveMallocBlocks();
    void *a = malloc->Alloc(10);
    // A request for zero bytes must still give a real block: it is non-null, adds one to the count
    // and has to be freed like the other.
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
    TIDListPtr empty(FromBytes({0, 0}));
    TIDListPtr three(ThreeItems());
    EXPECT_EQ(ILGetSize(nullptr), 0u);
    // An empty list is just its two-byte zero terminator, so its size is 2. Only a null pointer
    // has size 0.
    EXPECT_EQ(ILGetSize(empty.get()), 2u);
    EXPECT_TRUE(ILIsEmpty(empty.get()));
    EXPECT_EQ(ILGetCount(three.get()), 3u);
    EXPECT_EQ(ILGetSize(three.get()), ILBytes(three.get()).size());
    EXPECT_EQ(ILGetNext(empty.get()), nullptr);
    EXPECT_FALSE(ILRemoveLastID(empty.get()));
}

TEST_F(IDListTest, CombineCloneAndCut)
{
    TIDListPtr empty(FromBytes({0, 0}));
    TIDListPtr three(ThreeItems());
    TIDListPtr withNone(ILCombine(nullptr, three.get()));
    TIDListPtr withEmpty(ILCombine(three.get(), empty.get()));
    EXPECT_TRUE(ILIsEqualBytes(withNone.get(), three.get()));
    EXPECT_TRUE(ILIsEqualBytes(withEmpty.get(), three.get()));

    // ILFindLastID points into the list it is given, so the tail is cloned to get a list with its
    // own owner. Freeing the inner pointer would corrupt the heap.
    TIDListPtr last(ILClone(ILFindLastID(three.get())));
    TIDListPtr first(ILCloneFirst(three.get()));
    EXPECT_EQ(ILGetCount(last.get()), 1u);
    EXPECT_EQ(shellitem::ReadFirstItem(last.get())->Name, QStringLiteral("System32"));
    EXPECT_EQ(shellitem::ReadFirstItem(first.get())->DriveLetter, QChar('C'));

    TIDListPtr joined(ILCombine(first.get(), ILGetNext(three.get())));
    EXPECT_TRUE(ILIsEqualBytes(joined.get(), three.get()));

    TIDListPtr cut(ILClone(three.get()));
    // Removal shortens the list in place: three items become two, one, then none. What is left is
    // the bare terminator, on which a further removal reports false, as the test above shows.
    ASSERT_TRUE(ILRemoveLastID(cut.get()));
    EXPECT_EQ(ILGetCount(cut.get()), 2u);
    ASSERT_TRUE(ILRemoveLastID(cut.get()));
    ASSERT_TRUE(ILRemoveLastID(cut.get()));
    EXPECT_TRUE(ILIsEmpty(cut.get()));
}

TEST_F(IDListTest, BytesFromOutsideAreCheckedBeforeCopying)
{
    struct TCase {
        const char *What;
        std::vector<std::uint8_t> Bytes;
        bool Valid;
    };
    // Each item starts with a little-endian 16-bit size that counts itself. In {4, 0, 0x1F, 0x50,
    // 0, 0} the size 4 covers two size bytes and two data bytes, and the zero size after them ends
    // the list. In {8, 0, 1, 2, 0, 0} the item claims 8 bytes where only 6 exist.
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
        TIDListPtr list(ILCreateFromBytes(std::vector<std::uint8_t>(c.Bytes)));
        EXPECT_EQ(bool(list), c.Valid) << c.What;
    }
}
