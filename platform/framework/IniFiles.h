#pragma once
// TIniFile: named access to one settings file through the private-profile engine.
// Nothing is kept open or cached; every call reads or rewrites the file, so the
// object is cheap and several of them may name the same file.

#include <QString>
#include <QStringList>

class TIniFile {
public:
    // fileName: a Windows path; a relative name is relative to the current directory.
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    // The value (blanks around it removed), or def when file, section or key is missing.
    QString ReadString(const QString &section, const QString &ident, const QString &def) const;
    // Decimal with an optional sign, or hexadecimal after "0x"; def when missing, not
    // a number or out of range.
    int ReadInteger(const QString &section, const QString &ident, int def) const;
    // ReadInteger(def ? 1 : 0) != 0: "0" is false, any other number true, else def.
    bool ReadBool(const QString &section, const QString &ident, bool def) const;

    // The writes throw EIniFileException ("In <file> kann nicht geschrieben werden")
    // when the file cannot be written or a name cannot be one INI line.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);  // decimal
    void WriteBool(const QString &section, const QString &ident, bool value);    // "1" / "0"

    // Key names of a section (cleared first; empty when missing).
    void ReadSection(const QString &section, QStringList &strings) const;
    // Section names of the file (cleared first).
    void ReadSections(QStringList &strings) const;
    // "key=value" for each key of the section (cleared first).
    void ReadSectionValues(const QString &section, QStringList &strings) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;

    // Removes one key; a refused write is ignored, as for the framework's original.
    void DeleteKey(const QString &section, const QString &ident);
    // Removes a section with all its keys; throws EIniFileException when refused.
    void EraseSection(const QString &section);
    // Writes out cached changes (there are none: every write is on disk already).
    void UpdateFile();

private:
    [[noreturn]] void ThrowWriteError() const;

    QString FFileName;
};
