#include "WarmUp.h"

#include <system_error>

#include <fontconfig/fontconfig.h>

TWarmUp::TWarmUp(std::function<void()> work)
{
    try {
        FThread = std::thread(std::move(work));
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
