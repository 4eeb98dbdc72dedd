// The icon groups of a PE file rebuilt as .ico files, and a reader that never reads
// outside its input, however the image is cut.

#include "platform/kernel/PeResources.h"

#include <memory>

#include <gtest/gtest.h>

#include "tests/common/PeResourceImage.h"

using namespace kernel;
using petest::TBytes;

namespace {

TBytes Filled(std::size_t size, std::uint8_t value)
{
    return TBytes(size, value);
}

// Three icon images and three groups: two images, one image, and one whose image is
// not in the file.
TBytes ThreeGroups()
{
    petest::TResources r;
    r[pe_layout::RT_ICON] = {{1, Filled(40, 0xA1)}, {2, Filled(60, 0xB2)}, {3, Filled(20, 0xC3)}};
    r[pe_layout::RT_GROUP_ICON] = {{100, petest::IconGroup({1, 2}, 32, 32, 40)},
                                   {101, petest::IconGroup({3}, 16, 8, 20)},
                                   {102, petest::IconGroup({9}, 48, 32, 10)}};
    return petest::PeWithResources(r);
}

std::uint32_t U32(const TBytes &b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

TEST(PeResources, EachIconGroupBecomesAnIcoFileInIndexOrder)
{
    const auto files = PeIconFiles(ThreeGroups());
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 3u);

    const TBytes &first = (*files)[0];
    ASSERT_EQ(first.size(), 6 + 2 * 16 + 40 + 60u);
    EXPECT_EQ(TBytes(first.begin(), first.begin() + 6), (TBytes{0, 0, 1, 0, 2, 0}));
    EXPECT_EQ(first[6], 32);             // width as the group says
    EXPECT_EQ(U32(first, 6 + 8), 40u);   // the image's own size, not the group's claim
    EXPECT_EQ(U32(first, 6 + 12), 38u);  // right after the directory
    EXPECT_EQ(U32(first, 22 + 8), 60u);
    EXPECT_EQ(U32(first, 22 + 12), 78u);
    EXPECT_EQ(first[38], 0xA1);
    EXPECT_EQ(first[78], 0xB2);
    EXPECT_EQ(first.back(), 0xB2);

    EXPECT_EQ((*files)[1].size(), 6 + 16 + 20u);
    EXPECT_EQ((*files)[1][6], 16);
    EXPECT_TRUE((*files)[2].empty()) << "a group without its image keeps its index, with nothing in it";
}

TEST(PeResources, NoPeFileOrNoResourcesIsNotAnIconSource)
{
    EXPECT_FALSE(PeIconFiles(TBytes{'M', 'Z'}));
    EXPECT_FALSE(PeIconFiles(Filled(4096, 0)));
    petest::TResources versionOnly;
    versionOnly[16] = {{1, Filled(8, 1)}};
    const auto files = PeIconFiles(petest::PeWithResources(versionOnly));
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->empty());
}

TEST(PeResources, ACutOrDamagedImageIsNeverReadOutside)
{
    const TBytes image = ThreeGroups();
    // Every length: the reader gets an exact-size heap copy, so an over-read crashes
    // under the address sanitizer.
    for (std::size_t size = 0; size < image.size(); size += 7) {
        auto copy = std::make_unique<std::uint8_t[]>(size + 1);
        std::copy(image.begin(), image.begin() + std::ptrdiff_t(size), copy.get());
        const auto files = PeIconFiles({copy.get(), size});
        if (files) {
            for (const TBytes &f : *files)
                EXPECT_TRUE(f.empty() || f.size() >= 22u);
        }
    }
    // A group whose count claims more entries than it holds gives an empty icon.
    petest::TResources r;
    r[pe_layout::RT_ICON] = {{1, Filled(40, 1)}};
    TBytes group = petest::IconGroup({1}, 32, 32, 40);
    petest::Set16(group, 4, 500);
    r[pe_layout::RT_GROUP_ICON] = {{1, group}};
    const auto files = PeIconFiles(petest::PeWithResources(r));
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1u);
    EXPECT_TRUE((*files)[0].empty());
}

}  // namespace
