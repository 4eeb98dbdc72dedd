#pragma once
// The operating-system version in the extended Windows record, made from the Linux
// kernel release: "6.1.0-18-amd64" reports major 6, minor 1, build 0, NT platform,
// workstation product, no service pack.

#include <cstdint>

namespace kernel {

constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
constexpr std::uint8_t VER_NT_WORKSTATION = 1;

struct OSVERSIONINFOEXW {
    std::uint32_t dwOSVersionInfoSize = 0;
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint32_t dwPlatformId = 0;
    char16_t szCSDVersion[128] = {};
    std::uint16_t wServicePackMajor = 0;
    std::uint16_t wServicePackMinor = 0;
    std::uint16_t wSuiteMask = 0;
    std::uint8_t wProductType = 0;
    std::uint8_t wReserved = 0;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284, "the record's size field is checked against 284");

// Fills info from uname(). Its size field must be 284; false (info unchanged, LastError
// ERROR_INVALID_DATA) for another size, a null pointer or when uname fails.
bool GetVersionExW(OSVERSIONINFOEXW *info);

// The version fields of a kernel release string: leading "major.minor.patch" digits,
// missing parts 0. Fills major, minor and build of info; nothing else.
void ParseKernelRelease(const char *release, OSVERSIONINFOEXW &info);

} // namespace kernel
