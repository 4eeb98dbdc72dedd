#pragma once
// The operating-system version in the extended Windows record: the platform stands in
// for Windows 10 (NT 10.0, build 19045), workstation product, no service pack, on any
// Linux kernel. Programs test these numbers against Windows versions, not Linux ones.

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

constexpr std::uint32_t PlatformMajorVersion = 10;
constexpr std::uint32_t PlatformMinorVersion = 0;
constexpr std::uint32_t PlatformBuildNumber = 19045;

// Fills info. Its size field must be 284; false (info unchanged, LastError
// ERROR_INVALID_DATA) for another size or a null pointer.
bool GetVersionExW(OSVERSIONINFOEXW *info);

}  // namespace kernel
