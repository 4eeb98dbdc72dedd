#include "FileUtils.h"

#include "platform/shell/ShlObj.h"

QString GetSpecialFolderPath(int csidl)
{
    ComPtr<IMalloc> malloc;
    if (FAILED(SHGetMalloc(malloc.Put())))
        return {};
    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list)
        return {};
    QString path;
    if (!SHGetPathFromIDListW(list, path))
        path.clear();
    malloc->Free(list);
    return path;
}

QString StripExtension(const QString &name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (name[i] == '.')
            return name.left(i);
        if (name[i] == '\\')
            break;
    }
    return name;
}

QString ComposeFileName(const QString &path, const QString &name, const QString &ext)
{
    const QString bareExt = ext.startsWith('.') ? ext.mid(1) : ext;
    QString file = name;
    if (!name.contains('.') && !bareExt.isEmpty())
        file += '.' + bareExt;
    const bool absolute = name.contains(':') || name.startsWith('\\');
    if (absolute || path.isEmpty())
        return file;
    return path.endsWith('\\') ? path + file : path + '\\' + file;
}

QString AddPathDelimiter(const QString &path)
{
    if (path.isEmpty() || path.endsWith('\\'))
        return path;
    return path + '\\';
}

QString AddLongPathPrefix(const QString &path)
{
    if (path.startsWith(QLatin1String("\\\\?\\")))
        return path;
    if (path.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("\\\\?\\UNC\\") + path.mid(2);
    if (path.isEmpty() || (path.size() > 1 && path[1] == ':'))
        return QStringLiteral("\\\\?\\") + path;
    return path;
}

bool IsRegularEntry(const QString &name, const QString &chars)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return name.isEmpty() || !chars.contains(name[0]);
}
