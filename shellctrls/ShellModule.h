#pragma once
// Start-up and shut-down of the shell-controls module, its module-wide state, and
// the two operations that make root folder objects.
//
// The program makes one TShellCtrlsModule before any shell control exists and keeps
// it until the last one is gone (app's main holds it for the whole run; tests make
// one per test). Only one may live at a time.

#include <memory>
#include <mutex>

#include "platform/shell/ShlObj.h"
#include "ShellTypes.h"

class TShellFolder;

class TShellCtrlsModule {
public:
    // Makes DesktopFolderObject (stays none when the shell gives no desktop list)
    // and initialises OLE for the calling (GUI) thread. Throws
    // std::logic_error when a module object already lives.
    TShellCtrlsModule();
    // Frees DesktopFolderObject and ends OLE, in that order.
    ~TShellCtrlsModule();
    TShellCtrlsModule(const TShellCtrlsModule &) = delete;
    TShellCtrlsModule &operator=(const TShellCtrlsModule &) = delete;

private:
    bool FOleStarted = false;
};

// The desktop's folder object, owned by the module; none outside its lifetime.
TShellFolder *DesktopFolderObject();

// The lock that guards the options and watch handle of every change worker. It
// outlives the module, since workers are never waited for.
std::recursive_mutex &WatchOptionsLock();

// A new folder object for an absolute list, a child of DesktopFolderObject with level
// 0; its folder interface is the item's own, else the desktop's. The caller keeps ID
// and frees the result. Raises EOleError without a desktop folder.
TShellFolder *FolderFromAbsoluteID(PCIDLIST_ABSOLUTE ID);

// The folder object for a root setting (a root name or a path; a drive "C:" becomes
// "C:\" in NewRoot itself). On success frees RootFolder (unless it is the module's
// desktop object) and returns the new object, which the caller frees. On failure
// raises Exception "Fehler beim Festlegen des Pfades: "%s"" with the rejected setting,
// after putting NewRoot back to OldRoot; RootFolder is left alone.
TShellFolder *ResolveRoot(TShellFolder *RootFolder, const TRoot &OldRoot, TRoot &NewRoot);
// The same for a control that owns its root folder object: RootFolder holds the new
// object on success (the previous one is freed after it is made) and is left alone
// on failure.
void ResolveRoot(std::unique_ptr<TShellFolder> &RootFolder, const TRoot &OldRoot, TRoot &NewRoot);
