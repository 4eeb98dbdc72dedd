/*
 * Reads the Windows version and the version strings stored in a file. GetOsVersion calls the query
 * function held in OsVersionQuery and translates the record it fills according to the platform id.
 * ReadVersionInfo runs GetOsVersion first and gives up below major version 5; otherwise it loads
 * the file's version block, takes the first translation listed there and looks up the strings
 * under it.
 */
#include "WinApiUtils.h"

#include <atomic>
#include <vector>

#include "platform/kernel/Version.h"

const std::array<const char16_t *, 12> VersionInfoKeys = {
    u"CompanyName",     u"FileDescription",  u"FileVersion", u"InternalName",   u"LegalCopyright", u"Comments",
    u"LegalTradeMarks", u"OriginalFileName", u"ProductName", u"ProductVersion", u"PrivateBuild",   u"SpecialBuild",
};

namespace {

std::atomic<TOsVersionQuery> OsVersionQuery{&kernel::GetVersionExW};

constexpr qsizetype MaxServicePack = 127;

QString ServicePackText(const kernel::OSVERSIONINFOEXW &v)
{
    // The scan stops at the array's end, so text without a terminator is not read past it; the
    // result is then cut to 127 characters.
    qsizetype n = 0;
    while (n < qsizetype(std::size(v.szCSDVersion)) && v.szCSDVersion[n])
        ++n;
    return QString::fromUtf16(v.szCSDVersion, std::min(n, MaxServicePack));
}

QString Hex4(unsigned value)
{
    return QString::number(value & 0xFFFF, 16).toUpper().rightJustified(4, u'0');
}

}  // namespace

void SetOsVersionQuery(TOsVersionQuery query)
{
    // Null restores the system query, so the pointer is never null and GetOsVersion can call it
    // unchecked.
    OsVersionQuery = query ? query : &kernel::GetVersionExW;
}

void GetOsVersion(TOsVersion &osInfo)
{
    kernel::OSVERSIONINFOEXW v;
    // The size must be set before the call: GetVersionExW tells from it which record layout to
    // fill.
    v.dwOSVersionInfoSize = sizeof v;  // 284
    OsVersionQuery.load()(&v);         // a failed query leaves the record zero
    switch (v.dwPlatformId) {
    case kernel::VER_PLATFORM_WIN32_NT:
        osInfo.Platform = 2;
        osInfo.Major = int(v.dwMajorVersion);
        osInfo.Minor = int(v.dwMinorVersion);
        osInfo.Build = int(v.dwBuildNumber);
        osInfo.ServicePack = ServicePackText(v);
        break;
    case kernel::VER_PLATFORM_WIN32_WINDOWS: {
        const std::uint32_t high = v.dwBuildNumber >> 16;
        osInfo.Platform = 1;
        osInfo.Major = int(high % 100);
        osInfo.Minor = int(high / 100);
        osInfo.Build = int(v.dwBuildNumber & 0xFFFF);
        osInfo.ServicePack = ServicePackText(v);
        break;
    }
    case kernel::VER_PLATFORM_WIN32s: {
        const std::uint32_t low = v.dwBuildNumber & 0xFFFF;
        osInfo.Platform = 0;
        osInfo.Major = int(low / 100);
        osInfo.Minor = int(low % 100);
        osInfo.Build = int(v.dwBuildNumber >> 16);
        osInfo.ServicePack.clear();
        break;
    }
    // For an unknown platform the caller's Platform, version numbers and ServicePack stay as they
    // were; the two fields below are set in every case.
    default:
        break;
    }
    osInfo.ProductType = v.wProductType;
    osInfo.SuiteMask = v.wSuiteMask;
}

bool ReadVersionInfo(const QString &fileName, TVersionInfo &info)
{
    TOsVersion os;
    GetOsVersion(os);
    if (os.Major < 5)
        return false;
    // Cleared only after the system check: a refusal there leaves info untouched, while later
    // failures leave it in its default state.
    info = TVersionInfo();

    const std::uint32_t size = kernel::GetFileVersionInfoSizeW(fileName);
    if (size == 0)
        return false;
    std::vector<std::uint8_t> buffer(size);
    if (!kernel::GetFileVersionInfoW(fileName, size, buffer.data()))
        return false;
    const std::span<const std::uint8_t> block(buffer.data(), buffer.size());

    const void *value = nullptr;
    std::uint32_t len = 0;
    if (!kernel::VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), &value, &len) || len < 4)
        return false;
    const auto *t = static_cast<const std::uint8_t *>(value);
    // Language and code page are little-endian 16-bit words: bytes 07 04 B0 04 give "040704B0".
    // The zero padding in Hex4 matters, as the table name has eight digits.
    const QString key = Hex4(t[0] | t[1] << 8) + Hex4(t[2] | t[3] << 8);

    // The order must match the first six entries of VersionInfoKeys, since the loop pairs them by
    // index. The later keys are queried but not stored, and a missing string leaves its field
    // empty without failing the call.
    QString *fields[] = {&info.Company,      &info.Description, &info.Version,
                         &info.InternalName, &info.Copyright,   &info.Comments};
    for (std::size_t i = 0; i < VersionInfoKeys.size(); ++i) {
        const auto text = kernel::QueryVersionString(block, "\\StringFileInfo\\" + key + u'\\'
                                                                + QString::fromUtf16(VersionInfoKeys[i]));
        if (text && i < std::size(fields))
            *fields[i] = *text;
    }
    return true;
}
