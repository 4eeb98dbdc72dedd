/*
 * Reads and writes the settings of one INI file through profile calls, keeping only the file name
 * and no values between calls. Integers and booleans pass as text through ReadString and
 * WriteString. A refused value write, section removal or flush raises EIniFileException.
 */
#include "IniFiles.h"

#include <limits>

#include "platform/framework/Exceptions.h"
#include "platform/kernel/Profile.h"

TIniFile::TIniFile(const QString &fileName) : FFileName(fileName) {}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    return kernel::GetPrivateProfileStringW(&section, &ident, def, FFileName);
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int def) const
{
    const QString text = ReadString(section, ident, QString());
    bool ok = false;
    qlonglong value;
    // Hexadecimal text is accepted in either case: "0x1F" gives 31.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    // Parsing in 64 bits makes overflow visible: 3000000000 yields the default instead of a
    // wrapped number, and so does 0xFFFFFFFF.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return def;
    return int(value);
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool def) const
{
    // Any number except 0 is true; a word such as "true" is no number and gives the default.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    if (!kernel::WritePrivateProfileStringW(&section, &ident, &value, FFileName))
        ThrowWriteError();
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::ReadSection(const QString &section, QStringList &strings) const
{
    strings = kernel::GetPrivateProfileSectionKeys(section, FFileName);
}

void TIniFile::ReadSections(QStringList &strings) const
{
    strings = kernel::GetPrivateProfileSectionNames(FFileName);
}

void TIniFile::ReadSectionValues(const QString &section, QStringList &strings) const
{
    // Replaces the caller's list with "key=value" lines, reading the file again for each key.
    strings.clear();
    for (const QString &key : kernel::GetPrivateProfileSectionKeys(section, FFileName))
        strings.append(key + u'=' + ReadString(section, key, QString()));
}

bool TIniFile::SectionExists(const QString &section) const
{
    // Ignores case and outer blanks, so " Main " finds [main].
    return kernel::GetPrivateProfileSectionNames(FFileName).contains(section.trimmed(), Qt::CaseInsensitive);
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return kernel::GetPrivateProfileSectionKeys(section, FFileName).contains(ident.trimmed(), Qt::CaseInsensitive);
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    // A null value asks the profile call to remove the key rather than store an empty one.
    kernel::WritePrivateProfileStringW(&section, &ident, nullptr, FFileName);
}

void TIniFile::EraseSection(const QString &section)
{
    // A null key name removes the whole section with its keys.
    if (!kernel::WritePrivateProfileStringW(&section, nullptr, nullptr, FFileName))
        ThrowWriteError();
}

void TIniFile::UpdateFile()
{
    // With all three null the call changes no entry and flushes what is cached for the file.
    if (!kernel::WritePrivateProfileStringW(nullptr, nullptr, nullptr, FFileName))
        ThrowWriteError();
}

void TIniFile::ThrowWriteError() const
{
    throw EIniFileException(FormatMessage(QStringLiteral("In %s kann nicht geschrieben werden"), {FFileName}));
}
