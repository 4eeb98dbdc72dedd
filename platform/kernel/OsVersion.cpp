/*
 * Fills the caller's version record from fixed constants, without asking the running system.
 */
#include "OsVersion.h"

#include "platform/com/Com.h"
#include "platform/kernel/Files.h"

namespace kernel {

bool GetVersionExW(OSVERSIONINFOEXW *info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    *info = OSVERSIONINFOEXW{};
    // The reset above cleared the size field too; it is set again so the same record passes the
    // check on a second call.
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    info->dwMajorVersion = PlatformMajorVersion;
    info->dwMinorVersion = PlatformMinorVersion;
    info->dwBuildNumber = PlatformBuildNumber;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->wProductType = VER_NT_WORKSTATION;
    return true;
}

}  // namespace kernel
