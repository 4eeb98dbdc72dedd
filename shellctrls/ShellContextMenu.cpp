/*
 * Runs the shell's own context menu for one namespace item, either tracked on screen or used
 * unseen to carry out a named verb. Both ways get the menu from the item's parent folder. While a
 * popup is tracked, its IContextMenu2 sits in a global, so that window procedures can forward menu
 * messages to it. The chosen command becomes a zero-based offset and a verb text, which the
 * control may claim before the shell invokes it.
 */
#include "ShellContextMenu.h"

#include <array>
#include <cstring>

#include <QPoint>
#include <QScopeGuard>
#include <QWidget>

#include "platform/framework/Exceptions.h"
#include "platform/shell/ShellLink.h"
#include "ShellFolder.h"

namespace {

// Set only while PopupItemContextMenu tracks its menu; GUI thread only.
ComPtr<IContextMenu2> GActiveContextMenu2;

// The folder's context menu as its parent folder makes it, or none.
ComPtr<IContextMenu> ContextMenuOf(TShellFolder *Folder, HWND Owner)
{
    ComPtr<IShellFolder> parent;
    try {
        parent = Folder->ParentShellFolder();
    } catch (const Exception &) {
        return {};  // no desktop to ask: no menu, as for a folder that gives none
    }
    if (!parent)
        return {};
    // Points into the folder object's own list, so it holds only until that object is renamed or
    // destroyed.
    PCUITEMID_CHILD item = Folder->RelativeID();
    ComPtr<IContextMenu> menu;
    if (FAILED(parent->GetUIObjectOf(Owner, 1, &item, IID_IContextMenu, nullptr, menu.PutVoid())))
        return {};
    return menu;
}

// The ANSI verb of a command offset, empty when the menu names none.
QString VerbOf(IContextMenu *Menu, UINT Offset)
{
    std::array<char, 256> buffer{};
    if (FAILED(Menu->GetCommandString(Offset, GCS_VERBA, nullptr, buffer.data(), UINT(buffer.size()))))
        return QString();
    buffer.back() = '\0';  // a menu that fills the whole buffer still ends here
    return QString::fromLatin1(buffer.data(), qsizetype(std::strlen(buffer.data())));
}

// The control's IShellCommandVerb, or none when it offers none.
ComPtr<IShellCommandVerb> CommandVerbOf(QWidget *Owner)
{
    // QWidget is unrelated to IUnknown, so this is a run-time cross-cast; a control without
    // exactly one accessible IUnknown base yields null.
    auto *unknown = dynamic_cast<IUnknown *>(Owner);
    ComPtr<IShellCommandVerb> verb;
    if (unknown && SUCCEEDED(unknown->QueryInterface(IShellCommandVerb::Iid, verb.PutVoid())))
        return verb;
    return {};
}

}  // namespace

// Hands out the pointer without AddRef, since counting does nothing here: a ComPtr that later
// releases it cannot delete the control.
HRESULT TShellCommandVerbComponent::QueryInterface(REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IShellCommandVerb::Iid)
        return E_NOINTERFACE;
    *object = static_cast<IShellCommandVerb *>(this);
    return S_OK;
}

IContextMenu2 *ActiveContextMenu2()
{
    return GActiveContextMenu2.Get();
}

bool HandleShellMenuMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITMENUPOPUP:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_MENUCHAR:
        if (IContextMenu2 *menu = ActiveContextMenu2())
            menu->HandleMenuMsg(message, wParam, lParam);
        // True even with no menu tracked, so the view still answers the message itself.
        return true;
    default:
        return false;
    }
}

void ReleaseActiveContextMenu2()
{
    GActiveContextMenu2 = nullptr;
}

bool IsVerb(const QString &Verb, const char *Name)
{
    const QString name = QString::fromLatin1(Name);
    if (Verb.size() != name.size())
        return false;
    for (qsizetype i = 0; i < Verb.size(); ++i) {
        // Folds only ASCII letters, 'R' (82) to 'r' (114), so the result does not depend on the
        // user's locale.
        const auto fold = [](QChar c) { return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c; };
        if (fold(Verb.at(i)) != fold(name.at(i)))
            return false;
    }
    return true;
}

void PopupItemContextMenu(QWidget *Owner, TShellFolder *Folder, int X, int Y)
{
    if (!Folder || !Owner)
        return;
    HWND window = Owner;
    const ComPtr<IContextMenu> menu = ContextMenuOf(Folder, window);
    if (!menu)
        return;
    const QPoint screen = Owner->mapToGlobal(QPoint(X, Y));
    HMENU popup = CreatePopupMenu();
    const auto destroyPopup = qScopeGuard([popup] { DestroyMenu(popup); });

    // Identifiers start at 1 because TrackPopupMenu returns 0 when nothing is chosen.
    menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_EXPLORE | CMF_CANRENAME);
    UINT command = 0;
    {
        ComPtr<IContextMenu2> menu2;
        if (SUCCEEDED(menu->QueryInterface(IID_IContextMenu2, menu2.PutVoid())))
            GActiveContextMenu2 = menu2;
        // Runs on exceptions too, and before the command is carried out, so no message reaches a
        // menu that is no longer shown.
        const auto clearActive = qScopeGuard([] { GActiveContextMenu2 = nullptr; });
        command = UINT(
            TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x(), screen.y(), 0, window, nullptr));
    }
    if (command == 0)
        return;
    // Undoes the first identifier of 1: command 19 is the menu's offset 18.
    const UINT offset = command - 1;
    const QString verb = VerbOf(menu.Get(), offset);
    bool handled = false;
    HRESULT code = S_OK;
    const ComPtr<IShellCommandVerb> control = CommandVerbOf(Owner);
    if (control)
        control->ExecuteCommand(verb, handled);
    if (!handled) {
        CMINVOKECOMMANDINFO info{};  // every member zero
        info.cbSize = CMINVOKECOMMANDINFO_SIZE;
        info.hwnd = window;
        // The offset travels in the pointer's low word; at most 0x7FFE, it fits.
        info.lpVerb = MAKEINTRESOURCEA(offset);
        info.nShow = SW_SHOWNORMAL;
        code = menu->InvokeCommand(&info);
    }
    // A command the control handled leaves code at S_OK and counts as succeeded; S_FALSE from the
    // shell does not.
    if (control)
        control->CommandCompleted(verb, code == S_OK);
}

void InvokeItemVerb(TShellFolder *Folder, const char *Verb)
{
    if (!Folder)
        return;
    const ComPtr<IContextMenu> menu = ContextMenuOf(Folder, nullptr);
    if (!menu)
        return;
    CMINVOKECOMMANDINFO info{};  // every member zero
    info.cbSize = CMINVOKECOMMANDINFO_SIZE;
    // Lets the shell finish the command after InvokeCommand has returned.
    info.fMask = CMIC_MASK_ASYNCOK;
    info.lpVerb = Verb;
    info.nShow = SW_SHOWNORMAL;
    menu->InvokeCommand(&info);
}
