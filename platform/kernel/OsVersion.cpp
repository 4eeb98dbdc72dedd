#include "OsVersion.h"

#include <algorithm>

#include <sys/utsname.h>

#include "platform/com/Com.h"
#include "platform/kernel/Files.h"

namespace kernel {

void ParseKernelRelease(const char *release, OSVERSIONINFOEXW &info)
{
    std::uint32_t parts[3] = {0, 0, 0};
    const char *p = release;
    for (int i = 0; i < 3 && p && *p >= '0' && *p <= '9'; ++i) {
        std::uint64_t n = 0;
        while (*p >= '0' && *p <= '9') {
            n = std::min<std::uint64_t>(n * 10 + std::uint64_t(*p - '0'), 0xFFFFFFFFu);
            ++p;
        }
        parts[i] = std::uint32_t(n);
        if (*p != '.')
            break;
        ++p;
    }
    info.dwMajorVersion = parts[0];
    info.dwMinorVersion = parts[1];
    info.dwBuildNumber = parts[2];
}

bool GetVersionExW(OSVERSIONINFOEXW *info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    struct utsname name {};
    if (::uname(&name) != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    *info = OSVERSIONINFOEXW{};
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    ParseKernelRelease(name.release, *info);
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->wProductType = VER_NT_WORKSTATION;
    return true;
}

} // namespace kernel
