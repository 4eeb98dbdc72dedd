/*
 * Builds a throwaway home tree and points the environment at it, then puts the old environment
 * back on destruction. Changes to variables go through SetEnv, which notes in FSaved what stood
 * there before the first change; the destructor replays those notes. The path getters all derive
 * from the folder FDir owns. The constructor makes the dosdevices folder before MapDrive puts its
 * links there.
 */
#include "TempHome.h"

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTempHome::TTempHome()
{
    if (!FDir.isValid())
        throw std::runtime_error("no temporary folder");
    QDir root(FDir.path());
    root.mkpath("home/user/.config");
    root.mkpath("home/user/.local/share");
    root.mkpath("home/user/Desktop");
    root.mkpath("home/user/Dokumente");
    root.mkpath("home/user/Vorlagen");
    root.mkpath("dosdevices");
    QFile dirs(Home() + "/.config/user-dirs.dirs");
    if (dirs.open(QIODevice::WriteOnly)) {
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                   "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
    }
    SetEnv("HOME", Home());
    SetEnv("XDG_CONFIG_HOME", Home() + "/.config");
    SetEnv("XDG_DATA_HOME", Home() + "/.local/share");
    SetEnv("XDG_CACHE_HOME", Home() + "/.cache");
    SetEnv("VELTRANE_DOSDEVICES", DosDevices());
    // A null QString makes SetEnv unset the variable, so settings of the surrounding session do
    // not reach the test.
    for (const char *name : {"WINEPREFIX", "VELTRANE_MOUNTS"})
        SetEnv(name, QString());
    MapDrive('C', Root());
    MapDrive('Z', "/");  // as Wine does: the whole file system, e.g. for the executable
}

TTempHome::~TTempHome()
{
    for (auto it = FSaved.begin(); it != FSaved.end(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

void TTempHome::SetEnv(const char *name, const QString &value)
{
    // The first call for a name records its value; a later one would record the test's own.
    // nullopt means the variable was unset.
    if (!FSaved.contains(name))
        FSaved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    // Null unsets, while an empty but non-null string sets an empty value.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

QString TTempHome::Root() const
{
    return FDir.path();
}
QString TTempHome::Home() const
{
    return Root() + "/home/user";
}
QString TTempHome::Documents() const
{
    return Home() + "/Dokumente";
}
QString TTempHome::Desktop() const
{
    return Home() + "/Desktop";
}
QString TTempHome::DosDevices() const
{
    return Root() + "/dosdevices";
}

void TTempHome::MapDrive(char letter, const QString &linuxFolder)
{
    QDir().mkpath(linuxFolder);
    const QString link = DosDevices() + '/' + QChar(letter).toLower() + ':';
    // QFile::link does not replace an existing link, so mapping a letter again needs the old one
    // removed first.
    QFile::remove(link);
    QFile::link(linuxFolder, link);
}

QString TTempHome::MakeFile(const QString &relative, const QByteArray &content)
{
    const QString path = Root() + '/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

QString TTempHome::MakeDir(const QString &relative)
{
    const QString path = Root() + '/' + relative;
    QDir().mkpath(path);
    return path;
}
