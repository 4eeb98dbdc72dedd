// The shell context menu of an item and the commands the tree and list views take
// part in, with a scripted menu in place of the shell's: what the control is told,
// what the shell is asked to do, and what is on disk and in the view afterwards.
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/framework/Application.h"
#include "platform/framework/Menus.h"
#include "platform/kernel/Files.h"
#include "platform/shell/ShellExecute.h"
#include "shellctrls/ShellContextMenu.h"
#include "shellctrls/ShellCtrls.h"
#include "shellctrls/ShellFolder.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellTreeView.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/QStringPrinter.h"
#include "tests/common/WaitFor.h"

namespace {

// One command of the scripted menu: caption, verb (none: the menu names no verb) and
// what carrying it out does (S_OK when not given).
struct TScriptedCommand {
    // Goes into the menu as it stands, & mark included. Choose needs the same text, because
    // ActionNamed compares captions exactly.
    QString Caption;
    const char *Verb = nullptr;
    std::function<HRESULT()> Run;
};

// A context menu that fills the popup with its commands and records every call.
class TScriptedMenu final : public TComObject<IContextMenu2> {
public:
    explicit TScriptedMenu(std::vector<TScriptedCommand> commands) : Commands(std::move(commands)) {}

    // Command i gets the id first + i, so with first = 1 "&Umbenennen" at offset 2 of StandardMenu
    // gets id 3. The menu contract counts commands by offset from first, and InvokeCommand and
    // GetCommandString index Commands by that offset.
    HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override
    {
        QueryFlags = flags;
        Queried = true;
        // Starting at 1 keeps id 0 free, which stands for no choice in Windows menus.
        EXPECT_EQ(first, 1u);
        EXPECT_EQ(last, 0x7FFFu);
        for (UINT i = 0; i < Commands.size(); ++i) {
            MENUITEMINFOW info;
            info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
            info.wID = first + i;
            info.dwTypeData = Commands[i].Caption;
            InsertMenuItemW(menu, index + i, TRUE, &info);
        }
        // The contract reports the highest offset used plus one. With the offsets 0 to n - 1 that
        // equals the number of commands.
        return MakeCountResult(UINT(Commands.size()));
    }
    HRESULT InvokeCommand(const CMINVOKECOMMANDINFO *info) override
    {
        EXPECT_EQ(info->cbSize, CMINVOKECOMMANDINFO_SIZE);
        EXPECT_EQ(info->nShow, 1);
        // Recorded before anything runs, so a command that fails or is out of range still counts
        // as asked for. The copy keeps lpVerb as a bare pointer, which is why the text of a named
        // verb is saved in InvokedVerbs as well.
        Invoked.push_back(*info);
        // lpVerb holds either a small offset packed into the pointer or the address of a verb
        // string. Offset 3 arrives as the pointer value 3, while "properties" arrives as a real
        // address and is answered with S_OK without running a scripted command.
        if (!IS_INTRESOURCE(info->lpVerb)) {
            InvokedVerbs << QString::fromLatin1(info->lpVerb);
            return S_OK;
        }
        const UINT offset = UINT(reinterpret_cast<std::uintptr_t>(info->lpVerb));
        if (offset >= Commands.size())
            return E_INVALIDARG;
        return Commands[offset].Run ? Commands[offset].Run() : S_OK;
    }
    HRESULT GetCommandString(UINT_PTR offset, UINT type, UINT *, char *buffer, UINT cchMax) override
    {
        EXPECT_EQ(type, GCS_VERBA);
        EXPECT_EQ(cchMax, 256u);
        // A command without a verb fails here, as "Ohne Verb" at offset 3 does. The control then
        // hears the empty verb, not an error.
        if (offset >= Commands.size() || !Commands[offset].Verb)
            return E_INVALIDARG;
        std::strncpy(buffer, Commands[offset].Verb, cchMax);
        return S_OK;
    }
    HRESULT HandleMenuMsg(UINT message, WPARAM wParam, LPARAM) override
    {
        // Kept in order of arrival, so a test can check which message came first. The LPARAM is
        // dropped.
        Messages.push_back({message, wParam});
        return S_OK;
    }

    // The base interface too, as every IContextMenu2 answers it.
    HRESULT QueryExtraInterface(REFIID riid, void **out) override
    {
        // TScriptedParent asks its menu for IID_IContextMenu, while this class is built on
        // IContextMenu2. Without this answer the request for a menu would fail and nothing would
        // show.
        if (riid != IID_IContextMenu)
            return E_NOINTERFACE;
        *out = static_cast<IContextMenu *>(this);
        // A pointer handed out by a query carries a reference that the caller releases.
        AddRef();
        return S_OK;
    }

    std::vector<TScriptedCommand> Commands;
    UINT QueryFlags = 0;
    // Tells a menu that was filled from one whose command was run directly: InvokeItemVerb has to
    // leave this false.
    bool Queried = false;
    std::vector<CMINVOKECOMMANDINFO> Invoked;
    QStringList InvokedVerbs;
    std::vector<std::pair<UINT, WPARAM>> Messages;
};

// A folder that answers for its items as the real one does, except that their context
// menu is the scripted one (or none).
class TScriptedParent final : public TComObject<IShellFolder> {
public:
    // A null menu is allowed and scripts a folder whose items have no context menu; GetUIObjectOf
    // then answers E_NOINTERFACE.
    TScriptedParent(IShellFolder *real, IContextMenu *menu)
        : FReal(ComPtr<IShellFolder>::Share(real)), FMenu(ComPtr<IContextMenu>::Share(menu))
    {}
    HRESULT ParseDisplayName(HWND o, IBindCtx *b, const QString &n, ULONG *e, PIDLIST_RELATIVE *p, ULONG *a) override
    {
        return FReal->ParseDisplayName(o, b, n, e, p, a);
    }
    HRESULT EnumObjects(HWND o, SHCONTF f, IEnumIDList **e) override { return FReal->EnumObjects(o, f, e); }
    HRESULT BindToObject(PCUIDLIST_RELATIVE p, IBindCtx *b, REFIID r, void **out) override
    {
        return FReal->BindToObject(p, b, r, out);
    }
    HRESULT CompareIDs(LPARAM c, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override
    {
        return FReal->CompareIDs(c, a, b);
    }
    HRESULT CreateViewObject(HWND o, REFIID r, void **out) override { return FReal->CreateViewObject(o, r, out); }
    HRESULT GetAttributesOf(UINT n, PCUITEMID_CHILD_ARRAY a, SFGAOF *f) override
    {
        return FReal->GetAttributesOf(n, a, f);
    }
    HRESULT GetUIObjectOf(HWND owner, UINT cidl, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT *, void **out) override
    {
        *out = nullptr;
        // Noted before the answer is chosen, so a request that gets no menu counts too. Tests use
        // the size of Owners as the number of times a menu was asked for.
        Owners.push_back(owner);
        EXPECT_EQ(cidl, 1u);
        EXPECT_TRUE(items && items[0]);
        if (riid != IID_IContextMenu || !FMenu)
            return E_NOINTERFACE;
        return FMenu->QueryInterface(riid, out);
    }
    HRESULT GetDisplayNameOf(PCUITEMID_CHILD p, SHGDNF f, STRRET *n) override
    {
        return FReal->GetDisplayNameOf(p, f, n);
    }
    HRESULT SetNameOf(HWND o, PCUITEMID_CHILD p, const QString &n, SHGDNF f, PITEMID_CHILD *out) override
    {
        return FReal->SetNameOf(o, p, n, f, out);
    }

    std::vector<HWND> Owners;

private:
    ComPtr<IShellFolder> FReal;
    ComPtr<IContextMenu> FMenu;
};

// A control that records the commands it is offered; it can take one over or raise.
class TVerbControl : public QWidget, public TShellCommandVerbComponent {
public:
    // The call is logged first, so it stays in Calls even when ThrowIn makes it raise. Handled is
    // set on a match and otherwise left as the caller passed it.
    void ExecuteCommand(const QString &Verb, bool &Handled) override
    {
        Calls << "Execute " + Verb;
        // Sampled inside the call, because the active menu must already be cleared by the time the
        // control is offered the command.
        ActiveDuringCommand = ActiveContextMenu2() != nullptr;
        if (!HandleVerb.isEmpty() && Verb == HandleVerb)
            Handled = true;
        if (ThrowIn == "Execute")
            throw Exception("Befehl abgelehnt");
    }
    void CommandCompleted(const QString &Verb, bool Succeeded) override
    {
        // An empty verb leaves two blanks in a row, as in "Completed  True", and the expected
        // lists have to spell it that way.
        Calls << QString("Completed %1 %2").arg(Verb, Succeeded ? "True" : "False");
        if (ThrowIn == "Completed")
            throw Exception("Befehl abgelehnt");
    }
    QStringList Calls;
    QString HandleVerb;
    QString ThrowIn;
    // Starts as true so that a check for false also fails when ExecuteCommand was never called.
    bool ActiveDuringCommand = true;
};

// The label editor the view shows, or none.
QLineEdit *OpenEditor(QAbstractItemView *view)
{
    // Qt hides a closed editor and deletes it later, so a line edit may still be a child of the
    // view after its edit has ended. Only a visible one counts as open.
    for (QLineEdit *editor : view->findChildren<QLineEdit *>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// Types `text` into the open label editor and ends the edit with Return.
bool FinishEdit(QAbstractItemView *view, const QString &text)
{
    QLineEdit *editor = OpenEditor(view);
    if (!editor)
        return false;
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate handles Return through the event loop, so the edit is not finished when
    // keyClick returns. Checking the disk or the node before the editor has gone could still find
    // the old name.
    return WaitFor([&] { return !OpenEditor(view); });
}

// Compares the whole text, & mark included, and gives null when no entry matches, which Choose
// treats like an empty caption.
QAction *ActionNamed(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Runs `show`, which shows a menu, and chooses `caption` in it (closes it when empty);
// whether a menu was seen.
bool Choose(const std::function<void()> &show, const QString &caption,
            const std::function<void(QMenu *)> &whileShown = nullptr)
{
    // The popup call returns only once its menu has closed, so the choice has to be made from this
    // callback while the menu shows. A caption that no entry carries closes the menu as well, so
    // that the call can end.
    return WithDialog<QMenu>(show, [&](QMenu *menu) {
        if (whileShown)
            whileShown(menu);
        QAction *action = caption.isEmpty() ? nullptr : ActionNamed(menu, caption);
        if (action)
            action->trigger();
        else
            menu->close();
    });
}

// Works on real folders in the temporary home and replaces only their context menus. SetUp notes
// how many popup menus and shown exceptions exist beforehand, so that each test is measured
// against its own starting point.
class ContextMenus : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        FMenus = LivePopupMenus();
        // Nothing here may start a program: the scripted menus carry out the commands.
        FLauncher = SetShellLauncher([this](const TLaunchRequest &request) {
            // Answering true reports a successful start, so the caller goes on as usual and the
            // target is reported in TearDown.
            Launched << request.Target;
            return true;
        });
        FModule = std::make_unique<TShellCtrlsModule>();
        // The application's list can already hold messages from earlier tests. NewExceptions skips
        // this many entries and returns the rest.
        Shown = Application()->ShownExceptions().size();
    }
    void TearDown() override
    {
        // The folder objects hold identifier lists and COM references. They have to go before the
        // module ends and before the base class checks for leftovers, or they would be reported as
        // leaks.
        ParentObjects.clear();
        Parent = nullptr;
        FModule.reset();
        // The launcher installed in SetUp captures this fixture, so it must not stay in place once
        // the fixture is gone.
        SetShellLauncher(FLauncher);
        EXPECT_TRUE(Launched.isEmpty()) << "started: " << Launched.join(' ').toStdString();
        EXPECT_EQ(LivePopupMenus(), FMenus) << "popup menus not destroyed";
        LeakCheckedTest::TearDown();
    }
    static QString Win(QString relative) { return QStringLiteral("C:\\") + relative.replace('/', '\\'); }
    static TIDListPtr Parse(const QString &path)
    {
        PIDLIST_RELATIVE list = nullptr;
        ULONG eaten = 0;
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // failure the caller still gets whatever list the call left, possibly none.
        EXPECT_EQ(DesktopIShellFolder()->ParseDisplayName(nullptr, nullptr, path, &eaten, &list, nullptr), S_OK)
            << path.toStdString();
        return TIDListPtr(list);
    }
    // The folder object of an item whose parent folder answers with `menu`; the parent's
    // object lives in the fixture.
    std::unique_ptr<TShellFolder> ScriptedItem(const QString &relative, IContextMenu *menu)
    {
        const TIDListPtr item = Parse(Win(relative));
        // Splits the absolute list in two. For C:\work\datei.txt the clone loses its last ID and
        // names C:\work, while the child list further down holds that last ID alone. A clone is
        // needed because ILRemoveLastID shortens the list in place.
        TIDListPtr parent(ILClone(item.get()));
        ILRemoveLastID(parent.get());
        const ComPtr<IShellFolder> real = BindChildFolder(DesktopIShellFolder().Get(), parent.get(), nullptr);
        // Parent refers to the folder of the latest call only. Owners read through it therefore
        // starts empty with each new item and counts that item's requests alone.
        Parent = ComPtr<TScriptedParent>::Attach(new TScriptedParent(real.Get(), menu));
        // Kept to the end: earlier items still point to theirs.
        ParentObjects.push_back(std::make_unique<TShellFolder>(nullptr, parent.get(), Parent.Get()));
        TShellFolder *parentObject = ParentObjects.back().get();
        const TIDListPtr child(CloneLastItemID(item.get()));
        // The item's own interface comes from the real folder. Only the question for its context
        // menu, which goes to the parent, meets the script.
        const ComPtr<IShellFolder> own = BindChildFolder(real.Get(), child.get(), nullptr);
        return std::make_unique<TShellFolder>(parentObject, child.get(), own.Get());
    }
    QStringList NewExceptions() const { return Application()->ShownExceptions().mid(Shown); }

    ComPtr<TScriptedParent> Parent;
    std::vector<std::unique_ptr<TShellFolder>> ParentObjects;
    // A test may move this forward between steps, so that NewExceptions covers just the next step.
    qsizetype Shown = 0;

    QStringList Launched;

private:
    TLauncher FLauncher;
    long FMenus = 0;
    std::unique_ptr<TShellCtrlsModule> FModule;
};

// The position in this list is the offset the tests check: open 0, delete 1, rename 2, no verb 3,
// failing 4. A new command belongs at the end, or those numbers shift. Without onDelete the delete
// command reports success and touches nothing on disk.
ComPtr<TScriptedMenu> StandardMenu(std::function<HRESULT()> onDelete = nullptr)
{
    return ComPtr<TScriptedMenu>::Attach(new TScriptedMenu({{"Ö&ffnen", "open", nullptr},
                                                            {"&Löschen", "delete", std::move(onDelete)},
                                                            {"&Umbenennen", "rename", nullptr},
                                                            {"Ohne Verb", nullptr, nullptr},
                                                            {"Scheitert", "fails", [] { return E_FAIL; }}}));
}

// --- The machinery, with a control of its own --------------------------------------

TEST_F(ContextMenus, ChosenCommandsReachTheControlAndTheShellAsTheyShould)
{
    Temp.MakeFile("work/datei.txt");
    struct TCase {
        const char *Caption;
        const char *HandleVerb;
        QStringList Calls;  // what the control hears
        int InvokedOffset;  // -1: the shell is not asked
    };
    const TCase cases[] = {
        // Taken over by the control: the shell is not asked, the command succeeded.
        {"&Umbenennen", "rename", {"Execute rename", "Completed rename True"}, -1},
        // Not taken over: the shell runs it by its offset.
        {"Ö&ffnen", "", {"Execute open", "Completed open True"}, 0},
        // A command the menu names no verb for arrives with the empty verb.
        {"Ohne Verb", "", {"Execute ", "Completed  True"}, 3},
        // The shell's failure is the control's Succeeded False.
        {"Scheitert", "", {"Execute fails", "Completed fails False"}, 4},
        // Closed without choosing: no calls at all.
        {"", "", {}, -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Caption);
        // Menu, item and control are made anew for each case, so the checks for exactly one
        // request and one invocation are not disturbed by the case before.
        const ComPtr<TScriptedMenu> menu = StandardMenu();
        const std::unique_ptr<TShellFolder> item = ScriptedItem("work/datei.txt", menu.Get());
        TVerbControl control;
        control.HandleVerb = c.HandleVerb;
        control.resize(100, 100);
        control.show();
        bool activeWhileShown = false;
        EXPECT_TRUE(Choose([&] { PopupItemContextMenu(&control, item.get(), 10, 10); }, c.Caption,
                           [&](QMenu *) { activeWhileShown = ActiveContextMenu2() == menu.Get(); }));
        EXPECT_TRUE(activeWhileShown) << "set while the menu is tracked";
        EXPECT_EQ(ActiveContextMenu2(), nullptr) << "and only then";
        // CMF_CANRENAME tells a shell menu that the caller can edit labels, which is what makes it
        // offer renaming. The comparison is exact, so an extra flag fails too.
        EXPECT_EQ(menu->QueryFlags, UINT(CMF_EXPLORE | CMF_CANRENAME));
        ASSERT_EQ(Parent->Owners.size(), 1u);
        EXPECT_EQ(Parent->Owners[0], static_cast<HWND>(&control));
        EXPECT_EQ(control.Calls, c.Calls);
        // A menu closed without a choice never reaches ExecuteCommand, and the flag would still
        // have its initial true.
        if (!c.Calls.isEmpty()) {
            EXPECT_FALSE(control.ActiveDuringCommand);
        }
        if (c.InvokedOffset < 0) {
            EXPECT_TRUE(menu->Invoked.empty());
        } else {
            ASSERT_EQ(menu->Invoked.size(), 1u);
            const CMINVOKECOMMANDINFO &info = menu->Invoked[0];
            // The shell is given the offset, not the menu id. "Ohne Verb" is id 4 in the menu and
            // arrives as 3, which also shows that a command without a verb can be run.
            EXPECT_EQ(info.lpVerb, MAKEINTRESOURCEA(UINT(c.InvokedOffset)));
            EXPECT_EQ(info.hwnd, static_cast<HWND>(&control));
            EXPECT_EQ(info.fMask, 0u);
            EXPECT_EQ(info.lpParameters, nullptr);
            EXPECT_EQ(info.lpDirectory, nullptr);
        }
    }
}

TEST_F(ContextMenus, WithoutTheInterfaceWithoutAFolderOrWithoutAMenuNothingIsAsked)
{
    Temp.MakeFile("work/datei.txt");
    const ComPtr<TScriptedMenu> menu = StandardMenu();
    const std::unique_ptr<TShellFolder> item = ScriptedItem("work/datei.txt", menu.Get());
    // A plain widget hears nothing; the shell still runs the chosen command.
    QWidget plain;
    plain.show();
    EXPECT_TRUE(Choose([&] { PopupItemContextMenu(&plain, item.get(), 1, 1); }, "&Umbenennen"));
    ASSERT_EQ(menu->Invoked.size(), 1u);
    // Offset 2 is the rename command. TVerbControl could take it over, but a plain widget has no
    // say, so it goes to the shell like the others.
    EXPECT_EQ(menu->Invoked[0].lpVerb, MAKEINTRESOURCEA(2));

    // No folder: no menu asked for, none shown.
    TVerbControl control;
    // Stands at one by now, from the plain widget's popup. The two calls with a null folder must
    // leave it there.
    const std::size_t asked = Parent->Owners.size();
    PopupItemContextMenu(&control, nullptr, 1, 1);
    InvokeItemVerb(nullptr, "properties");
    EXPECT_EQ(Parent->Owners.size(), asked);
    EXPECT_TRUE(control.Calls.isEmpty());

    // A folder that gives no menu: nothing shown or carried out.
    const std::unique_ptr<TShellFolder> bare = ScriptedItem("work/datei.txt", nullptr);
    const long menus = LivePopupMenus();
    PopupItemContextMenu(&control, bare.get(), 1, 1);
    InvokeItemVerb(bare.get(), "properties");
    // ScriptedItem has put a new parent with an empty Owners in place, so the two requests are one
    // from the popup call and one from InvokeItemVerb.
    EXPECT_EQ(Parent->Owners.size(), 2u) << "asked, and answered none";
    EXPECT_EQ(LivePopupMenus(), menus);
    EXPECT_TRUE(control.Calls.isEmpty());
}

TEST_F(ContextMenus, InvokeItemVerbRunsTheNamedVerbWithoutAWindow)
{
    Temp.MakeFile("work/datei.txt");
    const ComPtr<TScriptedMenu> menu = StandardMenu();
    const std::unique_ptr<TShellFolder> item = ScriptedItem("work/datei.txt", menu.Get());
    InvokeItemVerb(item.get(), "properties");
    EXPECT_FALSE(menu->Queried) << "no menu is filled";
    ASSERT_EQ(menu->Invoked.size(), 1u);
    // The verb travels by name here, not as an offset: without a filled menu there are no ids to
    // count from.
    EXPECT_EQ(menu->InvokedVerbs, QStringList{"properties"});
    // CMIC_MASK_ASYNCOK allows the shell to finish the verb after the call has returned. A command
    // chosen from the popup menu is sent without it.
    EXPECT_EQ(menu->Invoked[0].fMask, DWORD(CMIC_MASK_ASYNCOK));
    EXPECT_EQ(menu->Invoked[0].hwnd, nullptr);
    // One request with a null owner, which is not the same as an empty list.
    EXPECT_EQ(Parent->Owners, std::vector<HWND>{nullptr});
}

TEST_F(ContextMenus, AnExceptionOfTheControlPassesOnAfterTheMenuIsDestroyed)
{
    Temp.MakeFile("work/datei.txt");
    for (const char *where : {"Execute", "Completed"}) {
        SCOPED_TRACE(where);
        const ComPtr<TScriptedMenu> menu = StandardMenu();
        const std::unique_ptr<TShellFolder> item = ScriptedItem("work/datei.txt", menu.Get());
        TVerbControl control;
        control.ThrowIn = where;
        control.show();
        const long menus = LivePopupMenus();
        bool raised = false;
        Choose(
            [&] {
                // Caught right around the popup call, so the exception does not travel through the
                // helper that runs the menu.
                try {
                    PopupItemContextMenu(&control, item.get(), 1, 1);
                } catch (const Exception &e) {
                    raised = e.Message() == "Befehl abgelehnt";
                }
            },
            "Ö&ffnen");
        EXPECT_TRUE(raised);
        EXPECT_EQ(LivePopupMenus(), menus);
        EXPECT_EQ(ActiveContextMenu2(), nullptr);
        // The order of the calls decides the count. A control that raises when offered the command
        // stops it before the shell is asked; one that raises at the report does so after the
        // command has run once.
        EXPECT_EQ(menu->Invoked.size(), std::string(where) == "Execute" ? 0u : 1u);
    }
}

TEST_F(ContextMenus, AThousandMenusOpenedAndClosedLeaveNothingBehind)
{
    Temp.MakeFile("work/datei.txt");
    const ComPtr<TScriptedMenu> menu = StandardMenu();
    const std::unique_ptr<TShellFolder> item = ScriptedItem("work/datei.txt", menu.Get());
    TVerbControl control;
    control.show();
    // Counted after the item and the control exist, so that only what the thousand menus leave
    // behind can change the numbers.
    const long menus = LivePopupMenus(), blocks = LiveMallocBlocks(), objects = LiveComObjects();
    // Closes each menu as soon as it shows.
    int shown = 0;
    QTimer closer;
    // An interval of 0 fires whenever the event loop has nothing else to do, including the loop
    // that runs while a menu shows. One timer can therefore close all the menus in turn.
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Ticks that find no popup do nothing, so shown counts menus and not ticks, and exactly
        // 1000 proves that each call showed one.
        if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            ++shown;
            popup->close();
        }
    });
    closer.start();
    for (int i = 0; i < 1000; ++i)
        PopupItemContextMenu(&control, item.get(), 1, 1);
    closer.stop();
    EXPECT_EQ(shown, 1000);
    EXPECT_TRUE(control.Calls.isEmpty());
    EXPECT_EQ(LivePopupMenus(), menus);
    EXPECT_EQ(LiveMallocBlocks(), blocks);
    EXPECT_EQ(LiveComObjects(), objects);
}

// --- The tree view ------------------------------------------------------------------

class TreeCommands : public ContextMenus {
protected:
    void SetUp() override
    {
        ContextMenus::SetUp();
        Temp.MakeDir("work/Alpha");
        Temp.MakeDir("work/Beta");
        Tree = std::make_unique<TShellTreeView>();
        Tree->resize(300, 300);
        Tree->SetRoot(Win("work"));
        Tree->show();
        // Opens the root so that Alpha and Beta are there for NodeNamed, which looks no deeper
        // than the root's direct children.
        Tree->topLevelItem(0)->setExpanded(true);
    }
    void TearDown() override
    {
        // The view goes first: its nodes may hold folder objects whose parents live in
        // ParentObjects, which the base class clears.
        Tree.reset();
        ContextMenus::TearDown();
    }
    // Searches the tree afresh on each call. A command may read nodes again and replace them, so a
    // test asks by name once more instead of trusting an older pointer.
    TShellTreeNode *NodeNamed(const QString &text) const
    {
        QTreeWidgetItem *root = Tree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == text)
                return TCustomShellTreeView::Node(root->child(i));
        return nullptr;
    }
    // Selects the node and gives it a folder object whose menu is `menu`.
    TShellTreeNode *Scripted(const QString &name, IContextMenu *menu)
    {
        TShellTreeNode *node = NodeNamed(name);
        EXPECT_NE(node, nullptr) << name.toStdString();
        if (!node)
            return nullptr;
        Tree->SetSelected(node);
        // The node takes over the scripted object. From here on its context menu comes from the
        // script, while names, attributes and children are still answered by the real folder.
        node->SetFolder(ScriptedItem("work/" + name, menu));
        return node;
    }
    // A right click on the node, choosing `caption` in what shows.
    bool RightClick(QTreeWidgetItem *node, const QString &caption)
    {
        const QPoint at = Tree->visualItemRect(node).center();
        return Choose(
            [&] {
                QTest::mousePress(Tree->viewport(), Qt::RightButton, {}, at);
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, Tree->viewport()->mapToGlobal(at));
                // Does not return until the menu has closed and the chosen command has been dealt
                // with, so the release comes after the whole command.
                QApplication::sendEvent(Tree->viewport(), &event);
                QTest::mouseRelease(Tree->viewport(), Qt::RightButton, {}, at);
            },
            caption);
    }

    std::unique_ptr<TShellTreeView> Tree;
};

TEST_F(TreeCommands, EachCommandOnAFolderNode)
{
    // verb      item          on disk afterwards               in the tree
    // rename    work\Alpha    work\Gamma (renamed through the   node "Gamma"; the
    //                         label editor, not by the shell)   shell never asked
    const ComPtr<TScriptedMenu> rename = StandardMenu();
    TShellTreeNode *alpha = Scripted("Alpha", rename.Get());
    ASSERT_TRUE(RightClick(alpha, "&Umbenennen"));
    EXPECT_NE(OpenEditor(Tree.get()), nullptr);
    EXPECT_TRUE(rename->Invoked.empty());
    ASSERT_TRUE(FinishEdit(Tree.get(), "Gamma"));
    EXPECT_TRUE(QFileInfo(Temp.Root() + "/work/Gamma").isDir());
    EXPECT_FALSE(QFileInfo::exists(Temp.Root() + "/work/Alpha"));
    EXPECT_EQ(alpha->text(0), "Gamma");
    // The folder object has to follow the rename too. With the old path it would point the next
    // command at a folder that no longer exists.
    EXPECT_EQ(alpha->Folder()->PathName(), Win("work/Gamma"));

    // delete    work\Beta     gone (the shell deleted it)      node removed at once
    const ComPtr<TScriptedMenu> remove = StandardMenu(
        [&] { return QDir(Temp.Root() + "/work/Beta").removeRecursively() ? S_OK : E_FAIL; });
    TShellTreeNode *beta = Scripted("Beta", remove.Get());
    ASSERT_TRUE(RightClick(beta, "&Löschen"));
    EXPECT_FALSE(QFileInfo::exists(Temp.Root() + "/work/Beta"));
    EXPECT_EQ(NodeNamed("Beta"), nullptr);

    // paste     work\Gamma    work\Gamma\Eingefügt             node read again, shows it
    Tree->SetSelected(NodeNamed("Gamma"));
    // A menu with a single command of its own, since StandardMenu has no paste. Its action makes
    // the folder a real paste would have left, then reports success, and that report is what makes
    // the tree read the node again.
    const auto paste = ComPtr<TScriptedMenu>::Attach(new TScriptedMenu({{"E&infügen", "paste", [&] {
                                                                             Temp.MakeDir("work/Gamma/Eingefügt");
                                                                             return S_OK;
                                                                         }}}));
    TShellTreeNode *gamma = Scripted("Gamma", paste.Get());
    ASSERT_TRUE(RightClick(gamma, "E&infügen"));
    gamma = NodeNamed("Gamma");
    ASSERT_NE(gamma, nullptr);
    gamma->setExpanded(true);
    ASSERT_EQ(gamma->childCount(), 1);
    EXPECT_EQ(gamma->child(0)->text(0), "Eingefügt");

    // open      work\Gamma    unchanged; while the shell opens it the current directory
    //                         is C:\work\, afterwards what it was before
    ASSERT_TRUE(kernel::SetCurrentDirectoryW(Win("work/Gamma")));
    // Read back instead of reusing Win("work/Gamma"), so that the last check compares two answers
    // of the same function and not two spellings of a path.
    const QString before = kernel::GetCurrentDirectoryW();
    QString during;
    const auto open = ComPtr<TScriptedMenu>::Attach(new TScriptedMenu({{"Ö&ffnen", "OPEN", [&] {
                                                                            // Taken while the command runs, since the directory
                                                                            // is switched back by the time RightClick returns.
                                                                            during = kernel::GetCurrentDirectoryW();
                                                                            return S_OK;
                                                                        }}}));
    ASSERT_TRUE(RightClick(Scripted("Gamma", open.Get()), "Ö&ffnen"));
    EXPECT_EQ(during, Win("work")) << "verbs compare A to Z ignoring case";
    EXPECT_EQ(kernel::GetCurrentDirectoryW(), before);
}

// Beside the delete that works in the test before, this one leaves the folder on disk and reports
// E_FAIL. The tree has to go by that result: removing the node as soon as delete is chosen would
// hide a folder that still exists.
TEST_F(TreeCommands, AFailedDeleteKeepsTheNode)
{
    const ComPtr<TScriptedMenu> menu = StandardMenu([] { return E_FAIL; });
    ASSERT_TRUE(RightClick(Scripted("Alpha", menu.Get()), "&Löschen"));
    EXPECT_NE(NodeNamed("Alpha"), nullptr);
}

TEST_F(TreeCommands, TheSubMenuMessagesGoToTheShownMenuAndNoFurther)
{
    const ComPtr<TScriptedMenu> menu = StandardMenu();
    HWND window = static_cast<QWidget *>(Tree.get());
    ASSERT_TRUE(RightClick(Scripted("Alpha", menu.Get()), ""));
    ASSERT_FALSE(menu->Messages.empty()) << "the menu's first WM_INITMENUPOPUP";
    EXPECT_EQ(menu->Messages[0].first, UINT(WM_INITMENUPOPUP));
    // Forgets what the shown menu received, so that the final check speaks only of the messages
    // sent below.
    menu->Messages.clear();
    // With no menu showing they are swallowed.
    for (UINT message : {WM_INITMENUPOPUP, WM_DRAWITEM, WM_MEASUREITEM, WM_MENUCHAR})
        EXPECT_EQ(SendMessageW(window, message, 1, 2), 0);
    EXPECT_TRUE(menu->Messages.empty());
}

TEST_F(TreeCommands, TheViewsOwnPopupMenuWinsAndAutoContextMenusOffShowsOnlyIt)
{
    const ComPtr<TScriptedMenu> menu = StandardMenu();
    TShellTreeNode *alpha = Scripted("Alpha", menu.Get());
    auto *own = new TMenuItem(Tree.get());
    auto *entry = new TMenuItem(Tree.get());
    entry->SetCaption("Eigener Eintrag");
    own->Add(entry);
    for (bool autoContext : {true, false}) {
        SCOPED_TRACE(autoContext);
        Tree->SetAutoContextMenus(autoContext);
        Tree->SetPopupMenu(own);
        const QPoint at = Tree->visualItemRect(alpha).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Tree->viewport(), &event);
        // Shown without blocking, as a popup menu of the framework pops up.
        EXPECT_TRUE(own->AsQMenu()->isVisible()) << "the view's own menu shows";
        // Closed before the next event is sent, or activePopupWidget further down could still find
        // this menu.
        own->AsQMenu()->close();
        EXPECT_FALSE(menu->Queried) << "the shell's menu is not asked for";
        if (!autoContext) {
            // No popup menu and no shell menus: nothing shows.
            Tree->SetPopupMenu(nullptr);
            QApplication::sendEvent(Tree->viewport(), &event);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_FALSE(menu->Queried);
        }
    }
}

TEST_F(TreeCommands, F2RenamesInPlaceAndForbiddenNamesAreRefusedWithAMessage)
{
    TShellTreeNode *alpha = NodeNamed("Alpha");
    Tree->SetSelected(alpha);
    Tree->setFocus();
    QStringList edited;
    Tree->SetOnEdited([&](TCustomShellTreeView *, TShellTreeNode *node, QString &s) {
        // Logged before the handler changes the name, so the first entry reads "Alpha -> klein"
        // although the folder becomes "Groß". Refused names are logged too, which is why five
        // cases give five entries.
        edited << node->text(0) + " -> " + s;
        if (s == "klein")
            s = "Groß";  // the handler may change the name
    });
    // The cases build on one another with the same node. The first makes it "Groß", the three
    // refused ones must leave that name, and the last makes it "Zurück". Moving a case changes
    // what the others should expect.
    struct TCase {
        const char *Typed;
        const char *OnDisk;  // the folder's name afterwards
        bool Refused;
    } const cases[] = {
        {"klein", "Groß", false},    {"a:b", "Groß", true},       {"Frage?", "Groß", true},
        {"Tab\there", "Groß", true}, {"Zurück", "Zurück", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Typed);
        QTest::keyClick(Tree.get(), Qt::Key_F2);
        ASSERT_NE(OpenEditor(Tree.get()), nullptr);
        ASSERT_TRUE(FinishEdit(Tree.get(), QString::fromUtf8(c.Typed)));
        EXPECT_TRUE(QFileInfo(Temp.Root() + "/work/" + QString::fromUtf8(c.OnDisk)).isDir());
        EXPECT_EQ(alpha->text(0), QString::fromUtf8(c.OnDisk));
        if (c.Refused)
            WaitFor([&] { return !NewExceptions().isEmpty(); });  // told once the editor is gone
        const QStringList shown = NewExceptions();
        if (c.Refused) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith("Ein Dateiname darf keines der folgenden Zeichen enthalten:"));
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        // Moves the mark past this case's message. Otherwise "Frage?" would find two messages, its
        // own and the one for "a:b", and the check for exactly one would fail.
        Shown = Application()->ShownExceptions().size();
    }
    EXPECT_EQ(edited.size(), 5);
    // Escape cancels: nothing renamed, OnEdited not called.
    QTest::keyClick(Tree.get(), Qt::Key_F2);
    QLineEdit *editor = OpenEditor(Tree.get());
    ASSERT_NE(editor, nullptr);
    editor->setText("Verworfen");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(edited.size(), 5);
    EXPECT_TRUE(QFileInfo(Temp.Root() + "/work/Zurück").isDir());
}

TEST_F(TreeCommands, TheRootNodeRenamesAndAFolderRefusingTheNameTellsWhy)
{
    // The root's object hangs below the desktop with its whole list.
    QTreeWidgetItem *root = Tree->topLevelItem(0);
    Tree->SetSelected(root);
    Tree->setFocus();
    QTest::keyClick(Tree.get(), Qt::Key_F2);
    ASSERT_NE(OpenEditor(Tree.get()), nullptr);
    ASSERT_TRUE(FinishEdit(Tree.get(), "Arbeit"));
    EXPECT_TRUE(NewExceptions().isEmpty()) << NewExceptions().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(Temp.Root() + "/Arbeit/Alpha").isDir());
    EXPECT_EQ(Tree->topLevelItem(0)->text(0), "Arbeit") << "a node read again takes the old one's place";
    // The children are read below the new name.
    ASSERT_TRUE(WaitFor([&] {
        TShellTreeNode *alpha = NodeNamed("Alpha");
        // A missing node or one still carrying the old path counts as not ready yet, so the wait
        // covers both the reading of the children and their new location.
        return alpha && alpha->Folder()->PathName() == Win("Arbeit/Alpha");
    }));

    // A name the folder refuses (it exists already) keeps the old one.
    Temp.MakeDir("Arbeit/Beta2");
    Tree->SetSelected(NodeNamed("Alpha"));
    QTest::keyClick(Tree.get(), Qt::Key_F2);
    // "Beta" was made in SetUp and moved along with the renamed root, so this name is already
    // taken in C:\Arbeit.
    ASSERT_TRUE(FinishEdit(Tree.get(), "Beta"));
    WaitFor([&] { return !NewExceptions().isEmpty(); });
    EXPECT_EQ(NewExceptions(), QStringList{"Fehler beim Umbenennen in Beta"});
    EXPECT_NE(NodeNamed("Alpha"), nullptr);
    EXPECT_TRUE(QFileInfo(Temp.Root() + "/Arbeit/Alpha").isDir());
}

// --- The list view ------------------------------------------------------------------

class ListCommands : public ContextMenus {
protected:
    void SetUp() override
    {
        ContextMenus::SetUp();
        Temp.MakeFile("work/a.txt", "A");
        Temp.MakeFile("work/b.txt", "B");
        Temp.MakeFile("work/c.txt", "C");
        List = std::make_unique<TShellListView>();
        List->SetViewStyle(TViewStyle::vsReport);
        List->resize(400, 300);
        List->SetRoot(Win("work"));
        List->show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can count on
        // rows 0, 1 and 2 being a.txt, b.txt and c.txt.
        ASSERT_EQ(List->FolderCount(), 3);
        ASSERT_EQ(List->Folders(0)->DisplayName(), "a.txt") << "names shown with the extension";
    }
    void TearDown() override
    {
        // The view has to be gone while the module still exists and before the base class counts
        // what is left.
        List.reset();
        ContextMenus::TearDown();
    }
    // The list's commands as the shell menu offers them.
    IShellCommandVerb *Verbs()
    {
        ComPtr<IShellCommandVerb> verbs;
        // QWidget and IUnknown are unrelated bases of the control, so the step from one to the
        // other needs a cast resolved at run time.
        EXPECT_EQ(dynamic_cast<IUnknown *>(static_cast<QWidget *>(List.get()))
                      ->QueryInterface(IShellCommandVerb::Iid, verbs.PutVoid()),
                  S_OK);
        return verbs.Get();  // the control counts no references
    }
    QStringList Names() const
    {
        // Names come in row order, so comparing the result checks the sorting as well as the
        // contents.
        QStringList names;
        for (int i = 0; i < List->FolderCount(); ++i)
            names << List->Folders(i)->DisplayName();
        return names;
    }
    std::unique_ptr<TShellListView> List;
};

TEST_F(ListCommands, EachCommandOnAShortcut)
{
    // verb      item          on disk afterwards          in the list
    // rename    work\b.txt    work\d.txt                  same row, new name, not sorted
    List->SetSelectedIndex(1);
    bool handled = false;
    // The test plays the shell menu's part here: it calls ExecuteCommand, changes the disk itself
    // where the shell would, and then reports with CommandCompleted. The capital letter checks
    // that verbs are matched regardless of case.
    Verbs()->ExecuteCommand("Rename", handled);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(List->IsEditing());
    ASSERT_TRUE(FinishEdit(List->ItemView(), "d.txt"));
    Verbs()->CommandCompleted("rename", true);
    EXPECT_TRUE(QFileInfo::exists(Temp.Root() + "/work/d.txt"));
    EXPECT_FALSE(QFileInfo::exists(Temp.Root() + "/work/b.txt"));
    // Sorting again would give a, c, d. The renamed item staying in row 1 shows that the list was
    // not read again.
    EXPECT_EQ(Names(), QStringList({"a.txt", "d.txt", "c.txt"}));
    EXPECT_EQ(List->ItemView()->model()->index(1, 0).data().toString(), "d.txt");

    // delete    work\d.txt    gone                        read again, old position kept
    QFile::remove(Temp.Root() + "/work/d.txt");
    handled = false;
    Verbs()->ExecuteCommand("delete", handled);
    // Deleting is left to the shell, unlike renaming, which the list takes over with its label
    // editor.
    EXPECT_FALSE(handled);
    Verbs()->CommandCompleted("delete", true);
    EXPECT_EQ(Names(), QStringList({"a.txt", "c.txt"}));
    // Row 1 held d.txt. After the reading it holds c.txt, and the selection stays on the row
    // although the item there is another.
    EXPECT_EQ(List->SelectedIndex(), 1);

    // paste     work          work\b - Kopie.txt          read again, shows it
    Temp.MakeFile("work/b - Kopie.txt", "B");
    // The new file is already on disk at this point, so a list that read itself again would show
    // three items.
    Verbs()->CommandCompleted("paste", false);
    EXPECT_EQ(List->FolderCount(), 2) << "a failed command reads nothing";
    Verbs()->CommandCompleted("PASTE", true);
    EXPECT_EQ(Names(), QStringList({"a.txt", "b - Kopie.txt", "c.txt"}));

    // open      work\a.txt    unchanged; the current directory is C:\work\ while
    //                         the shell opens it, then what it was
    ASSERT_TRUE(kernel::SetCurrentDirectoryW("C:\\"));  // an earlier test's folder may be gone
    const QString before = kernel::GetCurrentDirectoryW();
    List->SetSelectedIndex(0);
    handled = false;
    Verbs()->ExecuteCommand("open", handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(kernel::GetCurrentDirectoryW(), Win("work"));
    // The two calls form a pair: ExecuteCommand switches the directory of the whole process and
    // this one puts it back. Leaving it out would carry the change over into later tests.
    Verbs()->CommandCompleted("open", true);
    EXPECT_EQ(kernel::GetCurrentDirectoryW(), before);
}

TEST_F(ListCommands, F2RenamesThePickedItemAndRefusesForbiddenNames)
{
    List->SetSelectedIndex(2);
    List->ItemView()->setFocus();
    QTest::keyClick(List->ItemView(), Qt::Key_F2);
    ASSERT_TRUE(List->IsEditing());
    ASSERT_TRUE(FinishEdit(List->ItemView(), "c|d.txt"));
    // The refusal is shown only after the editor has closed, so FinishEdit returning is not enough
    // to find the message.
    WaitFor([&] { return !NewExceptions().isEmpty(); });
    ASSERT_EQ(NewExceptions().size(), 1);
    EXPECT_TRUE(NewExceptions()[0].startsWith("Ein Dateiname darf keines der folgenden Zeichen enthalten:"));
    EXPECT_TRUE(QFileInfo::exists(Temp.Root() + "/work/c.txt"));
    EXPECT_EQ(Names()[2], "c.txt");

    // A read-only list edits no label.
    List->SetReadOnly(true);
    QTest::keyClick(List->ItemView(), Qt::Key_F2);
    EXPECT_FALSE(List->IsEditing());
}

TEST_F(ListCommands, WithoutASelectedItemTheControlsPopupMenuShows)
{
    auto *own = new TMenuItem(List.get());
    auto *entry = new TMenuItem(List.get());
    entry->SetCaption("Eigener Eintrag");
    own->Add(entry);
    List->SetPopupMenu(own);
    List->SetSelectedIndex(-1);
    // Near the lower left corner, below the three rows, so that no item lies under the mouse
    // either.
    const QPoint at(5, List->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, List->mapToGlobal(at));
    QApplication::sendEvent(List->ItemView()->viewport(), &event);
    EXPECT_TRUE(own->AsQMenu()->isVisible()) << "the event the item view leaves reaches the control";
    own->AsQMenu()->close();
}

}  // namespace
