/*
 * Checks GUID conversion and the reference counting behind the smart pointer. IFoo and IBar are
 * both implemented by TFooBar, while IBaz exists only to be asked for in vain. The object test
 * queries one TFooBar through several pointers, drops the first and then expects the live-object
 * count to return to its starting value.
 */
#include "platform/com/Com.h"

#include <gtest/gtest.h>

namespace {

class IFoo : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
    virtual int Value() = 0;
};
class IBar : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x99999999, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
    virtual int Other() = 0;
};
class IBaz : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
};
class TFooBar : public TComObject<IFoo, IBar> {
public:
    int Value() override { return 7; }
    int Other() override { return 8; }
};

TEST(Guid, TextAndBytesRoundTrip)
{
    // Computer's class id, in the registry form and in the on-disk byte order.
    const auto g = GUID::FromString("{20d04fe0-3aea-1069-a2d8-08002b30309d}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToString(), "{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
    std::uint8_t bytes[16];
    g->ToBytes(bytes);
    // The first three fields are stored low byte first, so 20D04FE0 becomes E0 4F D0 20 and 3AEA
    // becomes EA 3A. The last eight bytes keep the order of the text.
    const std::uint8_t expected[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                       0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
    EXPECT_EQ(0, memcmp(bytes, expected, 16));
    EXPECT_EQ(GUID::FromBytes(expected), *g);
    for (const char *bad : {"", "{20D04FE0-3AEA-1069-A2D8-08002B30309}", "20D04FE0X3AEA-1069-A2D8-08002B30309D",
                            "{20D04FE0-3AEA-1069-A2D8-08002B30309G}"})
        EXPECT_FALSE(GUID::FromString(bad)) << bad;
}

TEST(ComPtr, QueryInterfaceCountsReferencesAndFreesObject)
{
    // Compared with its own starting value, not with zero, so objects alive elsewhere do not
    // matter.
    const long before = LiveComObjects();
    {
        auto foo = ComPtr<IFoo>::Attach(new TFooBar);
        EXPECT_EQ(LiveComObjects(), before + 1);
        ComPtr<IBar> bar = foo.As<IBar>();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->Other(), 8);
        ComPtr<IUnknown> unk = foo.As<IUnknown>();
        EXPECT_TRUE(unk);
        EXPECT_FALSE(foo.As<IBaz>());
        ComPtr<IFoo> copy = foo;
        // bar, unk and copy still hold references, so the object must survive this and answer the
        // call below.
        foo.Reset();
        EXPECT_EQ(copy->Value(), 7);
    }
    EXPECT_EQ(LiveComObjects(), before);
}

}  // namespace
