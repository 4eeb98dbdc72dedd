/*
 * Turns special folder numbers (CSIDL values) into Linux paths, item ID lists and Windows paths.
 * Real folders come from user-dirs.dirs, the XDG variables or fixed system paths, and are mapped
 * to a Windows path before IDListFromPath builds the list; virtual folders get a single root item
 * and never touch the disk. SHGetSpecialFolderLocation chooses between these routes, and
 * SpecialFolderPath sends its result back through SHGetPathFromIDListW. The one piece of shared
 * state is the cached text of user-dirs.dirs, guarded by a lock.
 */
#include "ShlObj.h"

#include <ctime>
#include <mutex>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "FolderShared.h"
#include "platform/kernel/FileRead.h"
#include "platform/kernel/FileStamp.h"
#include "platform/kernel/Paths.h"

using namespace shellns;

// The first line for the key that yields an absolute path wins; one with a relative value is
// passed over and the search goes on. With home /home/u, the line XDG_MUSIC_DIR="$HOME/Musik"
// loses its quotes, then has its first five characters replaced, and gives /home/u/Musik.
std::optional<QString> shellns::UserDirFromText(const QByteArray &text, const QByteArray &key, const QString &home)
{
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('#') || !line.startsWith(key + '='))
            continue;
        QString value = QString::fromUtf8(line.mid(key.size() + 1));
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith(QLatin1String("$HOME")))
            value = home + value.mid(5);
        if (QDir::isAbsolutePath(value))
            return QDir::cleanPath(value);
    }
    return std::nullopt;
}

namespace {

// A user-dirs.dirs is a few lines; more is no file the desktop wrote.
constexpr qint64 MaxUserDirsSize = 1024 * 1024;

QString Home()
{
    return QDir::cleanPath(qEnvironmentVariable("HOME", QDir::homePath()));
}

// A relative value counts as unset, since it would otherwise depend on the process's current
// directory.
QString XdgDir(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return Home() + '/' + fallbackBelowHome;
}

QString ConfigHome()
{
    return XdgDir("XDG_CONFIG_HOME", QStringLiteral(".config"));
}
QString DataHome()
{
    return XdgDir("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

// The text of user-dirs.dirs, read again only when the file changed (or is new, or
// gone): the desktop's folder is asked for on every item of the desktop.
QByteArray UserDirsText()
{
    struct TCache {
        std::mutex Lock;  // guards everything below; any thread
        bool Valid = false;
        QByteArray Path;
        kernel::TFileStamp Identity;
        QByteArray Text;
    };
    static auto *cache = new TCache;  // never destroyed: workers may ask while the process ends

    const QByteArray path = kernel::LinuxPathToBytes(ConfigHome() + QStringLiteral("/user-dirs.dirs"));
    // The stamp is taken before the file is read. If the file changes in between, the cache holds
    // new text under an old stamp, and the next call sees a different stamp and reads again; the
    // other order could keep old text under a new stamp.
    const kernel::TFileStamp identity = kernel::TFileStamp::OfPath(path.constData());
    const std::lock_guard<std::mutex> lock(cache->Lock);
    if (cache->Valid && cache->Path == path && cache->Identity == identity)
        return cache->Text;
    QByteArray text;
    // A missing, oversized or unreadable file counts as empty text, which sends UserDir to its
    // default folders.
    if (!identity.Exists || !kernel::ReadRegularFile(path, text, {MaxUserDirsSize, true}).Ok())
        text.clear();
    cache->Path = path;
    cache->Identity = identity;
    cache->Text = text;
    // The absence of the file may be cached at once, but an existing file only when its stamp
    // reports itself settled; until then each call reads the file anew.
    cache->Valid = !identity.Exists || identity.Settled();
    return text;
}

// A folder of user-dirs.dirs, else the folder xdg-user-dirs makes by default.
QString UserDir(const QByteArray &key, const QString &fallbackBelowHome)
{
    const QByteArray text = UserDirsText();
    if (!text.isEmpty()) {
        if (const std::optional<QString> folder = UserDirFromText(text, key, Home()))
            return *folder;
    }
    return Home() + '/' + fallbackBelowHome;
}

// Special folders that are virtual folders at the desktop's level.
const CLSID *VirtualFolderOf(int csidl)
{
    // A null result tells SHGetSpecialFolderLocation to go on and look for a folder on disk.
    switch (csidl) {
    case CSIDL_DRIVES:
        return &CLSID_MyComputer;
    case CSIDL_NETWORK:
        return &CLSID_NetworkPlaces;
    case CSIDL_BITBUCKET:
        return &CLSID_RecycleBin;
    case CSIDL_CONTROLS:
        return &CLSID_ControlPanel;
    case CSIDL_PRINTERS:
        return &CLSID_Printers;
    case CSIDL_INTERNET:
        return &CLSID_Internet;
    default:
        return nullptr;
    }
}

}  // namespace

std::optional<QString> shellns::SpecialFolderLinuxPath(int csidl)
{
    // Flag bits are stripped, so callers may pass them along with the folder number. Virtual
    // folders and unknown numbers both end in nullopt.
    switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_DESKTOPDIRECTORY:
        return UserDir("XDG_DESKTOP_DIR", QStringLiteral("Desktop"));
    case CSIDL_PERSONAL:
        return UserDir("XDG_DOCUMENTS_DIR", QStringLiteral("Documents"));
    case CSIDL_TEMPLATES:
        return UserDir("XDG_TEMPLATES_DIR", QStringLiteral("Templates"));
    case CSIDL_MYMUSIC:
        return UserDir("XDG_MUSIC_DIR", QStringLiteral("Music"));
    case CSIDL_MYPICTURES:
        return UserDir("XDG_PICTURES_DIR", QStringLiteral("Pictures"));
    case CSIDL_MYVIDEO:
        return UserDir("XDG_VIDEOS_DIR", QStringLiteral("Videos"));
    case CSIDL_PROFILE:
        return Home();
    case CSIDL_APPDATA:
        return ConfigHome();
    case CSIDL_LOCAL_APPDATA:
        return DataHome();
    case CSIDL_FONTS:
        return DataHome() + QStringLiteral("/fonts");
    // The desktop's menu entries stand for the start menu and its programs.
    case CSIDL_STARTMENU:
    case CSIDL_PROGRAMS:
        return DataHome() + QStringLiteral("/applications");
    case CSIDL_STARTUP:
        return ConfigHome() + QStringLiteral("/autostart");
    case CSIDL_PROGRAM_FILES:
        return QStringLiteral("/opt");
    case CSIDL_COMMON_STARTMENU:
    case CSIDL_COMMON_PROGRAMS:
        return QStringLiteral("/usr/share/applications");
    case CSIDL_COMMON_STARTUP:
        return QStringLiteral("/etc/xdg/autostart");
    default:
        return std::nullopt;
    }
}

QString shellns::UserFilesName()
{
    // A home of "/" has no last component, so the account's name is asked for next, and the
    // environment last.
    const QString name = QFileInfo(Home()).fileName();
    if (!name.isEmpty())
        return name;
    if (const passwd *user = getpwuid(getuid()); user && user->pw_name && *user->pw_name)
        return QString::fromLocal8Bit(user->pw_name);
    return qEnvironmentVariable("USER");
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, PIDLIST_ABSOLUTE *pidl)
{
    // The output is cleared before anything can fail, so after a failure the caller finds null and
    // no stale pointer.
    if (!pidl)
        return E_POINTER;
    *pidl = nullptr;
    const int folder = csidl & ~CSIDL_FLAG_MASK;
    // The desktop is the root of the namespace: its list has no items, just the two zero bytes
    // that end a list.
    if (folder == CSIDL_DESKTOP) {
        *pidl = ILCreateFromBytes(std::vector<std::uint8_t>{0, 0});
        return *pidl ? S_OK : E_OUTOFMEMORY;
    }
    if (const CLSID *clsid = VirtualFolderOf(folder)) {
        *pidl = shellitem::MakeChildList(RootItemFor(*clsid));
        return *pidl ? S_OK : E_OUTOFMEMORY;
    }
    const std::optional<QString> linux = SpecialFolderLinuxPath(folder);
    if (!linux)
        return E_INVALIDARG;  // a folder this system does not have
    // The flag is tested on csidl because folder has lost its flags. Without it a missing folder
    // is not made, and IDListFromPath, called with mustExist, reports it as not found.
    if ((csidl & CSIDL_FLAG_CREATE) && !QDir().mkpath(*linux))
        return E_ACCESSDENIED;
    // A folder no drive covers is outside the file-system namespace.
    const std::optional<QString> windows = kernel::LinuxToWindows(*linux);
    if (!windows)
        return HResultFromWin32(ERROR_PATH_NOT_FOUND);
    return IDListFromPath(*windows, true, pidl);
}

// Empty for virtual folders as well as on failure, because neither has a file-system path.
QString SpecialFolderPath(int csidl)
{
    TIDListPtr pidl;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, IDListOut(pidl))))
        return {};
    QString path;
    SHGetPathFromIDListW(pidl.get(), path);
    return path;
}

bool SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, QString &path)
{
    // A share is located as a Folder and so has a path here; a server alone, the desktop root and
    // virtual folders have none, and path is cleared for them.
    const TLocation loc = Locate(pidl);
    switch (loc.Kind) {
    case TLocation::Drive:
    case TLocation::Folder:
    case TLocation::File:
        path = loc.Path;
        return true;
    default:
        path.clear();
        return false;
    }
}

PIDLIST_ABSOLUTE SHSimpleIDListFromPath(const QString &path)
{
    // Nothing has to exist: parts not found on disk get made-up items. The result stays null when
    // the path cannot be parsed.
    PIDLIST_ABSOLUTE pidl = nullptr;
    IDListFromPath(path, false, &pidl);
    return pidl;
}
