#pragma once
// Running the outside readers (lnkinfo, exiftool) on what we wrote, and reading
// their "Key : value" lines.

#include <QMap>
#include <QString>
#include <QStringList>

// The tool's standard output; a tool that does not end within a minute or ends with
// another code than 0 fails the test.
QString RunTool(const QString &program, const QStringList &arguments);

// "Key : value" lines of a tool's output (only the lines that begin with linePrefix,
// which is cut off, when one is given); the first occurrence of a key wins.
QMap<QString, QString> KeyValues(const QString &output, const QString &linePrefix = {});
