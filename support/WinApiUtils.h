#pragma once
// Version information of a file and the operating-system version. Nothing here
// raises; failures are reported by the result.

#include <array>
#include <cstdint>

#include <QString>

#include "platform/kernel/OsVersion.h"

// Version strings of a file, in the order of the first six VersionInfoKeys.
struct TVersionInfo {
    QString Company;       // "CompanyName"
    QString Description;   // "FileDescription"
    QString Version;       // "FileVersion"
    QString InternalName;  // "InternalName"
    QString Copyright;     // "LegalCopyright"
    QString Comments;      // "Comments"
};

// The version-string names looked up, in order; the first six fill TVersionInfo.
extern const std::array<const char16_t *, 12> VersionInfoKeys;

struct TOsVersion {
    std::uint8_t Platform = 0;  // 0 Win32s, 1 Windows 95 family, 2 NT family
    int Major = 0;
    int Minor = 0;
    int Build = 0;
    std::uint16_t SuiteMask = 0;
    std::uint8_t ProductType = 0;
    QString ServicePack;  // at most 127 characters
};

// Fills osInfo from the operating system's version query; for an unknown platform id
// only SuiteMask and ProductType are set.
void GetOsVersion(TOsVersion &osInfo);

// Reads the version strings of fileName into info. False when the operating system's
// major version is below 5 (info untouched), when the file has no version resource
// (info emptied) or the resource has no translation entry. True otherwise, even when
// no name was found.
bool ReadVersionInfo(const QString &fileName, TVersionInfo &info);

// The query GetOsVersion uses (nullptr restores kernel::GetVersionExW); for tests.
using TOsVersionQuery = bool (*)(kernel::OSVERSIONINFOEXW *info);
void SetOsVersionQuery(TOsVersionQuery query);
