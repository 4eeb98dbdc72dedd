#pragma once
// Direct writes to a settings file, one call per key, without an object kept open.
// They write through the same engine as TIniFile and give the same file format.
// None of them raises: a refused write returns false.

#include <QString>

// Sets section/key to value, creating file and section when missing and replacing an
// existing key in place. False when the write was refused.
bool WriteIniString(const QString &iniName, const QString &section, const QString &key, const QString &value);
// The value as decimal text ("-5").
bool WriteIniInteger(const QString &iniName, const QString &section, const QString &key, int value);
// "1" for true, "0" for false.
bool WriteIniBool(const QString &iniName, const QString &section, const QString &key, bool value);
// Removes the section with all its keys; a missing section changes nothing (true).
bool EraseIniSection(const QString &iniName, const QString &section);
// Writes out the system's cached copy of the file (every write is on disk already: true).
bool FlushIniFile(const QString &iniName);
