/*
 * Builds the context menu for one or more items of a shell folder and carries out the chosen
 * command. CreateItemContextMenu checks the child lists and turns them into records that a
 * reference-counted TItemContextMenu keeps for its whole life. Layout decides which commands
 * apply: QueryContextMenu builds the menu from it, and an id or verb coming back is checked
 * against it again before a command runs. The applications of the sub-menu are read when it first
 * opens or when one of them is invoked. HandleMenuMsg does nothing until QueryContextMenu has made
 * that sub-menu and stored the first id.
 */
#include "ContextMenuImpl.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QWidget>

#include "Clipboard.h"
#include "FileOperations.h"
#include "FolderShared.h"
#include "IShellFolderImpl.h"
#include "OpenWith.h"
#include "ShellExecute.h"
#include "ShellItems.h"
#include "ShellLink.h"
#include "platform/kernel/Paths.h"

namespace shellns {

namespace {

// Command offsets (from the first id QueryContextMenu gets); the applications of
// "Öffnen mit" follow from OpenWithFirst.
enum TCommand : UINT {
    // The values index GCommands and are also the offsets callers pass back, so a new command
    // needs its table row at the same position.
    cmdOpen,
    cmdOpenWith,  // the sub-menu: no command of its own
    cmdCut,
    cmdCopy,
    cmdPaste,
    cmdLink,
    cmdDelete,
    cmdRename,
    cmdProperties,
    cmdUndelete,
    cmdEmpty,
    cmdCount,
};
// Must not fall below cmdCount, or a fixed command and an application would share an offset. With
// cmdCount at 11, offsets 11 to 15 are still free for new commands.
constexpr UINT OpenWithFirst = 16;
// Offsets 16 to 47 are reserved however many applications there are, because the list is not read
// yet when the ids are given out.
constexpr UINT OpenWithMax = 32;

struct TCommandText {
    const char *Verb;  // none for the sub-menu
    const char *Caption;
};
// Indexed by TCommand, so the rows must keep the order of the enumeration.
const TCommandText GCommands[cmdCount] = {
    {"open", "Ö&ffnen"},
    {nullptr, "Öffnen &mit"},
    {"cut", "&Ausschneiden"},
    {"copy", "&Kopieren"},
    {"paste", "E&infügen"},
    {"link", "&Verknüpfung erstellen"},
    {"delete", "&Löschen"},
    {"rename", "&Umbenennen"},
    {"properties", "&Eigenschaften"},
    {"undelete", "&Wiederherstellen"},
    {"empty", "Papierkorb &leeren"},
};
// Stands among the commands in a layout; as the largest UINT it cannot collide with an offset.
constexpr UINT Separator = ~0u;

// Returns a reference to the one process-wide handler, so that SetShellPropertiesHandler can
// exchange it in place. It is empty until someone sets it.
TShellPropertiesHandler &PropertiesHandler()
{
    static TShellPropertiesHandler handler;
    return handler;
}

// Entries of the Recycle Bin have TrashName filled and Where left at its default; for other items
// it is the reverse. Absolute is set for both.
struct TMenuItemOf {
    TLocation Where;      // of the item itself
    QString TrashName;    // entries of the Recycle Bin
    TIDListPtr Absolute;  // the item's absolute list
};

QWidget *DialogParent()
{
    return QApplication::activeWindow();
}

// Without UI the answer counts as yes, so the command goes ahead unasked. Otherwise anything but
// the Yes button, closing the box included, means no.
bool Ask(bool noUi, const QString &title, const QString &question)
{
    if (noUi)
        return true;
    return QMessageBox::question(DialogParent(), title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

// Shows the message of a failed result and hands its code through, so callers can return the call
// directly.
HRESULT Report(bool noUi, const QString &title, const TFileResult &result)
{
    if (!result.Ok() && !noUi)
        QMessageBox::warning(DialogParent(), title, result.Message);
    return result.Code;
}

// Items and folder are fixed at construction; only the state of the last QueryContextMenu and the
// application list change later. The destructor is protected, so the object ends through Release.
class TItemContextMenu final : public TComObject<IContextMenu2> {
public:
    // Takes its own copy of the folder's list, so the menu does not depend on the caller's. The
    // items must not be empty, because Layout, Paste and Properties read the first one unchecked.
    TItemContextMenu(PCIDLIST_ABSOLUTE folder, std::vector<TMenuItemOf> items)
        : FFolder(ILClone(folder)), FItems(std::move(items))
    {
        FFolderWhere = Locate(FFolder.get());
    }

    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        // The class derives from IContextMenu2, so the base interface is answered here and other
        // ids go to TComObject.
        if (riid == IID_IContextMenu && object) {
            *object = static_cast<IContextMenu *>(this);
            AddRef();
            return S_OK;
        }
        return TComObject::QueryInterface(riid, object);
    }

    // The commands that apply, in menu order with separators; the first is the default
    // unless the Recycle Bin's entries make "properties" it.
    std::vector<UINT> Layout(bool canRename) const
    {
        const bool single = FItems.size() == 1;
        const TLocation &first = FItems.front().Where;
        // Comes before the tests on Kind, because entries of the bin carry no location to test.
        if (InRecycleBin())
            return {cmdUndelete, Separator, cmdDelete, Separator, cmdProperties};
        if (first.Kind == TLocation::Virtual) {
            if (first.Root == CLSID_RecycleBin)
                return {cmdOpen, Separator, cmdEmpty, Separator, cmdProperties};
            if (first.Root == CLSID_MyComputer || first.Root == CLSID_NetworkPlaces)
                return {cmdOpen, Separator, cmdProperties};
            return {cmdOpen};
        }
        if (first.Kind == TLocation::Server)
            return {cmdOpen};
        // Several drives can be opened together, but pasting and properties need exactly one.
        if (first.Kind == TLocation::Drive)
            return single ? std::vector<UINT>{cmdOpen, Separator, cmdPaste, Separator, cmdProperties}
                          : std::vector<UINT>{cmdOpen};
        // Files and folders, possibly mixed. A single file that may be renamed gets open, open
        // with, cut, copy, link, delete, rename and properties, with separators before cut, link
        // and properties.
        std::vector<UINT> layout{cmdOpen};
        if (single && first.Kind == TLocation::File)
            layout.push_back(cmdOpenWith);
        layout.insert(layout.end(), {Separator, cmdCut, cmdCopy});
        if (single && first.Kind == TLocation::Folder)
            layout.push_back(cmdPaste);
        layout.insert(layout.end(), {Separator, cmdLink, cmdDelete});
        if (single && canRename)
            layout.push_back(cmdRename);
        layout.insert(layout.end(), {Separator, cmdProperties});
        return layout;
    }

    HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override
    {
        if (!menu)
            return E_INVALIDARG;
        // Starts afresh on each call: the ids and the sub-menu of an earlier query no longer
        // apply, and the application list is read again.
        FFirst = first;
        FOpenWithMenu = nullptr;
        FApps.clear();
        FAppsFilled = false;
        std::vector<UINT> layout = Layout(flags & CMF_CANRENAME);
        const UINT defaultCommand = InRecycleBin() ? UINT(cmdProperties) : layout.front();
        // The caller wants just the default command, as for a double-click.
        if (flags & CMF_DEFAULTONLY)
            layout = {defaultCommand};
        // Commands whose ids do not fit go; then no separator leads, ends or doubles.
        std::vector<UINT> shown;
        for (UINT command : layout) {
            if (command == Separator) {
                // Dropping a separator at the front or after another one here, and those at the
                // end below, covers commands left out for lack of ids as well.
                if (!shown.empty() && shown.back() != Separator)
                    shown.push_back(command);
                continue;
            }
            // The sub-menu needs its whole reserved range. With first 1 and last 40 the highest
            // offset is 39, below the 47 required, so it is dropped while the fixed commands stay.
            const UINT lastOffset = command == cmdOpenWith ? OpenWithFirst + OpenWithMax - 1 : command;
            // The subtraction is unsigned, so last >= first has to be tested before it.
            if (last >= first && lastOffset <= last - first)
                shown.push_back(command);
        }
        while (!shown.empty() && shown.back() == Separator)
            shown.pop_back();
        // One more than the highest offset in use, not the number of entries: a menu ending in
        // cmdProperties gives 9, one with the sub-menu gives 48.
        UINT used = 0;
        for (UINT command : shown) {
            MENUITEMINFOW info;
            if (command == Separator) {
                info.fMask = MIIM_FTYPE;
                info.fType = MFT_SEPARATOR;
            } else {
                info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
                info.wID = first + command;
                info.dwTypeData = QString::fromUtf8(GCommands[command].Caption);
                // The state is taken when the menu is built; InvokeCommand asks Enabled again.
                if (!Enabled(command))
                    info.fState = MFS_GRAYED;
                if (command == defaultCommand)
                    info.fState |= MFS_DEFAULT;
                used = std::max(used, command + 1);
                if (command == cmdOpenWith) {
                    // Inserted empty. HandleMenuMsg recognises it by this handle and fills it when
                    // it is about to open.
                    FOpenWithMenu = CreatePopupMenu();
                    info.fMask |= MIIM_SUBMENU;
                    info.hSubMenu = FOpenWithMenu;
                    used = std::max(used, OpenWithFirst + OpenWithMax);
                }
            }
            if (!InsertMenuItemW(menu, index++, TRUE, &info)) {
                // A sub-menu that was not inserted has no owning menu to destroy it, so it is
                // released here and its handle forgotten.
                if (info.hSubMenu) {
                    DestroyMenu(info.hSubMenu);
                    FOpenWithMenu = nullptr;
                }
                return E_FAIL;
            }
        }
        // The caller adds this count to its first id to find ids for further entries, so it has to
        // cover the reserved range too.
        return MakeCountResult(used);
    }

    HRESULT HandleMenuMsg(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message != WM_INITMENUPOPUP)
            return S_OK;
        // FAppsFilled keeps a second opening from inserting the applications again.
        if (!FOpenWithMenu || reinterpret_cast<HMENU>(wParam) != FOpenWithMenu || FAppsFilled)
            return S_OK;
        FillOpenWith(FOpenWithMenu);
        return S_OK;
    }

    HRESULT GetCommandString(UINT_PTR offset, UINT type, UINT *, char *buffer, UINT cchMax) override
    {
        const std::optional<UINT> command = CommandOfOffset(UINT(offset));
        // Validation reports an unknown offset with S_FALSE rather than an error.
        if (type == GCS_VALIDATEA)
            return command ? S_OK : S_FALSE;
        // Offsets of applications pass CommandOfOffset but have no row in GCommands, so the bound
        // must be tested before the table is read.
        if (!command || *command >= cmdCount || !GCommands[*command].Verb)
            return E_INVALIDARG;
        if (!buffer || cchMax == 0)
            return E_INVALIDARG;
        const char *verb = GCommands[*command].Verb;
        // cchMax includes the terminator, so a longer verb is cut: "properties" with cchMax 5
        // becomes "prop". For the wide form it counts 16-bit units.
        const std::size_t length = std::min<std::size_t>(std::strlen(verb), cchMax - 1);
        if (type == GCS_VERBA) {
            std::memcpy(buffer, verb, length);
            buffer[length] = '\0';
            return S_OK;
        }
        if (type == GCS_VERBW) {
            auto *wide = reinterpret_cast<char16_t *>(buffer);
            // The verbs are plain ASCII, so widening char by char gives correct UTF-16.
            for (std::size_t i = 0; i < length; ++i)
                wide[i] = char16_t(verb[i]);
            wide[length] = u'\0';
            return S_OK;
        }
        return E_INVALIDARG;
    }

    HRESULT InvokeCommand(const CMINVOKECOMMANDINFO *info) override
    {
        if (!info || info->cbSize < CMINVOKECOMMANDINFO_SIZE || !info->lpVerb)
            return E_INVALIDARG;
        std::optional<UINT> command;
        // A pointer value that fits in 16 bits is a command offset; anything larger points to a
        // verb string.
        if (IS_INTRESOURCE(info->lpVerb)) {
            command = CommandOfOffset(UINT(reinterpret_cast<std::uintptr_t>(info->lpVerb)));
        } else {
            for (UINT c = 0; c < cmdCount; ++c) {
                // Verbs compare without regard to case and must belong to the layout, so
                // "undelete" outside the Recycle Bin is refused as unknown.
                if (GCommands[c].Verb && qstricmp(GCommands[c].Verb, info->lpVerb) == 0 && Offered(c))
                    command = c;
            }
        }
        if (!command)
            return E_INVALIDARG;
        const bool noUi = info->fMask & CMIC_MASK_FLAG_NO_UI;
        if (*command >= OpenWithFirst)
            return OpenWith(*command - OpenWithFirst);
        // Checked anew, since the clipboard or the bin may have changed while the menu was open.
        if (!Enabled(*command))
            return E_FAIL;
        switch (*command) {
        case cmdOpen:
            return Open(info);
        case cmdCut:
        case cmdCopy:
            SetClipboardFiles(Paths(), *command == cmdCut);
            return S_OK;
        case cmdPaste:
            return Paste(noUi);
        case cmdLink:
            return Link(noUi);
        case cmdDelete:
            // The same command moves items to the Recycle Bin elsewhere and destroys them inside
            // it.
            return InRecycleBin() ? DeleteForGood(noUi) : Trash(noUi);
        case cmdUndelete:
            return Undelete(noUi);
        case cmdEmpty:
            return EmptyBin(noUi);
        case cmdProperties:
            return Properties(info->hwnd);
        default:  // "rename" belongs to the control that shows the name
            return E_NOTIMPL;
        }
    }

protected:
    ~TItemContextMenu() override = default;

private:
    // True when the items lie in the Recycle Bin. The bin's own icon on the desktop is an item of
    // another folder, and Layout handles it by its Root.
    bool InRecycleBin() const
    {
        return FFolderWhere.Kind == TLocation::Virtual && FFolderWhere.Root == CLSID_RecycleBin;
    }

    // Assumes renaming is allowed, so "rename" on a single file or folder is recognised and
    // reaches its E_NOTIMPL instead of counting as an unknown command.
    bool Offered(UINT command) const
    {
        const std::vector<UINT> layout = Layout(true);
        return std::find(layout.begin(), layout.end(), command) != layout.end();
    }

    bool Enabled(UINT command) const
    {
        if (command == cmdPaste)
            return !ClipboardFiles().Paths.isEmpty();
        if (command == cmdEmpty)
            return !TrashIsEmpty();
        return true;
    }

    // Turns a caller's offset into a command, or nothing if this menu does not offer it. Offsets
    // 16 to 47 come back unchanged; whether an application stands behind one is left to OpenWith.
    std::optional<UINT> CommandOfOffset(UINT offset) const
    {
        if (offset >= OpenWithFirst && offset < OpenWithFirst + OpenWithMax) {
            if (!Offered(cmdOpenWith))
                return std::nullopt;
            return offset;
        }
        if (offset < cmdCount && offset != cmdOpenWith && Offered(offset))
            return offset;
        return std::nullopt;
    }

    void FillOpenWith(HMENU menu)
    {
        // Set before reading, so an empty result counts as filled too and is not looked up again.
        FAppsFilled = true;
        // The sub-menu is offered for a single file, so the first path is the only one.
        FApps = AppsForItem(Paths().value(0));
        if (FApps.size() > int(OpenWithMax))
            FApps.resize(OpenWithMax);
        UINT position = 0;
        for (int i = 0; i < FApps.size(); ++i) {
            MENUITEMINFOW info;
            info.fMask = MIIM_ID | MIIM_STRING;
            // Mirrors InvokeCommand, which subtracts OpenWithFirst to get back the index in FApps.
            info.wID = FFirst + OpenWithFirst + UINT(i);
            // A single ampersand would mark a mnemonic and vanish from the name, so each is
            // doubled.
            info.dwTypeData = QString(FApps[i].Name).replace('&', QLatin1String("&&"));
            InsertMenuItemW(menu, position++, TRUE, &info);
        }
        if (FApps.isEmpty()) {
            MENUITEMINFOW info;
            // The line gets no id, so it merely informs and cannot be invoked.
            info.fMask = MIIM_STRING | MIIM_STATE;
            info.fState = MFS_GRAYED;
            const QString why = AppRegistryError();
            info.dwTypeData = why.isEmpty() ? QStringLiteral("Keine Anwendung gefunden") : why;
            InsertMenuItemW(menu, position++, TRUE, &info);
        }
    }

    // Leaves out items without a path, such as entries of the Recycle Bin, so the result can be
    // shorter than FItems and its indexes need not match.
    QStringList Paths() const
    {
        QStringList paths;
        for (const TMenuItemOf &item : FItems) {
            if (!item.Where.Path.isEmpty())
                paths << item.Where.Path;
        }
        return paths;
    }

    // Goes on after a failure, so one item that cannot be opened does not hold back the others;
    // the result is then E_FAIL.
    HRESULT Open(const CMINVOKECOMMANDINFO *info)
    {
        HRESULT result = S_OK;
        for (const TMenuItemOf &item : FItems) {
            SHELLEXECUTEINFOW execute;
            execute.hwnd = info->hwnd;
            execute.nShow = info->nShow;
            // An item without a path is opened through its absolute list, which FItems keeps alive
            // during the call.
            if (item.Where.Path.isEmpty()) {
                execute.fMask = SEE_MASK_IDLIST;
                execute.lpIDList = item.Absolute.get();
            } else {
                execute.lpFile = item.Where.Path;
            }
            if (!ShellExecuteExW(&execute))
                result = E_FAIL;
        }
        return result;
    }

    HRESULT OpenWith(UINT index)
    {
        // A caller may invoke an application without the sub-menu ever having opened, so the list
        // is read here if needed.
        if (!FAppsFilled) {
            FApps = AppsForItem(Paths().value(0));
            FAppsFilled = true;
        }
        if (index >= UINT(FApps.size()))
            return E_INVALIDARG;
        return OpenItemsWith(FApps[int(index)].Id, Paths()) ? S_OK : E_FAIL;
    }

    HRESULT Paste(bool noUi)
    {
        const TClipboardFiles files = ClipboardFiles();
        if (files.Paths.isEmpty())
            return E_FAIL;
        // Pasting is offered for a single folder or drive, so the first item is the target.
        const TFileResult result = CopyItems(files.Paths, FItems.front().Where.Path, files.Cut);
        // Skipped after a failure, which leaves the cut files on the clipboard for another try.
        if (result.Ok())
            ClearCutFiles(files);
        return Report(noUi,
                      files.Cut ? QStringLiteral("Fehler beim Verschieben") : QStringLiteral("Fehler beim Kopieren"),
                      result);
    }

    HRESULT Link(bool noUi)
    {
        for (const QString &path : Paths()) {
            const TFileResult result = CreateLinkBeside(path);
            // The first failure ends the loop; shortcuts already made stay.
            if (!result.Ok())
                return Report(noUi, QStringLiteral("Verknüpfung erstellen"), result);
        }
        return S_OK;
    }

    QString NameForQuestion() const
    {
        const TMenuItemOf &item = FItems.front();
        STRRET name;
        ComPtr<IShellFolder> folder;
        // Asks the folder for the name it displays and falls back to the last part of the path
        // when any of these steps fails.
        if (SUCCEEDED(BindFolder(FFolder.get(), IID_IShellFolder, folder.PutVoid()))
            && SUCCEEDED(folder->GetDisplayNameOf(ILFindLastID(item.Absolute.get()), SHGDN_INFOLDER, &name))
            && name.uType == STRRET_WSTR) {
            // Copies the text before the buffer, which the caller owns, goes back to the shell
            // allocator.
            const QString text = QString::fromUtf16(name.pOleStr);
            ComPtr<IMalloc> malloc;
            SHGetMalloc(malloc.Put());
            malloc->Free(name.pOleStr);
            return text;
        }
        return item.Where.Path.section('\\', -1);
    }

    HRESULT Trash(bool noUi)
    {
        const bool folder = FItems.size() == 1 && FItems.front().Where.Kind == TLocation::Folder;
        const QString title = FItems.size() > 1 ? QStringLiteral("Mehrere Elemente löschen")
                              : folder          ? QStringLiteral("Ordner löschen")
                                                : QStringLiteral("Datei löschen");
        const QString question =
            FItems.size() > 1
                ? QStringLiteral("Möchten Sie diese %1 Elemente wirklich in den Papierkorb verschieben?")
                      .arg(FItems.size())
                : QStringLiteral("Möchten Sie „%1“ wirklich in den Papierkorb verschieben?").arg(NameForQuestion());
        // Cancelling has its own code, so callers can tell it from a failed deletion; nothing has
        // been touched yet.
        if (!Ask(noUi, title, question))
            return HResultFromWin32(ERROR_CANCELLED);
        for (const QString &path : Paths()) {
            const TFileResult result = MoveToTrash(path);
            if (!result.Ok())
                return Report(noUi, title, result);
        }
        return S_OK;
    }

    HRESULT DeleteForGood(bool noUi)
    {
        const QString question =
            FItems.size() > 1
                ? QStringLiteral("Möchten Sie diese %1 Elemente wirklich endgültig löschen?").arg(FItems.size())
                : QStringLiteral("Möchten Sie „%1“ wirklich endgültig löschen?").arg(NameForQuestion());
        const QString title = QStringLiteral("Datei löschen");
        if (!Ask(noUi, title, question))
            return HResultFromWin32(ERROR_CANCELLED);
        // Works on TrashName, since these items have no path. Entries deleted before a failure are
        // gone for good.
        for (const TMenuItemOf &item : FItems) {
            const TFileResult result = DeleteFromTrash(item.TrashName);
            if (!result.Ok())
                return Report(noUi, title, result);
        }
        return S_OK;
    }

    HRESULT Undelete(bool noUi)
    {
        for (const TMenuItemOf &item : FItems) {
            const TFileResult result = RestoreFromTrash(item.TrashName);
            if (!result.Ok())
                return Report(noUi, QStringLiteral("Wiederherstellen"), result);
        }
        return S_OK;
    }

    HRESULT EmptyBin(bool noUi)
    {
        const QString title = QStringLiteral("Mehrere Elemente löschen");
        if (!Ask(noUi, title, QStringLiteral("Möchten Sie alle Elemente im Papierkorb wirklich endgültig löschen?")))
            return HResultFromWin32(ERROR_CANCELLED);
        // Every Trash of the user; names as bytes, so an entry whose name is no UTF-8 goes too.
        for (const QString &name : TrashItemNames()) {
            // Stops at the first entry that cannot be deleted and leaves the rest in the bin.
            const TFileResult result = DeleteFromTrash(name);
            if (!result.Ok())
                return Report(noUi, title, result);
        }
        return S_OK;
    }

    HRESULT Properties(HWND owner)
    {
        // Without a registered handler there is no properties window to show.
        if (!PropertiesHandler())
            return E_NOTIMPL;
        ComPtr<IShellFolder> folder;
        HRESULT hr = BindFolder(FFolder.get(), IID_IShellFolder, folder.PutVoid());
        if (FAILED(hr))
            return hr;
        STRRET name;
        // Only the first item is described, by its parsing name, even when several are selected.
        hr = folder->GetDisplayNameOf(ILFindLastID(FItems.front().Absolute.get()), SHGDN_FORPARSING, &name);
        if (FAILED(hr) || name.uType != STRRET_WSTR)
            return FAILED(hr) ? hr : E_FAIL;
        const QString parsing = QString::fromUtf16(name.pOleStr);
        ComPtr<IMalloc> malloc;
        SHGetMalloc(malloc.Put());
        malloc->Free(name.pOleStr);
        return PropertiesHandler()(owner, parsing);
    }

    TIDListPtr FFolder;
    TLocation FFolderWhere;
    std::vector<TMenuItemOf> FItems;
    // First id of the last QueryContextMenu; the ids in the sub-menu are built on it later.
    UINT FFirst = 0;
    HMENU FOpenWithMenu = nullptr;  // owned by the menu it was inserted into
    QList<TAppChoice> FApps;
    // Tells an empty list that was read from one not read yet.
    bool FAppsFilled = false;
};

}  // namespace

HRESULT CreateItemContextMenu(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid,
                              void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Tested before any item is examined, so an unsupported interface costs no disk access.
    if (riid != IID_IContextMenu && riid != IID_IContextMenu2 && riid != IID_IUnknown)
        return E_NOINTERFACE;
    if (count == 0 || !items || !folder)
        return E_INVALIDARG;
    const TLocation folderWhere = Locate(folder);
    const bool inBin = folderWhere.Kind == TLocation::Virtual && folderWhere.Root == CLSID_RecycleBin;
    std::vector<TMenuItemOf> entries;
    for (UINT i = 0; i < count; ++i) {
        // Each list must name a direct child; an empty or deeper one is refused.
        if (!items[i] || ILGetCount(items[i]) != 1)
            return E_INVALIDARG;
        TMenuItemOf entry;
        entry.Absolute.reset(ILCombine(folder, items[i]));
        if (inBin) {
            const std::optional<shellitem::TShellItem> item = shellitem::ReadFirstItem(items[i]);
            // Also reads the entry itself, so an item that has left the Trash in the meantime gets
            // no menu.
            if (!item || item->Kind != shellitem::TItemKind::FileSystem || !ReadTrashEntry(item->Name))
                return E_INVALIDARG;
            entry.TrashName = item->Name;
        } else {
            entry.Where = Locate(entry.Absolute.get());
            if (entry.Where.Kind == TLocation::Invalid || entry.Where.Kind == TLocation::Desktop)
                return E_INVALIDARG;
            // Commands on several items need items of one kind: files and folders mix.
            if (!entries.empty()) {
                // A file with a folder passes and so do two drives; a drive with a file does not.
                // Layout can therefore decide by the first item's kind.
                const auto fileLike = [](TLocation::TKind k) { return k == TLocation::File || k == TLocation::Folder; };
                const TLocation::TKind k0 = entries.front().Where.Kind;
                if (!(fileLike(k0) && fileLike(entry.Where.Kind)) && k0 != entry.Where.Kind)
                    return E_INVALIDARG;
                // Virtual folders differ in their commands by Root, so only equal roots may share
                // a menu.
                if (entry.Where.Kind == TLocation::Virtual && entry.Where.Root != entries.front().Where.Root)
                    return E_INVALIDARG;
            }
        }
        entries.push_back(std::move(entry));
    }
    auto *menu = new TItemContextMenu(folder, std::move(entries));
    const HRESULT hr = menu->QueryInterface(riid, out);
    // Gives back the reference from creation, leaving the one QueryInterface handed to the caller;
    // had that failed, the object would go here.
    menu->Release();
    return hr;
}

}  // namespace shellns

// Returns the handler that was set before, so a caller can put it back.
TShellPropertiesHandler SetShellPropertiesHandler(TShellPropertiesHandler handler)
{
    return std::exchange(shellns::PropertiesHandler(), std::move(handler));
}
