#include "ShellModule.h"

#include <memory>
#include <stdexcept>

#include "IDListHelpers.h"
#include "ShellFolder.h"
#include "NamespaceHelpers.h"
#include "ShellContextMenu.h"
#include "platform/framework/Exceptions.h"
#include "platform/shell/ComRuntime.h"

namespace {

// Set and cleared on the GUI thread by the module object; workers only take the lock.
bool GStarted = false;
TShellFolder *GDesktopFolderObject = nullptr;

}  // namespace

TShellCtrlsModule::TShellCtrlsModule()
{
    if (GStarted)
        throw std::logic_error("shell-controls module started twice");
    GStarted = true;
    PIDLIST_ABSOLUTE desktop = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)) && desktop) {
        const TIDListPtr owned(desktop);
        // Made while DesktopFolderObject is still none, so it has no parent.
        GDesktopFolderObject = new TShellFolder(nullptr, desktop, DesktopIShellFolder().Get());
    } else {
        FreeIDList(desktop);
    }
    // Only a successful start is matched by an end, so a refused one is not undone.
    FOleStarted = SUCCEEDED(OleInitialize());
}

TShellCtrlsModule::~TShellCtrlsModule()
{
    delete std::exchange(GDesktopFolderObject, nullptr);
    if (FOleStarted)
        OleUninitialize();
    // Only left set when the module ends while a menu is tracked.
    ReleaseActiveContextMenu2();
    GStarted = false;
}

TShellFolder *DesktopFolderObject()
{
    return GDesktopFolderObject;
}

std::recursive_mutex &WatchOptionsLock()
{
    // Lives as long as the process: a worker that wakes while the module ends (the
    // program does not wait for workers) must still find it.
    static auto *lock = new std::recursive_mutex;
    return *lock;
}

TShellFolder *FolderFromAbsoluteID(PCIDLIST_ABSOLUTE ID)
{
    const ComPtr<IShellFolder> desktop = DesktopIShellFolder();
    ComPtr<IShellFolder> folder = BindChildFolder(desktop.Get(), ID, nullptr);
    if (!folder)
        folder = desktop;
    return new TShellFolder(DesktopFolderObject(), ID, folder.Get());
}

namespace {

// The folder object for a root setting, or the exception of ResolveRoot.
std::unique_ptr<TShellFolder> ResolveRootFolder(const TRoot &OldRoot, TRoot &NewRoot)
{
    PIDLIST_ABSOLUTE list = nullptr;
    HRESULT hr = S_FALSE;
    const int index = RootNameIndex(NewRoot);
    if (index >= 0) {
        hr = SHGetSpecialFolderLocation(nullptr, RootFolderCsidl(index), &list);
    } else if (!NewRoot.isEmpty()) {
        if (NewRoot.endsWith(':'))
            NewRoot += '\\';
        ULONG eaten = ULONG(NewRoot.size());
        ULONG attributes = 0;
        hr = DesktopIShellFolder()->ParseDisplayName(nullptr, nullptr, NewRoot, &eaten, &list, &attributes);
    }
    const TIDListPtr owned(list);
    if (hr != S_OK || !owned) {
        const QString message = FormatMessage(QStringLiteral("Fehler beim Festlegen des Pfades: \"%s\""), {NewRoot});
        NewRoot = OldRoot;
        throw Exception(message);
    }
    return std::unique_ptr<TShellFolder>(FolderFromAbsoluteID(owned.get()));
}

}  // namespace

TShellFolder *ResolveRoot(TShellFolder *RootFolder, const TRoot &OldRoot, TRoot &NewRoot)
{
    std::unique_ptr<TShellFolder> result = ResolveRootFolder(OldRoot, NewRoot);
    // The module owns the desktop's object; no control may free it.
    if (RootFolder != GDesktopFolderObject)
        delete RootFolder;
    return result.release();
}

void ResolveRoot(std::unique_ptr<TShellFolder> &RootFolder, const TRoot &OldRoot, TRoot &NewRoot)
{
    RootFolder = ResolveRootFolder(OldRoot, NewRoot);
}
