/*
 * Each function ends in one WritePrivateProfileStringW call, where null pointers for section, key
 * or value turn a write into an erase or a flush.
 */
#include "IniFileUtils.h"

#include "platform/kernel/Profile.h"

bool WriteIniString(const QString &iniName, const QString &section, const QString &key, const QString &value)
{
    return kernel::WritePrivateProfileStringW(&section, &key, &value, iniName);
}

bool WriteIniInteger(const QString &iniName, const QString &section, const QString &key, int value)
{
    return WriteIniString(iniName, section, key, QString::number(value));
}

bool WriteIniBool(const QString &iniName, const QString &section, const QString &key, bool value)
{
    return WriteIniString(iniName, section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool EraseIniSection(const QString &iniName, const QString &section)
{
    // The null key is what drops the whole section; an empty key string would still be passed as a
    // key.
    return kernel::WritePrivateProfileStringW(&section, nullptr, nullptr, iniName);
}

bool FlushIniFile(const QString &iniName)
{
    return kernel::WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniName);
}
