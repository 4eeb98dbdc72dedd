#pragma once
// File-name string operations with Windows rules: the delimiter is the backslash,
// and a drive colon also ends the folder part; and names made fit for messages.
// Pure string work, no file access.

#include <QString>

// Up to and including the last backslash or ':'; empty when there is none.
QString ExtractFilePath(const QString &fileName);
// The text after the last backslash or ':'.
QString ExtractFileName(const QString &fileName);
// From the last '.' after the last backslash or ':' to the end, dot included; else empty.
QString ExtractFileExt(const QString &fileName);
// fileName with its extension (as ExtractFileExt finds it) replaced by ext.
QString ChangeFileExt(const QString &fileName, const QString &ext);
// The text with a backslash appended unless it already ends with one.
QString IncludeTrailingPathDelimiter(const QString &path);

// Whether two texts are equal with the letters A to Z compared without regard to case
// (other letters, such as Ä and ä, must match exactly).
bool SameAsciiText(const QString &a, const QString &b);

// A name or target as a message shows it: each control character (U+0000 to U+001F,
// U+007F to U+009F) as \xNN, so that a name cannot break a message into lines of its
// own or move a terminal's cursor. Everything else as it is.
QString EscapeControls(const QString &text);
