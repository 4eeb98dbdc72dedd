#pragma once
// A fixture that checks each test gives back what it took: blocks of the shell's
// allocator (identifier lists, strings) and COM objects.

#include <gtest/gtest.h>

#include "platform/com/Com.h"
#include "platform/shell/ShlObj.h"
#include "tests/common/TempHome.h"

// Derived fixtures call SetUp() before making anything that is counted, and
// TearDown() once they have freed it.
class LeakCheckedTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        FBlocks = LiveMallocBlocks();
        FObjects = LiveComObjects();
    }
    void TearDown() override
    {
        EXPECT_EQ(LiveMallocBlocks(), FBlocks) << "identifier lists or strings not freed";
        EXPECT_EQ(LiveComObjects(), FObjects) << "COM objects not released";
    }

private:
    long FBlocks = 0;
    long FObjects = 0;
};
