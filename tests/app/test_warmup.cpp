// Work begun early on a thread of its own: it runs, it is waited for, and it yields to
// the window's own start.

#include <algorithm>
#include <atomic>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/WarmUp.h"

TEST(WarmUp, RunsBelowTheStartsPriorityAndIsWaitedFor)
{
    std::atomic<bool> done = false;
    int niceness = 0;
    const int own = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    {
        const TWarmUp warmUp([&] {
            niceness = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
            done = true;
        });
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(niceness, std::min(own + 10, 19));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(::gettid())), own);  // the caller keeps its own
}
