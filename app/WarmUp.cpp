#include "WarmUp.h"

#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>

TWarmUp::TWarmUp(std::function<void()> work)
{
    try {
        FThread = std::thread([work = std::move(work)] {
            // Beside the window's own start, never in its way when they share a core.
            const id_t self = id_t(::gettid());
            ::setpriority(PRIO_PROCESS, self, ::getpriority(PRIO_PROCESS, self) + 10);
            work();
        });
    } catch (const std::system_error &) {
        // No thread to be had.
    }
}

TWarmUp::~TWarmUp()
{
    if (FThread.joinable())
        FThread.join();
}

void ReadFontConfiguration()
{
    FcInit();
}
