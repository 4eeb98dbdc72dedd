#pragma once
// The desktop's applications that open a file ("Öffnen mit"), from GIO's
// application registry for the file's content type, and starting one with files.
// Tests replace the starter and check what would have been started.

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

namespace shellns {

struct TAppChoice {
    QString Id;    // the application's desktop-file id ("org.gnome.gedit.desktop")
    QString Name;  // its display name
};

// The applications for the item (a Windows path), the default one first; none for an
// item that does not exist or whose type no application opens.
QList<TAppChoice> AppsForItem(const QString &windowsPath);

// Why no application can be listed for any item, for the menu to show in its place:
// the desktop's application registry cannot be loaded. Empty when it can.
QString AppRegistryError();

// Starts the application with the items; false when it cannot be found or started.
bool OpenItemsWith(const QString &appId, const QStringList &windowsPaths);

using TAppStarter = std::function<bool(const QString &appId, const QStringList &windowsPaths)>;
// Replaces the starter (tests); returns the previous one; an empty function restores GIO's.
TAppStarter SetAppStarter(TAppStarter starter);

}  // namespace shellns
