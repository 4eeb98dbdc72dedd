/*
 * Runs a program to its end and turns "Key : value" text into a map. The checks are non-fatal:
 * after a failure RunTool still returns whatever output it has.
 */
#include "tests/common/OutsideTools.h"

#include <QProcess>

#include <gtest/gtest.h>

QString RunTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QMap<QString, QString> KeyValues(const QString &output, const QString &linePrefix)
{
    QMap<QString, QString> values;
    for (QString line : output.split(u'\n')) {
        if (!linePrefix.isEmpty()) {
            if (!line.startsWith(linePrefix))
                continue;
            line = line.mid(linePrefix.size());
        }
        // The first colon splits, so "Path : C:\a" gives key "Path" and value "C:\a".
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        QString value = line.mid(colon + 1);
        // One space counts as separator; further ones stay in the value.
        if (value.startsWith(u' '))
            value.remove(0, 1);
        if (!values.contains(key))
            values.insert(key, value);
    }
    return values;
}
