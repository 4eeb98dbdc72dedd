#pragma once
// Helpers of the shell tests: the fixture that checks nothing of the allocator or of
// COM is left over, helpers for names, and Trash entries and mount tables as the
// system would have them.

#include <utility>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/shell/ShlObj.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/QStringPrinter.h"

// Every test starts and ends with the same number of allocator blocks and COM objects.
using ShellTest = LeakCheckedTest;

// The text of a STRRET, freeing what the shell allocated.
inline QString TakeStrRet(STRRET &strret)
{
    if (strret.uType != STRRET_WSTR || !strret.pOleStr)
        return QString();
    const QString text = QString::fromUtf16(strret.pOleStr);
    IMalloc *malloc = nullptr;
    SHGetMalloc(&malloc);
    malloc->Free(strret.pOleStr);
    strret.pOleStr = nullptr;
    return text;
}

inline QString DisplayName(IShellFolder *folder, PCUITEMID_CHILD pidl, SHGDNF flags)
{
    STRRET strret;
    if (FAILED(folder->GetDisplayNameOf(pidl, flags, &strret)))
        return QStringLiteral("<failed>");
    return TakeStrRet(strret);
}

inline QString PathOf(PCIDLIST_ABSOLUTE pidl)
{
    QString path;
    return SHGetPathFromIDListW(pidl, path) ? path : QStringLiteral("<no path>");
}

// An entry of a freedesktop Trash as file managers write it: files/<name> (a file
// holding "inhalt", or a folder) and, unless `path` is null, info/<name>.trashinfo
// with `path` (percent-encoded here) as its Path=.
inline void PutInTrash(const QString &trashFolder, const QString &name, const QString &path, const char *date,
                       bool folder = false)
{
    QDir().mkpath(trashFolder + "/files");
    QDir().mkpath(trashFolder + "/info");
    if (folder) {
        QDir().mkpath(trashFolder + "/files/" + name);
    } else {
        QFile file(trashFolder + "/files/" + name);
        if (file.open(QIODevice::WriteOnly))
            file.write("inhalt");
    }
    if (path.isNull())
        return;
    QFile info(trashFolder + "/info/" + name + ".trashinfo");
    if (info.open(QIODevice::WriteOnly))
        info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") + "\nDeletionDate=" + date + "\n");
}

// Makes the mount table (VELTRANE_MOUNTS, restored by the temporary home) hold the
// lines "<mount point> <type>", each with a made-up device.
inline void FakeMountTable(const QString &tableFile, const QStringList &mounts)
{
    QByteArray table = "proc /proc proc rw 0 0\n";
    for (const QString &mount : mounts) {
        table += "/dev/fake " + mount.section(' ', 0, 0).toUtf8() + ' ' + mount.section(' ', 1).toUtf8() + " rw 0 0\n";
    }
    QFile file(tableFile);
    if (file.open(QIODevice::WriteOnly))
        file.write(table);
    qputenv("VELTRANE_MOUNTS", QFile::encodeName(tableFile));
}
