#pragma once
// The shell's context menu of one item, shown at a point of a control, and the
// protocol through which the control that showed it may take a chosen command over
// (IShellCommandVerb); carrying out a named verb without a menu. GUI thread only.

#include <QString>

#include "platform/shell/ContextMenu.h"
#include "platform/shell/ShlObj.h"

class QWidget;
class TShellFolder;

// Offered by a control that wants to hear of the commands chosen in the shell menu it
// shows. Reference counting does not govern the control's lifetime: its form owns it.
class IShellCommandVerb : public IUnknown {
public:
    static constexpr IID Iid = MakeGuid(0x7D2A7245, 0x2376, 0x4D33, 0x80, 0x08, 0xA1, 0x30, 0x93, 0x5A, 0x2E, 0x8B);
    // Before the shell carries out Verb (empty when the menu names none); setting
    // Handled keeps the shell from carrying it out.
    virtual void ExecuteCommand(const QString &Verb, bool &Handled) = 0;
    // After the command, whoever carried it out.
    virtual void CommandCompleted(const QString &Verb, bool Succeeded) = 0;
};

// IShellCommandVerb for a component: answers IUnknown and IShellCommandVerb, counts
// no references.
class TShellCommandVerbComponent : public IShellCommandVerb {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

// The context menu being tracked by PopupItemContextMenu (borrowed); none at all other
// times. The tree and list views hand it the messages of the menu's sub-menus.
IContextMenu2 *ActiveContextMenu2();
// Releases ActiveContextMenu2 when it is still set; the module's shut-down calls it.
void ReleaseActiveContextMenu2();
// A view's window procedure for the four menu messages (WM_INITMENUPOPUP, WM_DRAWITEM,
// WM_MEASUREITEM, WM_MENUCHAR): handed to ActiveContextMenu2 while one is tracked and
// never passed on, so the result is always 0. False for any other message.
bool HandleShellMenuMessage(UINT message, WPARAM wParam, LPARAM lParam);

// Shows the shell context menu of Folder at client point (X, Y) of Owner and carries
// out the chosen command, first offered to Owner when it implements
// IShellCommandVerb. Nothing without a folder or when the shell gives no menu. The
// popup menu is destroyed on every way out; an exception from Owner's
// ExecuteCommand or CommandCompleted passes on after that.
void PopupItemContextMenu(QWidget *Owner, TShellFolder *Folder, int X, int Y);

// Carries out the named verb of Folder's context menu without showing it; the outcome
// is not reported. Nothing without a folder or when the shell gives no menu.
void InvokeItemVerb(TShellFolder *Folder, const char *Verb);

// Verb texts of commands the views take part in, compared with A to Z ignoring case.
bool IsVerb(const QString &Verb, const char *Name);
